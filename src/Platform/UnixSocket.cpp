#include "Platform/UnixSocket.h"

#include "Platform/AppPaths.h"
#include "Platform/Logging.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long accepting rests when the process is out of descriptors.
constexpr milliseconds kDescriptorRest(200);
// How long accepting rests after connections were closed unread for want of
// a place. Flooding peers connect again as soon as they are closed; without
// a rest the listener would spend a whole core taking and closing them,
// with it a thousand waiting connections still pass in a fraction of a
// second.
constexpr milliseconds kFloodRest(1);
// Connections waiting to be accepted; later ones wait in their connect().
// The listener takes connections as fast as it can turn silent ones away, so
// that a client waiting there behind a flood of silent ones still gets in
// (within a second or two under load: benchmarks/bridge-flood.sh).
constexpr int kBacklog = 4;
// Connections taken per wake-up of the listener, so that clients already
// accepted are read between them.
constexpr int kAcceptBatch = 8;
// How long an accepted client keeps its place at least, when no process
// holds more than one. A client sends its line right after connecting, but
// on a busy machine that "right after" may be many milliseconds; without
// this, silent peers that reconnect as soon as they are closed would push it
// out, one newcomer at a time, before its line arrived. Newcomers are turned
// away meanwhile.
constexpr milliseconds kPlaceKeptAtLeast(1000);

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max()));
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsLeft(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Bounds the blocking calls of a socket (a connect() to a listener whose
// queue is full waits for a place in it) by the deadline; never zero, which
// would mean no bound at all.
void limitBlockingCalls(int fd, Clock::time_point deadline)
{
    const int left = std::max(millisecondsLeft(deadline), 1);
    const timeval limit{left / 1000, suseconds_t(left % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// A stream socket connected to the address; -1 when nothing took it in time,
// with `busy` set when a listener is there but its queue stayed full.
int connectTo(const sockaddr_un& address, Clock::time_point deadline, bool* busy = nullptr)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    limitBlockingCalls(fd, deadline);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A missing socket or one nobody listens on is refused at once
        // (ENOENT, ECONNREFUSED); a full queue outlasting the wait is EAGAIN.
        if (busy)
            *busy = errno == EAGAIN || errno == EWOULDBLOCK;
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, const QByteArray& bytes, Clock::time_point deadline)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return;
        } else {
            return; // the other side has gone
        }
    }
}

// A connection to a server of this user in its private folder; -1 with `why`
// otherwise, `untrusted` set when something is there that is not ours, and
// `busy` when a listener is there that did not take the connection in time.
int connectToOwnServer(const QString& path, Clock::time_point deadline, QString* why, bool* untrusted, bool* busy)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        *why = QStringLiteral("nothing answers at %1").arg(path);
        return -1;
    }
    if (QString problem = AppPaths::privateFolderProblem(folder); !problem.isEmpty()) {
        *why = problem;
        *untrusted = true;
        return -1;
    }
    sockaddr_un address{};
    if (!UnixSocket::fillAddress(path, address)) {
        *why = QStringLiteral("the socket path %1 is too long").arg(path);
        return -1;
    }
    const int fd = connectTo(address, deadline, busy);
    if (fd < 0) {
        *why = *busy ? QStringLiteral("the listener at %1 did not take the connection in time").arg(path)
                     : QStringLiteral("nothing answers at %1").arg(path);
        return -1;
    }
    const uid_t owner = UnixSocket::peerUid(fd);
    if (owner != ::getuid()) {
        ::close(fd);
        *why = QStringLiteral("the socket %1 is served by another user (uid %2)").arg(path, QString::number(qint64(owner)));
        *untrusted = true;
        return -1;
    }
    return fd;
}

} // namespace

// MARK: Client

bool UnixSocket::fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray native = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (std::size_t(native.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()) + 1);
    return true;
}

uid_t UnixSocket::peerUid(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return uid_t(-1);
    return credentials.uid;
}

UnixSocket::Exchange UnixSocket::exchange(const QString& path, const QByteArray& request, milliseconds timeout,
                                          bool endSending, qsizetype maxReplyBytes,
                                          std::optional<milliseconds> connectTimeout)
{
    Exchange exchange;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    const auto connectDeadline = connectTimeout ? std::min(deadline, start + *connectTimeout) : deadline;
    const int fd = connectToOwnServer(path, connectDeadline, &exchange.error, &exchange.untrusted, &exchange.busy);
    if (fd < 0)
        return exchange;
    exchange.connected = true;
    sendAll(fd, request, deadline);
    if (endSending)
        ::shutdown(fd, SHUT_WR);
    while (exchange.reply.size() <= maxReplyBytes && waitFor(fd, POLLIN, deadline)) {
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            exchange.closed = true; // the end of the stream, or a reset by the server
            break;
        }
        exchange.reply.append(chunk, n);
    }
    ::close(fd);
    return exchange;
}

