#pragma once

#include <QDeadlineTimer>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <chrono>
#include <functional>

class QWindow;

// The window the desktop portal's dialogs open over: the portal's
// "parent_window", "x11:<XID in hex>" on Qt's X11 platform (Xwayland too) and
// "wayland:<handle>" on Qt's Wayland platform, the handle the compositor
// hands out for the window it was asked to export (xdg-foreign).
//
// A dialog follows its parent: over a minimized window it is hidden with it,
// over a window on another workspace it opens there. So the window is named
// only while it has the keyboard focus, the one sign every desktop gives
// that the person has it in front of them; otherwise (minimized, on another
// workspace, behind another program's window, closed, or where the
// compositor cannot name it) the dialog opens on its own, in front.
//
// The application's window is followed on the GUI thread, which never waits
// here; a portal request reads the handle from its own thread, and may wait a
// moment for a window on its way (shown, its name or its focus not given
// yet).
class PortalParentWindow {
public:
    // How long a request waits, at most, for a named window that has just
    // shown to take the focus.
    static constexpr std::chrono::milliseconds kFocusWait{3000};

    explicit PortalParentWindow(std::chrono::milliseconds focusWait = kFocusWait) : m_focusWait(focusWait) {}
    static PortalParentWindow& shared();

    // A window shows, not named yet (on Wayland its handle comes a moment
    // later) and not yet given the focus: a request waits a moment for both.
    // From any thread.
    void expectWindow();
    // The window shows under this name, or can be given none (empty).
    void set(const QString& handle);
    // The window has the keyboard focus, or has lost it.
    void setFocused(bool focused);
    // No window shows, nor is one on its way.
    void clear();

    // The name of the window when it has the focus, else empty; when one is
    // on its way, waits for its name until `deadline` and for its focus a
    // moment more (the focus wait, within `deadline`), or until `stop` says so
    // (checked again on wake()). Never waits on the GUI thread.
    QString handle(QDeadlineTimer deadline, const std::function<bool()>& stop = {});
    // Has the waits look at their `stop` again.
    void wake();

    // Keeps the shared parent window up to date with `window` (the main
    // window) while it exists: named while shown, exported for as long as it
    // shows on Wayland, its focus followed, nothing once hidden or destroyed.
    // GUI thread only.
    static void follow(QWindow* window);

private:
    const std::chrono::milliseconds m_focusWait;
    QMutex m_mutex;
    QWaitCondition m_changed;
    QString m_handle;
    bool m_naming = false;       // shown, its name on its way
    bool m_focusComing = false;  // shown, the focus not given since
    bool m_focused = false;
};
