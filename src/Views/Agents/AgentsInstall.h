#pragma once

#include "Core/AgentAccess/AgentsDashboardHost.h"
#include "Views/Agents/AgentsTabModel.h"

#include <QString>

#include <memory>

class QGuiApplication;
class SettingsStore;
class ViewContext;

// The Agents tab ("agentsTab") and its local dashboard, which follows the
// application's activation and the analytics consent, and ends with the
// application. `dashboardPackage` is the build's dashboard package.
struct AgentsTab {
    std::unique_ptr<AgentsDashboardHost> host;
    std::unique_ptr<AgentsTabModel> tab;
};
AgentsTab installAgents(SettingsStore& settings, const QString& dashboardPackage, QGuiApplication& app, ViewContext& qml);
