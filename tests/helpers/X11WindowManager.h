#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// openbox as the window manager of the test's X display (Xvfb has none), so
// that the window list and the focused window exist; its settings and caches
// are kept in a folder of its own rather than the real home.
class X11WindowManager {
public:
    X11WindowManager() = default;
    ~X11WindowManager();
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    // Starts it and waits until it has announced itself.
    bool start();
    // Whether a running window manager has announced itself on the root
    // window (one that ended may leave its announcement behind).
    static bool runs();

    // The viewable window of that title that the window manager manages (the
    // client window inside its frame), or 0.
    static unsigned long shownWindow(const QString& title);
    // The close the window manager's own close asks for: _NET_CLOSE_WINDOW
    // to the root window, which the window manager turns into
    // WM_DELETE_WINDOW for the window.
    static bool requestClose(unsigned long window);
    // WM_DELETE_WINDOW sent to the window itself, as another window manager
    // or a task bar sends it.
    static bool sendDeleteWindow(unsigned long window);
    // Minimizes the window, as its title bar's button does (WM_CHANGE_STATE
    // to the root window), and waits until the window manager has
    // (WM_STATE Iconic).
    static bool minimize(unsigned long window);
    // Moves the window to another desktop (of openbox's four), as a pager
    // does (_NET_WM_DESKTOP), and waits until it is there; the person stays
    // on the desktop they look at.
    static bool sendToDesktop(unsigned long window, long desktop);

private:
    QTemporaryDir m_home;
    QProcess m_process;
};
