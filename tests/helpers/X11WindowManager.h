#pragma once

#include <QProcess>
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

private:
    QTemporaryDir m_home;
    QProcess m_process;
};
