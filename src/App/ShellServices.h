#pragma once

// The services of the rest of the application that the delegate starts at
// launch and stops at quit, each behind one call. Services that are not part of
// this build yet do nothing here; their own code fills these calls in.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // Crash reporting, when the user is opted in and an endpoint is configured.
    virtual void startCrashReporterIfConfigured() {}

    // The local bridge through which coding agents reach the journal.
    virtual void startAgentBridge() {}
    virtual void repairStaleAgentRegistrations() {}
    // The companion tool's queued usage records: sent, or thrown away.
    virtual void drainAgentUsageTelemetry() {}
    virtual void discardAgentUsageTelemetry() {}

    virtual void startScreenshotShortcutTracker() {}
    virtual void stopScreenshotShortcutTracker() {}
    // The tray icon with its menu, alive from launch until quit.
    virtual void createStatusBar() {}
    virtual void bootstrapLaunchAtLoginPreference() {}
    virtual void startInactivityMonitor() {}
    virtual void startNotificationService() {}
    virtual void loadStoredAccountSession() {}
    virtual void startSupportChatSession() {}
    virtual void startDailyRecapScheduler() {}
    virtual void stopDailyRecapScheduler() {}
    virtual void startFlowOverlay() {}
};
