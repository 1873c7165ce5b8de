#include "App/TrayInstall.h"

#include "App/AppShellServices.h"
#include "App/MainWindowController.h"
#include "App/ShellInstall.h"
#include "Core/Storage/StorageManager.h"
#include "Platform/DesktopOpener.h"
#include "System/PauseManager.h"
#include "System/RecordingControl.h"
#include "System/UpdaterManager.h"

#include <QUrl>

TrayBadges installTray(const TrayInstallServices& services)
{
    TrayBadges tray;
    tray.badges = std::make_unique<NotificationBadgeManager>(services.settings);
    NotificationBadgeManager& badges = *tray.badges;
    NotificationBadgeManager::setShared(&badges);
    tray.launcherBadge = std::make_unique<LauncherBadge>();
    LauncherBadge& launcherBadge = *tray.launcherBadge;
    launcherBadge.setCount(badges.badgeCount());
    AppShellServices& shell = services.services;
    QObject::connect(&badges, &NotificationBadgeManager::badgeCountChanged, &badges, [&launcherBadge, &shell](int count) {
        launcherBadge.setCount(count);
        if (StatusBarController* statusBar = shell.statusBar())
            statusBar->setBadgeCount(count);
    });
    shell.setStatusBarDependencies({&services.appState, &PauseManager::shared(), &RecordingControl::shared(),
                                    [] { MainWindowController::shared().showMainWindow(); },
                                    [&storage = services.storage] { DesktopOpener::open(QUrl::fromLocalFile(storage.root())); },
                                    [&updater = services.updater] { updater.checkForUpdates(true); },
                                    quitCompletely(services.delegate), [&badges] { return badges.badgeCount(); }});
    return tray;
}
