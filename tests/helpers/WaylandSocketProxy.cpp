#include "helpers/WaylandSocketProxy.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// As many descriptors as libwayland takes with one read; more in one message
// would be cut off at the other end.
constexpr size_t kMaxDescriptors = 28;

bool addressOf(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// One way of a connection: the bytes and descriptors still to be written.
struct Outgoing {
    QByteArray bytes;
    std::deque<int> descriptors;

    void drop()
    {
        for (const int fd : descriptors)
            ::close(fd);
        descriptors.clear();
        bytes.clear();
    }
    bool isEmpty() const { return bytes.isEmpty(); }
};

// Reads what waits on `fd`: its bytes appended to `bytes`, its descriptors
// to `descriptors`. False when the other end has gone.
bool receive(int fd, QByteArray& bytes, std::deque<int>& descriptors)
{
    char buffer[65536];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 64)];
    iovec vector{buffer, sizeof buffer};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const auto* fds = reinterpret_cast<const int*>(CMSG_DATA(header));
        for (size_t i = 0; i < count; ++i)
            descriptors.push_back(fds[i]);
    }
    if (got == 0)
        return false;
    bytes.append(buffer, qsizetype(got));
    return true;
}

// Writes what waits, the descriptors with the bytes they came before or
// with (the other end keeps them until a message of its takes them). False
// when the other end has gone.
bool send(int fd, Outgoing& out)
{
    while (!out.bytes.isEmpty()) {
        iovec vector{out.bytes.data(), size_t(out.bytes.size())};
        msghdr message{};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
        const size_t count = std::min(out.descriptors.size(), kMaxDescriptors);
        if (count > 0) {
            message.msg_control = control;
            message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int) * count);
            auto* fds = reinterpret_cast<int*>(CMSG_DATA(header));
            for (size_t i = 0; i < count; ++i)
                fds[i] = out.descriptors[i];
            // One byte at a time while descriptors wait: each batch has a
            // write of its own.
            if (out.descriptors.size() > count)
                vector.iov_len = 1;
        }
        const ssize_t written = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        for (size_t i = 0; i < count; ++i) {
            ::close(out.descriptors.front());
            out.descriptors.pop_front();
        }
        out.bytes.remove(0, qsizetype(written));
    }
    return true;
}

// The wl_display.error event: on the display (object 1), opcode 0, with the
// object it is about (the display), the code (3: the compositor's
// implementation) and the message, in the host's byte order.
QByteArray errorEvent(const QByteArray& text)
{
    const auto word = [](quint32 value) { return QByteArray(reinterpret_cast<const char*>(&value), sizeof value); };
    QByteArray string = text;
    string.append('\0');
    const quint32 length = quint32(string.size());
    while (string.size() % 4 != 0)
        string.append('\0');
    const quint32 size = 8 + 4 + 4 + 4 + quint32(string.size());
    return word(1) + word(size << 16 | 0) + word(1) + word(3) + word(length) + string;
}

struct Connection {
    int client = -1;
    int compositor = -1;
    Outgoing toCompositor;
    Outgoing toClient;
    QByteArray fromCompositor; // what has come of a message not whole yet
    bool sentRequest = false;
    bool counted = false; // its messages are counted for an error in place of one
    int messages = 0;
    bool errorPosted = false;

    void closeCompositorSide()
    {
        if (compositor >= 0)
            ::close(compositor);
        compositor = -1;
        toCompositor.drop();
        fromCompositor.clear();
    }
    void close()
    {
        closeCompositorSide();
        if (client >= 0)
            ::close(client);
        client = -1;
        toClient.drop();
    }
};

// Moves the compositor's whole messages on to the client; a message not
// whole yet waits for the rest. On a counted connection the `errorAt`th
// message is replaced by the error `errorText`: true then.
bool takeWholeMessages(Connection& c, int errorAt, const QByteArray& errorText)
{
    qsizetype at = 0;
    bool replaced = false;
    while (c.fromCompositor.size() - at >= 8) {
        quint32 word = 0;
        std::memcpy(&word, c.fromCompositor.constData() + at + 4, sizeof word);
        const qsizetype size = qsizetype(word >> 16);
        if (size < 8 || c.fromCompositor.size() - at < size)
            break;
        if (c.counted && ++c.messages == errorAt) {
            replaced = true;
            break;
        }
        at += size;
    }
    c.toClient.bytes.append(c.fromCompositor.left(at));
    c.fromCompositor.remove(0, at);
    if (replaced) {
        c.toClient.bytes.append(errorEvent(errorText));
        c.errorPosted = true;
        c.closeCompositorSide();
    }
    return replaced;
}

} // namespace

WaylandSocketProxy::WaylandSocketProxy(const QString& compositor)
    : m_folder(QDir::tempPath() + QStringLiteral("/ombrix-wlproxy-XXXXXX")), m_compositor(compositor)
{
    if (!m_folder.isValid() || !m_loop.isReady())
        return;
    QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = m_folder.filePath(QStringLiteral("wayland-proxy"));
    sockaddr_un address;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        return;
    if (!addressOf(path, address) || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 64) != 0) {
        ::close(listener);
        return;
    }
    m_listener = listener;
    m_display = path;
    m_loop.start([this] { run(); });
}

