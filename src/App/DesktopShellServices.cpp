#include "App/DesktopShellServices.h"

#include "System/InactivityMonitor.h"
#include "System/LaunchAtLoginManager.h"
#include "System/ScreenshotShortcutTracker.h"

DesktopShellServices::~DesktopShellServices() = default;

void DesktopShellServices::setStatusBarDependencies(StatusBarController::Dependencies dependencies)
{
    m_statusBarDeps = std::move(dependencies);
}

void DesktopShellServices::startScreenshotShortcutTracker()
{
    ScreenshotShortcutTracker::shared().start();
}

void DesktopShellServices::stopScreenshotShortcutTracker()
{
    ScreenshotShortcutTracker::shared().stop();
}

void DesktopShellServices::createStatusBar()
{
    // One for the life of the process.
    if (!m_statusBar)
        m_statusBar = std::make_unique<StatusBarController>(m_statusBarDeps);
}

void DesktopShellServices::bootstrapLaunchAtLoginPreference()
{
    LaunchAtLoginManager::shared().bootstrapDefaultPreference();
}

void DesktopShellServices::startInactivityMonitor()
{
    InactivityMonitor::shared().start();
}
