#pragma once

#include "App/DesktopShellServices.h"

#include <functional>

// The shell services of this application: the desktop session's, the crash
// reporter, the agent bridge, the daily recap scheduler, the focus overlay and
// the support chat.
class AppShellServices final : public DesktopShellServices {
public:
    void startCrashReporterIfConfigured() override;
    void startAgentBridge() override;
    void repairStaleAgentRegistrations() override;
    void drainAgentUsageTelemetry() override;
    void discardAgentUsageTelemetry() override;
    void startDailyRecapScheduler() override;
    void stopDailyRecapScheduler() override;
    void startFlowOverlay() override;
    // The support chat is made with the window's services, after launching:
    // a start asked for before then waits for it.
    void startSupportChatSession() override;

    void setFlowOverlay(std::function<void()> start) { m_flowOverlay = std::move(start); }
    void setSupportChat(std::function<void()> start);
    // Whether a tray shows the application.
    bool hasTrayHost() const { return statusBar() && statusBar()->isTrayAvailable(); }

private:
    std::function<void()> m_flowOverlay;
    std::function<void()> m_supportChat;
    bool m_supportChatStartRequested = false;
};