bool UnixSocket::reachable(const QString& path, milliseconds timeout, QString* why)
{
    QString problem;
    bool untrusted = false;
    bool busy = false;
    const int fd = connectToOwnServer(path, Clock::now() + timeout, &problem, &untrusted, &busy);
    if (why)
        *why = problem;
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool UnixSocket::answersAt(const QString& path)
{
    sockaddr_un address{};
    if (!fillAddress(path, address))
        return false;
    const int fd = connectTo(address, Clock::now() + milliseconds(1000));
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// MARK: Server

// The listener's thread and what it shares with the server. The thread ends
// by itself once `stopping` is set. stop() refuses new connections and
// removes the socket file at once, so that a start right after it finds the
// place free. The descriptors are closed with the last owner of the worker:
// the server may still wake the thread through them after the thread saw
// `stopping` and ended, and a descriptor closed by then could already name
// another file.
struct UnixSocketServer::Worker {
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    Options options;
    Serve serve;
    std::atomic<bool> stopping{false};
    std::atomic<bool> fileRemoved{false}; // or left in place for good

    struct Client {
        int fd = -1;
        pid_t process = 0; // the peer's process
        QByteArray buffer;
        Clock::time_point deadline;
        Clock::time_point evictableFrom; // from then any newcomer may take its place
    };
    enum class ReadState { waiting, complete, dropped };

    ~Worker();
    void run();
    void removeFile();
    ReadState readFrom(Client& client) const;
    void answer(const Client& client) const;
    // Closes a connection whose request was never read, telling the client
    // so (the busy reply) when the server has words for it.
    void turnAway(int fd) const;
    enum class Accepted { taken, someTurnedAway, outOfDescriptors };
    // Takes the waiting connections (a few): whether some were closed unread
    // for want of a place, or the process is out of descriptors (accepting
    // then rests).
    Accepted acceptSome(std::deque<Client>& clients);
    // The place a silent newcomer may take when every place is held, or
    // end() when there is none to take.
    static std::deque<Client>::iterator placeToFree(std::deque<Client>& clients);
};

UnixSocketServer::Worker::~Worker()
{
    ::close(listenFd);
    ::close(wakeRead);
    ::close(wakeWrite);
}

void UnixSocketServer::Worker::removeFile()
{
    if (fileRemoved.exchange(true))
        return;
    struct stat st{};
    if (::lstat(path.constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        ::unlink(path.constData());
}

UnixSocketServer::Worker::ReadState UnixSocketServer::Worker::readFrom(Client& client) const
{
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(client.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            const qsizetype from = client.buffer.size();
            client.buffer.append(chunk, n);
            const qsizetype newline = client.buffer.indexOf('\n', from);
            if (newline >= 0) {
                if (newline > options.maxRequestBytes)
                    return ReadState::dropped;
                client.buffer.truncate(newline);
                return ReadState::complete;
            }
            if (client.buffer.size() > options.maxRequestBytes)
                return ReadState::dropped;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ReadState::waiting;
        if (n < 0 && errno == EINTR)
            continue;
        return ReadState::complete; // end of stream or a failed read: what came is the request
    }
}

void UnixSocketServer::Worker::answer(const Client& client) const
{
    const QByteArray reply = serve(client.buffer);
    if (!reply.isEmpty())
        sendAll(client.fd, reply, Clock::now() + options.clientTimeout);
}

void UnixSocketServer::Worker::turnAway(int fd) const
{
    // One try without waiting: a fresh connection has room for a line, and a
    // peer that took none must not hold the listener.
    if (!options.busyReply.isEmpty())
        [[maybe_unused]] const auto n = ::send(fd, options.busyReply.constData(), std::size_t(options.busyReply.size()),
                                               MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

std::deque<UnixSocketServer::Worker::Client>::iterator UnixSocketServer::Worker::placeToFree(std::deque<Client>& clients)
{
    // While a process holds more than one place, the longest held place of
    // the process holding the most: a flood from one process, however many
    // threads it connects from, competes with itself, not with a client of
    // another.
    std::unordered_map<pid_t, int> held;
    pid_t busiest = 0;
    int most = 1;
    for (const Client& client : clients) {
        if (const int n = ++held[client.process]; n > most) {
            most = n;
            busiest = client.process;
        }
    }
    if (most > 1)
        return std::find_if(clients.begin(), clients.end(), [busiest](const Client& c) { return c.process == busiest; });
    // One place each: the one held longest, once it has had its second.
    if (!clients.empty() && Clock::now() >= clients.front().evictableFrom)
        return clients.begin();
    return clients.end();
}

UnixSocketServer::Worker::Accepted UnixSocketServer::Worker::acceptSome(std::deque<Client>& clients)
{
    Accepted outcome = Accepted::taken;
    for (int i = 0; i < kAcceptBatch && !stopping.load(); ++i) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                return Accepted::outOfDescriptors; // the connection stays queued until descriptors are free
            break; // nothing more waiting, or a connection that gave up
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != options.allowedUid) {
            ::close(fd); // another user: no answer at all
            continue;
        }
        const auto now = Clock::now();
        Client client{fd, peer.pid, {}, now + options.clientTimeout, now + kPlaceKeptAtLeast};
        // A client usually sent its line before it was accepted: answered
        // now, without a place.
        const ReadState state = readFrom(client);
        if (state == ReadState::complete)
            answer(client);
        if (state != ReadState::waiting) {
            ::close(fd);
            continue;
        }
        if (int(clients.size()) >= options.maxClients) {
            outcome = Accepted::someTurnedAway;
            const auto place = placeToFree(clients);
            if (place == clients.end()) {
                turnAway(fd);
                continue;
            }
            turnAway(place->fd);
            clients.erase(place);
        }
        clients.push_back(std::move(client));
    }
    return outcome;
}

void UnixSocketServer::Worker::run()
{
    std::deque<Client> clients; // the longest waiting first
    Clock::time_point acceptRestsUntil{};
    bool restReported = false;

    while (!stopping.load()) {
        const bool accepting = Clock::now() >= acceptRestsUntil;
        std::vector<pollfd> fds{{wakeRead, POLLIN, 0}, {accepting ? listenFd : -1, POLLIN, 0}};
        int waitMs = accepting ? -1 : millisecondsLeft(acceptRestsUntil) + 1;
        for (const Client& client : clients) {
            fds.push_back({client.fd, POLLIN, 0});
            const int left = millisecondsLeft(client.deadline);
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        const int ready = ::poll(fds.data(), fds.size(), waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (stopping.load())
            break;

        // The clients polled, in the order of fds.
        std::deque<Client> waiting;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            Client& client = clients[i];
            ReadState state = ReadState::waiting;
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                state = readFrom(client);
            if (state == ReadState::waiting && Clock::now() >= client.deadline)
                state = ReadState::dropped; // silent too long
            if (state == ReadState::complete)
                answer(client);
            if (state == ReadState::waiting)
                waiting.push_back(std::move(client));
            else
                ::close(client.fd);
        }
        clients.swap(waiting);

        if (fds[1].revents & POLLIN) {
            const Accepted accepted = acceptSome(clients);
            if (accepted == Accepted::outOfDescriptors) {
                acceptRestsUntil = Clock::now() + kDescriptorRest;
                if (!std::exchange(restReported, true))
                    qCWarning(lcPlatform, "[UnixSocketServer] Out of file descriptors at %s; new clients wait",
                              path.constData());
            } else {
                restReported = false;
                if (accepted == Accepted::someTurnedAway)
                    acceptRestsUntil = Clock::now() + kFloodRest;
            }
        }
    }
    for (const Client& client : clients)
        ::close(client.fd);
    removeFile();
}

UnixSocketServer::UnixSocketServer(Options options, Serve serve)
    : m_options(std::move(options))
    , m_serve(std::move(serve))
{
}

UnixSocketServer::~UnixSocketServer()
{
    stop();
}

bool UnixSocketServer::start()
{
    if (m_worker)
        return true;
    m_error.clear();
    const QString& file = m_options.path;
    const QByteArray path = QFile::encodeName(file);
    const auto fail = [this](const QString& why) {
        m_error = why;
        return false;
    };
    if (QString problem = AppPaths::claimPrivateFolder(QFileInfo(file).absolutePath()); !problem.isEmpty())
        return fail(problem);
    sockaddr_un address{};
    if (!UnixSocket::fillAddress(file, address))
        return fail(QStringLiteral("the socket path %1 is too long").arg(file));

    struct stat st{};
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is not a socket").arg(file));
        if (UnixSocket::answersAt(file))
            return fail(QStringLiteral("another program is answering at %1").arg(file));
        ::unlink(path.constData()); // left by a run that ended without closing it
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("could not create socket"));
    const mode_t previousMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const int bindErrno = errno;
    ::umask(previousMask);
    if (!bound || ::listen(fd, kBacklog) != 0) {
        const int error = bound ? errno : bindErrno;
        ::close(fd);
        return fail(QStringLiteral("could not bind %1, errno %2").arg(file, QString::number(error)));
    }
    ::chmod(path.constData(), 0600);
    ::lstat(path.constData(), &st);

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::unlink(path.constData());
        ::close(fd);
        return fail(QStringLiteral("could not create socket"));
    }

    auto worker = std::make_shared<Worker>();
    worker->listenFd = fd;
    worker->wakeRead = wake[0];
    worker->wakeWrite = wake[1];
    worker->path = path;
    worker->device = st.st_dev;
    worker->inode = st.st_ino;
    worker->options = m_options;
    worker->serve = m_serve;
    m_worker = worker;
    m_ended = std::make_shared<std::atomic<bool>>(false);
    std::thread([worker = std::move(worker), ended = m_ended]() mutable {
        worker->run();
        worker.reset();
        ended->store(true);
    }).detach();
    return true;
}

std::shared_ptr<const std::atomic<bool>> UnixSocketServer::stop(SocketFile file)
{
    if (!m_worker)
        return nullptr;
    if (file == SocketFile::keep)
        m_worker->fileRemoved.store(true); // the thread leaves it too
    m_worker->stopping.store(true);
    // Connections are refused from now on (the thread closes the socket later).
    ::shutdown(m_worker->listenFd, SHUT_RDWR);
    m_worker->removeFile();
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(m_worker->wakeWrite, &byte, 1);
    m_worker.reset();
    return std::exchange(m_ended, nullptr);
}
