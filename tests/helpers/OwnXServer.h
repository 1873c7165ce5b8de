#pragma once

#include <QProcess>
#include <QString>

// An X server (Xvfb, 1280×720) for a program whose display a test takes away,
// apart from the test's own display. It picks a free display number itself
// and takes the clients that have the test display's cookie (XAUTHORITY, a
// wildcard entry: tests/run-with-own-display.sh). It is ended when this goes.
class OwnXServer {
public:
    OwnXServer();
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    bool isRunning() const { return m_server.state() == QProcess::Running; }
    // ":N"; empty when the server did not start.
    QString display() const { return m_display; }
    // The server ends at once (SIGKILL), as one that crashes or whose session
    // ends: every client's connection breaks.
    void kill();
    // The server stops answering (SIGSTOP) until it is killed or resumed, as
    // one that hangs: its clients' requests wait.
    void pause();
    // It answers again (SIGCONT), as one that was only slow.
    void resume();
    // Closes the connections of the clients that track what is drawn on the
    // screen (each holds a DAMAGE object: a screen recorder's), as the server
    // closes a client it is told to kill (xkill). How many it closed.
    int closeConnectionsOfScreenRecorders();

private:
    QProcess m_server;
    QString m_display;
    bool m_paused = false;
};
