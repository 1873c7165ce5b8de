#include "helpers/XDisplayProxy.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QByteArray lockPath(int number)
{
    return QByteArray("/tmp/.X") + QByteArray::number(number) + "-lock";
}

// The address a display's local socket has: in the abstract namespace, or
// the file under /tmp/.X11-unix.
socklen_t displayAddress(int number, bool abstract, sockaddr_un& address)
{
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + offset + size_t(path.size()) + (abstract ? 0 : 1));
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

quint32 number(const QByteArray& bytes, int at, int size, bool bigEndian)
{
    quint32 value = 0;
    for (int i = 0; i < size; ++i) {
        const quint32 byte = quint8(bytes[at + (bigEndian ? i : size - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

qint64 padded(quint32 size)
{
    return (qint64(size) + 3) / 4 * 4;
}

// One client's connection, passed on to the server.
struct Connection {
    int client = -1;
    int server = -1;
    QByteArray toServer;
    QByteArray toClient;
    // Where the client's stream is: its set-up, then one request after the other.
    bool setUp = false;
    bool bigEndian = false;
    QByteArray header;
    qint64 bodyLeft = 0;
    bool counted = false;
    bool held = false;
};

void closeConnection(Connection& connection)
{
    for (int* fd : {&connection.client, &connection.server}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Writes what waits; false when the other end has gone.
bool flush(int fd, QByteArray& pending)
{
    while (!pending.isEmpty()) {
        const ssize_t written = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL);
        if (written < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.remove(0, qsizetype(written));
    }
    return true;
}

} // namespace

XDisplayProxy::XDisplayProxy(const QString& server) : m_server(server)
{
    if (server.isEmpty() || !m_loop.isReady())
        return;
    // A number no X server is likely to take first: they take the lowest free.
    for (int candidate = 300; candidate < 1000 && m_listener < 0; ++candidate) {
        const int lock = ::open(lockPath(candidate).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
        if (lock < 0)
            continue;
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
        const bool written = ::write(lock, pid, size_t(length)) == length;
        ::close(lock);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address;
        const socklen_t size = displayAddress(candidate, true, address);
        if (written && listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) == 0
            && ::listen(listener, 64) == 0) {
            m_listener = listener;
            m_number = candidate;
        } else {
            if (listener >= 0)
                ::close(listener);
            ::unlink(lockPath(candidate).constData());
        }
    }
    if (m_listener < 0)
        return;
    m_display = QStringLiteral(":%1").arg(m_number);
    m_loop.start([this] { run(); });
}

XDisplayProxy::~XDisplayProxy()
{
    m_loop.stop();
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_number >= 0)
        ::unlink(lockPath(m_number).constData());
}

void XDisplayProxy::endAtConnection(int connection)
{
    m_endAtConnection.store(connection);
}

void XDisplayProxy::endAtRequest(int request)
{
    m_endAtRequest.store(request);
}

void XDisplayProxy::holdAtRequest(int request)
{
    m_holdAtRequest.store(request);
}

bool XDisplayProxy::waitUntilHeld(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_held.load() && !m_ended.load() && !deadline.hasExpired())
        QThread::msleep(5);
    return m_held.load();
}

void XDisplayProxy::run()
{
    std::vector<Connection> connections;
    int opened = 0;
    bool counting = false; // a client's requests are being counted

    // As a killed server's connections end: nothing listens any more, then
    // each connection closes in the order it was opened.
    const auto endDisplay = [&] {
        ::close(std::exchange(m_listener, -1));
        for (Connection& connection : connections)
            closeConnection(connection);
        connections.clear();
        m_ended.store(true);
    };

    // What of the client's bytes passes: its set-up, then request after
    // request, each looked at as it begins. False when the display ended.
    const auto passOn = [&](Connection& c, const char* data, qsizetype size) {
        qsizetype at = 0;
        while (at < size && !c.held) {
            if (c.bodyLeft > 0) {
                const qsizetype take = qsizetype(std::min<qint64>(c.bodyLeft, size - at));
                c.toServer.append(data + at, take);
                at += take;
                c.bodyLeft -= take;
                continue;
            }
            if (c.setUp && c.header.isEmpty()) {
                if (!counting) {
                    counting = true;
                    c.counted = true;
                }
                if (c.counted) {
                    const int request = ++m_requests;
                    if (request == m_endAtRequest.load()) {
                        endDisplay();
                        return false;
                    }
                    if (request == m_holdAtRequest.load()) {
                        c.held = true;
                        m_held.store(true);
                        break;
                    }
                }
            }
            // A set-up begins with 12 bytes, a request with 4 (8 when its
            // length does not fit in them: a big request).
            int need = c.setUp ? 4 : 12;
            if (c.setUp && c.header.size() >= 4 && number(c.header, 2, 2, c.bigEndian) == 0)
                need = 8;
            const qsizetype take = std::min<qsizetype>(need - c.header.size(), size - at);
            c.header.append(data + at, take);
            c.toServer.append(data + at, take);
            at += take;
            if (c.header.size() < need)
                continue;
            if (!c.setUp) {
                c.bigEndian = c.header[0] == 'B';
                c.bodyLeft = padded(number(c.header, 6, 2, c.bigEndian)) + padded(number(c.header, 8, 2, c.bigEndian));
                c.setUp = true;
                c.header.clear();
                continue;
            }
            const quint32 length = number(c.header, 2, 2, c.bigEndian);
            if (length == 0 && need == 4)
                continue; // the big request's length comes next
            const qint64 total = qint64(length == 0 ? number(c.header, 4, 4, c.bigEndian) : length) * 4;
            c.bodyLeft = std::max<qint64>(0, total - need);
            c.header.clear();
        }
        return true;
    };

    char buffer[65536];
    while (!m_loop.isStopping()) {
        std::vector<pollfd> fds{{m_loop.wakeDescriptor(), POLLIN, 0}};
        if (m_listener >= 0)
            fds.push_back({m_listener, POLLIN, 0});
        for (const Connection& c : connections) {
            fds.push_back({c.client, short((c.held ? 0 : POLLIN) | (c.toClient.isEmpty() ? 0 : POLLOUT)), 0});
            fds.push_back({c.server, short(POLLIN | (c.toServer.isEmpty() ? 0 : POLLOUT)), 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN) {
            m_loop.takeWakes();
            continue;
        }
        size_t next = 1;
        if (m_listener >= 0) {
            const bool incoming = fds[next++].revents & POLLIN;
            if (incoming) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (client >= 0 && ++opened == m_endAtConnection.load()) {
                    ::close(client);
                    endDisplay();
                    continue;
                }
                if (client >= 0) {
                    Connection c;
                    c.client = client;
                    c.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    sockaddr_un address;
                    const socklen_t size = displayAddress(m_server.mid(1).toInt(), false, address);
                    if (c.server < 0 || ::connect(c.server, reinterpret_cast<sockaddr*>(&address), size) != 0) {
                        closeConnection(c);
                    } else {
                        setNonBlocking(c.server);
                        connections.push_back(std::move(c));
                    }
                }
                continue; // the connections' entries in `fds` still match
            }
        }
        bool ended = false;
        for (size_t i = 0; i < connections.size() && !ended; ++i) {
            Connection& c = connections[i];
            const pollfd& client = fds[next + 2 * i];
            const pollfd& server = fds[next + 2 * i + 1];
            bool open = true;
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(c.client, buffer, sizeof buffer, 0);
                if (got > 0) {
                    if (!passOn(c, buffer, got)) {
                        ended = true;
                        break;
                    }
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    open = false;
                }
            }
            if (server.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(c.server, buffer, sizeof buffer, 0);
                if (got > 0)
                    c.toClient.append(buffer, got);
                else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                    open = false;
            }
            open = open && flush(c.server, c.toServer) && flush(c.client, c.toClient);
            if (!open)
                closeConnection(c);
        }
        if (!ended) {
            connections.erase(std::remove_if(connections.begin(), connections.end(),
                                             [](const Connection& c) { return c.client < 0; }),
                              connections.end());
        }
    }
}
