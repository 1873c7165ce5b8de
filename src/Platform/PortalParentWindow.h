#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>

class QWindow;

// The window the desktop portal's dialogs open over: the portal's
// "parent_window", "x11:<XID in hex>" on Qt's X11 platform (Xwayland too) and
// "wayland:<handle>" on Qt's Wayland platform, the handle the compositor
// hands out for the window it was asked to export (xdg-foreign). Empty while
// no window shows, or where it cannot be named (a compositor without the
// exporter): the dialog then opens on its own.
//
// The application's window is followed on the GUI thread, which never waits
// here; a portal request reads the handle from its own thread, and may wait a
// moment for one on its way (a window that shows, its name not given yet).
class PortalParentWindow {
public:
    static PortalParentWindow& shared();

    // A window shows, not named yet (on Wayland its handle comes a moment
    // later): a request waits a moment for its name. From any thread.
    void expectWindow();
    // The window shows under this name, or shows none (empty).
    void set(const QString& handle);
    // No window shows, nor is one on its way.
    void clear();

    // The name of the window shown; when one is on its way, waits for it
    // until `deadline` or until `stop` says so (checked again on wake()).
    // Never waits on the GUI thread.
    QString handle(QDeadlineTimer deadline, const std::function<bool()>& stop = {});
    // Has the waits look at their `stop` again.
    void wake();

    // Keeps the shared parent window up to date with `window` (the main
    // window) while it exists: named while shown, exported for as long as it
    // shows on Wayland, nothing once hidden or destroyed. GUI thread only.
    static void follow(QWindow* window);

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    QString m_handle;
    bool m_coming = false;
};
