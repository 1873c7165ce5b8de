#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Wayland compositor of a test's own: Weston in a window of the test's X
// display (its X11 back end, drawn without a GPU), which gives it a seat of
// that display's keyboard and pointer, so that a program runs on it as on a
// desktop, unaltered. It listens on a socket in a runtime folder (0700) of
// its own and, when asked for, runs Xwayland for X clients. Weston and what
// it starts (its shell's client, Xwayland) run in a process group of their
// own, which is ended when this goes.
class WestonCompositor {
public:
    struct Options {
        bool xwayland = false;
    };

    WestonCompositor();
    explicit WestonCompositor(Options options);
    ~WestonCompositor();
    WestonCompositor(const WestonCompositor&) = delete;
    WestonCompositor& operator=(const WestonCompositor&) = delete;

    // Starts it on the X display of DISPLAY and waits until it takes clients
    // (and, with Xwayland, until Xwayland's display is known); false with
    // `error` set, with what it printed, when it does not.
    bool start(QString* error);
    // The socket's absolute path, which a client takes as WAYLAND_DISPLAY.
    QString display() const;
    // Xwayland's X display (":N"), which an X client takes as DISPLAY; empty
    // without Xwayland, or before it started.
    QString xDisplay() const { return m_xDisplay; }
    // Everything it printed so far (its own log, its shell's and Xwayland's).
    QString output();

    // Ends the compositor at once (SIGKILL), as a desktop's shell that
    // crashes: every client's connection breaks, Xwayland's too, which ends
    // it and every X client's connection.
    void kill();

private:
    // Waits a while until no process of Weston's group is left.
    void waitForGroupToEnd();
    // The X display's lock file and socket, which a killed Weston leaves
    // behind (Xwayland listens on the ones Weston made).
    void removeLeftXDisplay();

    Options m_options;
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QByteArray m_output;
    QString m_xDisplay;
    qint64 m_pid = 0; // Weston's, and its process group's number
    bool m_groupLeft = false; // a process of the group may be running
};
