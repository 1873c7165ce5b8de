#pragma once

#include "App/ShellServices.h"
#include "App/StatusBarController.h"

#include <memory>

// The shell services of the desktop session: the tray icon with its menu, the
// login item, the idle reset and the screenshot-shortcut count.
class DesktopShellServices : public ShellServices {
public:
    DesktopShellServices() = default;
    ~DesktopShellServices() override;

    // What the tray menu acts on; set before the status bar is created.
    void setStatusBarDependencies(StatusBarController::Dependencies dependencies);
    StatusBarController* statusBar() const { return m_statusBar.get(); }

    void startScreenshotShortcutTracker() override;
    void stopScreenshotShortcutTracker() override;
    void createStatusBar() override;
    void bootstrapLaunchAtLoginPreference() override;
    void startInactivityMonitor() override;

private:
    StatusBarController::Dependencies m_statusBarDeps;
    std::unique_ptr<StatusBarController> m_statusBar;
};
