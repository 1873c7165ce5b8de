#pragma once

#include "Platform/TrayHostWatcher.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class AppState;
class PauseManager;
class QQmlEngine;
class QQuickView;
class QSystemTrayIcon;
class RecordingControl;

// Ombrix in the system tray: an icon that says whether recording is on, and a
// popover with the status menu that a click on it opens below the icon (at the
// pointer when the tray does not say where the icon is) and a second click
// closes. Like a menu, the open popover holds the pointer: a click anywhere
// outside it closes it, whether or not the desktop moves the keyboard focus.
// Without a tray the application runs on and its window stays reachable; it
// follows trays that come and go. Main thread only.
class StatusBarController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize popoverSize{220, 200}; // the least: the paused menu may be taller
    static constexpr QSize iconSize{22, 18};

    struct Dependencies {
        AppState* appState = nullptr;
        PauseManager* pauseManager = nullptr;
        RecordingControl* recordingControl = nullptr;
        std::function<void()> openMainWindow;
        std::function<void()> openRecordingsFolder;
        std::function<void()> checkForUpdates;
        std::function<void()> quit;
        // The badge count at creation (unread replies and a ready recap).
        std::function<int()> badgeCount;
    };

    explicit StatusBarController(Dependencies dependencies, QObject* parent = nullptr);
    ~StatusBarController() override;

    // "MenuBarOnIcon" while recording, else "MenuBarOffIcon".
    static QString iconName(bool isRecording);
    // The named image at 22 × 18 (and twice that); null when it is missing.
    static QIcon menuBarIcon(bool isRecording);
    QString currentIconName() const { return m_currentIconName; }
    // The icon with a count drawn in its corner; the plain icon below 1.
    static QIcon badgedIcon(const QIcon& icon, int count);
    // Puts the count on the tray icon and in its tool tip.
    void setBadgeCount(int count);
    int badgeCount() const { return m_badgeCount; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon.get(); }
    // Whether a tray shows the icon (and with it the menu's Quit Completely).
    bool isTrayAvailable() const { return m_trayAvailable; }

    // Where the popover goes: centred below the icon, or above it when the
    // screen has no room below; at the pointer when the icon's place is
    // unknown; always inside the screen.
    static QRect popoverGeometry(const QRect& iconGeometry, const QPoint& pointer, const QRect& screen, QSize size);

    void togglePopover();
    void closePopover();
    bool isPopoverShown() const;
    QQuickView* popover() const { return m_popover.get(); }

signals:
    void iconChanged(const QString& name);
    void popoverShownChanged(bool shown);

private:
    void showPopover();
    // Places the popover for its menu's height (at least 200).
    void placePopover();
    void setRecordingIcon(bool isRecording);
    void popoverActiveChanged();
    void updateTrayAvailability();
    // Holds the pointer while the popover shows; tried again until the
    // window can be grabbed (it must be on the screen first).
    void grabPointer();
    bool eventFilter(QObject* watched, QEvent* event) override;

    Dependencies m_deps;
    int m_badgeCount = 0;
    bool m_isRecording = false;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    TrayHostWatcher m_trayHosts;
    bool m_trayAvailable = false;
    // Made at the first opening; the window is reused, its menu is not.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickView> m_popover;
    QPointer<QObject> m_menu;
    QString m_currentIconName;
    QRect m_anchor;   // the icon, or the pointer, at the opening
    QRect m_screenArea;
    // When the popover last closed because the focus left it: a click on the
    // icon takes the focus before it arrives, and must not open it again.
    QElapsedTimer m_closedByFocusLoss;
    bool m_holdsPointer = false;
    int m_grabAttempts = 0;
};
