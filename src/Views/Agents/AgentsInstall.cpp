#include "Views/Agents/AgentsInstall.h"

#include "System/AppNotifications.h"
#include "Views/Components/ViewContext.h"

#include <QGuiApplication>

AgentsTab installAgents(SettingsStore& settings, const QString& dashboardPackage, QGuiApplication& app, ViewContext& qml)
{
    AgentsTab agents;
    agents.host = std::make_unique<AgentsDashboardHost>(AgentsDashboardHost::standard(settings, dashboardPackage));
    AgentsDashboardHost& host = *agents.host;
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &host,
                     [&host](Qt::ApplicationState state) { host.setApplicationActive(state == Qt::ApplicationActive); });
    QObject::connect(&AppNotifications::shared(), &AppNotifications::posted, &host, [&host](const QString& name) {
        if (name == AppNotifications::analyticsPreferenceChangedName())
            host.consentChanged();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &host, [&host] { host.terminate(); });
    agents.tab = std::make_unique<AgentsTabModel>(host, settings);
    qml.setContextObject(QStringLiteral("agentsTab"), agents.tab.get());
    return agents;
}
