#pragma once

#include <QProcess>
#include <QString>

// A Wayland compositor (Weston) for a program whose desktop's shell a test
// takes away: in a window of the test's X display (Weston's headless
// compositor offers no seat, on which Qt's Wayland platform cannot show a
// text field), listening on a socket of its own in the runtime folder given,
// with Xwayland for X clients when asked for. Ended when this goes, with
// what it started.
class OwnCompositor {
public:
    OwnCompositor(const QString& runtimeFolder, bool xwayland);
    ~OwnCompositor();
    OwnCompositor(const OwnCompositor&) = delete;
    OwnCompositor& operator=(const OwnCompositor&) = delete;

    // Once it takes clients: its socket's name (WAYLAND_DISPLAY), and
    // Xwayland's display (":N") when asked for. Empty when it did not start.
    QString socketName() const { return m_socket; }
    QString xDisplay() const { return m_xDisplay; }
    // What it said so far.
    QString log();

    // The compositor ends at once (SIGKILL), as a desktop's shell that
    // crashes: every client's connection breaks, Xwayland's too, which ends
    // it and every X client's connection.
    void kill();

private:
    QProcess m_compositor;
    QString m_socket;
    QString m_xDisplay;
    QByteArray m_log;
    qint64 m_group = 0;
};
