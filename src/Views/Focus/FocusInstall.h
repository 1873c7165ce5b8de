#pragma once

#include "Views/Focus/FlowTabModel.h"

#include <QString>

#include <memory>

class FlowSessionMirror;
class FlowSessionTimeline;
class SettingsStore;
class ViewContext;

// What the Flow tab is made with.
struct FlowTabInstallServices {
    // Focus mode's session, which the focus page shows and changes.
    FlowSessionMirror& mirror;
    FlowSessionTimeline& timeline;
    SettingsStore& settings;
    // The application's short version.
    QString version;
};

// The Flow tab ("flowTab"): the focus page, once the account's stored
// session is read.
std::unique_ptr<FlowTabFactory> installFlowTab(const FlowTabInstallServices& services, ViewContext& qml);
