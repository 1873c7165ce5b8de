#pragma once

#include "helpers/PollLoopThread.h"

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

// A Wayland socket of its own in front of a compositor's (a test Weston's):
// each client's connection is passed on to the compositor both ways, bytes
// and the descriptors that travel with them, until the test has the
// compositor's side post a fatal protocol error to the clients, as a
// compositor does when a client breaks the protocol: a wl_display.error
// event, put in between two of the compositor's messages. Then nothing more
// of the compositor reaches those clients and their connections to it end;
// what they still send is read and dropped, and their sockets stay open
// until they close them, so that the error is all they find.
class WaylandSocketProxy {
public:
    // `compositor`: the compositor's socket, an absolute path.
    explicit WaylandSocketProxy(const QString& compositor);
    ~WaylandSocketProxy();
    WaylandSocketProxy(const WaylandSocketProxy&) = delete;
    WaylandSocketProxy& operator=(const WaylandSocketProxy&) = delete;

    // The socket's absolute path, which a client takes as WAYLAND_DISPLAY;
    // empty when none could be made.
    QString display() const { return m_display; }

    // Posts the error `message` (on the wl_display object, with the code of
    // an error of the compositor's implementation, which a client reads as
    // EPROTO) to each client connected now that has sent a request: a
    // connection that only looks whether a compositor is there sends none.
    // Returns how many got it, once each has it in its socket (0 when none
    // had sent a request within `timeoutMs`).
    int postProtocolError(const QString& message, int timeoutMs = 10000);
    // Before any client connects: the error goes in place of the
    // compositor's `message`th message (from 1) to the first client that
    // makes requests, while it connects.
    void postProtocolErrorAt(int message, const QString& text);
    // Whether an error has been posted to a client.
    bool hasPosted() const { return m_posted.load() > 0; }

private:
    void run();

    QTemporaryDir m_folder;
    QString m_compositor;
    QString m_display;
    int m_listener = -1;
    std::mutex m_mutex;
    QByteArray m_errorMessage; // the one asked for, until it is posted
    QByteArray m_errorAtText;
    std::atomic<int> m_errorAt{0};
    std::atomic<int> m_posted{-1};
    PollLoopThread m_loop;
};
