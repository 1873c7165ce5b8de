#pragma once

#include "helpers/PollLoopThread.h"

#include <QString>

#include <atomic>

// An X display of its own in front of an X server (an OwnXServer's): the
// bytes of every client pass both ways, until the display ends as a killed X
// server does (nothing listens any more, every connection closes) at a
// moment the test chooses, counted in what the clients send. It claims its
// display number as an X server does (a lock file in /tmp, the abstract
// socket of that number), so that no server takes it meanwhile; the number
// stays claimed until this goes.
class XDisplayProxy {
public:
    // `server`: the X server's display (":N", reached on its local socket).
    explicit XDisplayProxy(const QString& server);
    ~XDisplayProxy();
    XDisplayProxy(const XDisplayProxy&) = delete;
    XDisplayProxy& operator=(const XDisplayProxy&) = delete;

    // ":M"; empty when no display could be had.
    QString display() const { return m_display; }

    // Before any client connects: the display ends as its `connection`th
    // connection opens (from 1; none of that connection passes) …
    void endAtConnection(int connection);
    // … or as the first client that sends a request (a program's own
    // connection: one that only looks whether a display is there sends
    // none) sends its `request`th (from 1; that one does not pass) …
    void endAtRequest(int request);
    // … or nothing more of that client passes from its `request`th request
    // on (it waits for an answer that does not come), while the rest of the
    // display goes on.
    void holdAtRequest(int request);
    // Whether that client is held there, waiting until it is.
    bool waitUntilHeld(int timeoutMs) const;
    bool hasEnded() const { return m_ended.load(); }

private:
    void run();

    QString m_display;
    int m_number = -1;
    int m_listener = -1;
    QString m_server;
    std::atomic<int> m_endAtConnection{0};
    std::atomic<int> m_endAtRequest{0};
    std::atomic<int> m_holdAtRequest{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_held{false};
    int m_requests = 0; // the proxy's thread's
    PollLoopThread m_loop;
};