WaylandSocketProxy::~WaylandSocketProxy()
{
    m_loop.stop();
    if (m_listener >= 0)
        ::close(m_listener);
}

int WaylandSocketProxy::postProtocolError(const QString& message, int timeoutMs)
{
    if (!m_loop.isRunning())
        return 0;
    {
        std::lock_guard lock(m_mutex);
        m_errorMessage = message.toUtf8();
        m_posted.store(-1);
    }
    m_loop.wake();
    const QDeadlineTimer deadline(timeoutMs);
    while (m_posted.load() < 0 && !deadline.hasExpired())
        QThread::msleep(5);
    std::lock_guard lock(m_mutex);
    m_errorMessage.clear();
    return std::max(0, m_posted.load());
}

void WaylandSocketProxy::postProtocolErrorAt(int message, const QString& text)
{
    std::lock_guard lock(m_mutex);
    m_errorAtText = text.toUtf8();
    m_errorAt.store(message);
}

void WaylandSocketProxy::run()
{
    std::vector<Connection> connections;
    int postedTo = 0; // the connections the error asked for now went to
    bool counting = false; // a connection's messages are counted
    while (!m_loop.isStopping()) {
        // An error asked for goes to each connection that made requests, at
        // a boundary between two of the compositor's messages; it is posted
        // once every one of them has been written to in full.
        QByteArray error;
        {
            std::lock_guard lock(m_mutex);
            error = m_errorMessage;
        }
        if (!error.isEmpty() && m_posted.load() < 0) {
            for (Connection& c : connections) {
                if (c.client < 0 || !c.sentRequest || c.errorPosted)
                    continue;
                c.toClient.bytes.append(errorEvent(error));
                c.errorPosted = true;
                c.closeCompositorSide();
                ++postedTo;
            }
            const bool written = std::all_of(connections.begin(), connections.end(), [](const Connection& c) {
                return !c.errorPosted || c.client < 0 || c.toClient.isEmpty();
            });
            if (postedTo > 0 && written) {
                m_posted.store(postedTo);
                postedTo = 0;
            }
        }

        std::vector<pollfd> fds{{m_loop.wakeDescriptor(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        for (const Connection& c : connections) {
            fds.push_back({c.client, short(POLLIN | (c.toClient.isEmpty() ? 0 : POLLOUT)), 0});
            fds.push_back({c.compositor, short(POLLIN | (c.toCompositor.isEmpty() ? 0 : POLLOUT)), 0});
        }
        // While an error waits for a client's first request, or for its
        // write, the loop comes round again soon.
        const int timeout = error.isEmpty() || m_posted.load() >= 0 ? -1 : 20;
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno != EINTR)
            return;
        if (fds[0].revents & POLLIN)
            m_loop.takeWakes();
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            const pollfd& client = fds[2 + 2 * i];
            const pollfd& compositor = fds[3 + 2 * i];
            bool open = true;
            if (client.revents & (POLLIN | POLLHUP | POLLERR)) {
                QByteArray bytes;
                std::deque<int> descriptors;
                open = receive(c.client, bytes, descriptors);
                c.sentRequest = c.sentRequest || !bytes.isEmpty();
                if (c.errorPosted) {
                    for (const int fd : descriptors)
                        ::close(fd);
                } else {
                    c.toCompositor.bytes.append(bytes);
                    c.toCompositor.descriptors.insert(c.toCompositor.descriptors.end(), descriptors.begin(),
                                                      descriptors.end());
                }
            }
            if (c.compositor >= 0 && (compositor.revents & (POLLIN | POLLHUP | POLLERR))) {
                std::deque<int> descriptors;
                // The compositor going away closes its clients' connections.
                open = receive(c.compositor, c.fromCompositor, descriptors) && open;
                c.toClient.descriptors.insert(c.toClient.descriptors.end(), descriptors.begin(), descriptors.end());
                // The compositor answers only a client that made requests:
                // the first it answers is the one counted.
                if (!counting && m_errorAt.load() > 0) {
                    counting = true;
                    c.counted = true;
                }
                QByteArray errorAtText;
                {
                    std::lock_guard lock(m_mutex);
                    errorAtText = m_errorAtText;
                }
                if (takeWholeMessages(c, m_errorAt.load(), errorAtText))
                    m_posted.store(1);
            }
            if (open && c.compositor >= 0)
                open = send(c.compositor, c.toCompositor);
            if (open)
                open = send(c.client, c.toClient);
            if (!open)
                c.close();
        }
        connections.erase(std::remove_if(connections.begin(), connections.end(),
                                         [](const Connection& c) { return c.client < 0; }),
                          connections.end());
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client < 0)
                continue;
            Connection c;
            c.client = client;
            sockaddr_un address;
            c.compositor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (c.compositor < 0 || !addressOf(m_compositor, address)
                || ::connect(c.compositor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                c.close(); // as a compositor that has gone
                continue;
            }
            ::fcntl(c.compositor, F_SETFL, ::fcntl(c.compositor, F_GETFL) | O_NONBLOCK);
            connections.push_back(std::move(c));
        }
    }
    for (Connection& c : connections)
        c.close();
}
