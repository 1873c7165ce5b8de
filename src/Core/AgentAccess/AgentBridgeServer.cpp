#include "Core/AgentAccess/AgentBridgeServer.h"

#include "Platform/Logging.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Platform/AppPaths.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

uid_t getuidForBridge()
{
    return ::getuid();
}

namespace {

using SteadyClock = std::chrono::steady_clock;

void setNonBlocking(int fd, bool on)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
}

// Whether some process accepts connections at the path.
bool someoneAnswers(const QByteArray& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answered;
}

} // namespace

// The listener's thread and what it shares with the server. The thread ends
// by itself once `stopping` is set. stop() refuses new connections and
// removes the socket file at once, so that a start right after it finds the
// place free. The descriptors are closed with the last owner of the worker:
// the server may still wake the thread through them after the thread saw
// `stopping` and ended, and a descriptor closed by then could already name
// another file.
struct AgentBridgeServer::Worker {
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
    uid_t allowedUid = 0;
    int timeoutMs = 5000;
    std::atomic<bool> stopping{false};
    std::atomic<bool> fileRemoved{false};
    // Runs a complete request on the GUI thread and gives the reply bytes.
    std::function<QByteArray(const QByteArray&)> serve;

    ~Worker();
    void run();
    void removeFile();
    void finish();
};

void AgentBridgeServer::Worker::removeFile()
{
    if (fileRemoved.exchange(true))
        return;
    struct stat st{};
    if (::lstat(path.constData(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        ::unlink(path.constData());
}

void AgentBridgeServer::Worker::finish()
{
    removeFile();
}

AgentBridgeServer::Worker::~Worker()
{
    ::close(listenFd);
    ::close(wakeRead);
    ::close(wakeWrite);
}

void AgentBridgeServer::Worker::run()
{
    struct Client {
        QByteArray buffer;
        SteadyClock::time_point deadline;
    };
    std::map<int, Client> clients;
    const auto answer = [&](int fd, const QByteArray& line) {
        const QByteArray reply = serve(line);
        setNonBlocking(fd, false);
        timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        qsizetype written = 0;
        while (written < reply.size()) {
            const ssize_t n = ::send(fd, reply.constData() + written, size_t(reply.size() - written), MSG_NOSIGNAL);
            if (n <= 0)
                break; // a client that has gone does not get its reply
            written += n;
        }
    };

    while (!stopping.load()) {
        std::vector<pollfd> fds;
        fds.push_back({wakeRead, POLLIN, 0});
        fds.push_back({listenFd, POLLIN, 0});
        int waitMs = -1;
        const auto now = SteadyClock::now();
        for (const auto& [fd, client] : clients) {
            fds.push_back({fd, POLLIN, 0});
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(client.deadline - now).count();
            waitMs = waitMs < 0 ? int(std::max<qint64>(left, 0)) : std::min(waitMs, int(std::max<qint64>(left, 0)));
        }
        const int ready = ::poll(fds.data(), fds.size(), waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (stopping.load())
            break;

        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd >= 0) {
                ucred peer{};
                socklen_t length = sizeof(peer);
                if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != allowedUid)
                    ::close(fd); // another user: no answer at all
                else
                    clients[fd] = Client{{}, SteadyClock::now() + std::chrono::milliseconds(timeoutMs)};
            }
        }

        for (size_t i = 2; i < fds.size(); ++i) {
            const int fd = fds[i].fd;
            auto it = clients.find(fd);
            if (it == clients.end())
                continue;
            Client& client = it->second;
            bool done = false;
            bool dropped = false;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char chunk[65536];
                for (;;) {
                    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
                    if (n > 0) {
                        client.buffer.append(chunk, n);
                        const qsizetype newline = client.buffer.indexOf('\n');
                        if (newline >= 0) {
                            if (newline > kMaxRequestBytes) {
                                dropped = true;
                            } else {
                                client.buffer.truncate(newline);
                                done = true;
                            }
                            break;
                        }
                        if (client.buffer.size() > kMaxRequestBytes) {
                            dropped = true;
                            break;
                        }
                        continue;
                    }
                    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                        break;
                    if (n < 0 && errno == EINTR)
                        continue;
                    done = true; // end of stream or a failed read: what came is the request
                    break;
                }
            }
            if (!done && !dropped && SteadyClock::now() >= client.deadline)
                dropped = true; // silent too long
            if (done)
                answer(fd, client.buffer);
            if (done || dropped) {
                ::close(fd);
                clients.erase(it);
            }
        }
    }
    for (const auto& [fd, client] : clients)
        ::close(fd);
    finish();
}

AgentBridgeServer::AgentBridgeServer(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

AgentBridgeServer::~AgentBridgeServer()
{
    stop();
}

bool AgentBridgeServer::start()
{
    if (m_worker)
        return true;
    m_error.clear();
    const QString folder = QFileInfo(m_deps.socketFile).absolutePath();
    const QByteArray path = QFile::encodeName(m_deps.socketFile);
    const auto fail = [this](const QString& why) {
        m_error = why;
        qCWarning(lcAgentAccess, "AgentBridge: %s", qPrintable(why));
        return false;
    };
    if (!AppPaths::ensurePrivateFolder(folder))
        return fail(QStringLiteral("could not create %1").arg(folder));
    if (path.size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return fail(QStringLiteral("the socket path %1 is too long").arg(m_deps.socketFile));

    struct stat st{};
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(QStringLiteral("%1 exists and is not a socket").arg(m_deps.socketFile));
        if (someoneAnswers(path))
            return fail(QStringLiteral("another program is answering at %1").arg(m_deps.socketFile));
        ::unlink(path.constData()); // left by a run that ended without closing it
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(QStringLiteral("could not create socket"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), path.size() + 1);
    const mode_t previousMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    const int bindErrno = errno;
    ::umask(previousMask);
    if (!bound || ::listen(fd, 16) != 0) {
        const int error = bound ? errno : bindErrno;
        ::close(fd);
        return fail(QStringLiteral("could not bind %1, errno %2").arg(m_deps.socketFile).arg(error));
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
    worker->allowedUid = m_deps.allowedUid;
    worker->timeoutMs = m_deps.clientTimeoutMs;
    // The request goes to the GUI thread and the worker waits for it there;
    // a server gone meanwhile leaves the "did not run" reply in place.
    // The hand-off goes through a context object of the GUI thread that the
    // worker keeps alive, so it never calls into a server already gone.
    QPointer<AgentBridgeServer> self(this);
    const std::shared_ptr<QObject> guiContext(new QObject, [](QObject* context) { context->deleteLater(); });
    worker->serve = [self, guiContext, worker = std::weak_ptr<Worker>(worker)](const QByteArray& line) {
        QJsonObject reply = failure(QStringLiteral("internal_error"), QStringLiteral("Handler did not run."));
        const auto alive = worker.lock();
        if (alive && !alive->stopping.load()) {
            QMetaObject::invokeMethod(
                guiContext.get(),
                [&] {
                    if (self)
                        reply = self->process(line);
                },
                Qt::BlockingQueuedConnection);
        }
        QByteArray bytes = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        if (bytes.isEmpty())
            bytes = QByteArrayLiteral("{\"ok\":false}");
        return bytes + '\n';
    };
    m_worker = worker;
    std::thread([worker] { worker->run(); }).detach();
    qCInfo(lcAgentAccess, "AgentBridge: listening at %s", path.constData());
    emit listeningChanged();
    return true;
}

void AgentBridgeServer::stop()
{
    if (!m_worker)
        return;
    m_worker->stopping.store(true);
    // Connections are refused from now on (the thread closes the socket later).
    ::shutdown(m_worker->listenFd, SHUT_RDWR);
    m_worker->removeFile();
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(m_worker->wakeWrite, &byte, 1);
    m_worker.reset();
    emit listeningChanged();
}

QJsonObject AgentBridgeServer::failure(const QString& code, const QString& message)
{
    return {{QStringLiteral("ok"), false},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject AgentBridgeServer::process(const QByteArray& line)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    const QJsonObject request = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !request.value(QStringLiteral("operation")).isString())
        return failure(QStringLiteral("protocol_error"), QStringLiteral("Unreadable request."));
    const QJsonValue version = request.value(QStringLiteral("protocol_version"));
    if (!version.isDouble() || version.toDouble() != 1.0)
        return failure(QStringLiteral("protocol_mismatch"),
                       QStringLiteral("Update Ombrix — the CLI and app disagree on protocol."));
    if (!m_deps.editsEnabled || !m_deps.editsEnabled())
        return failure(QStringLiteral("edits_disabled"), QStringLiteral("Editing is off in Ombrix → Settings → MCP / CLI."));
    const QString operation = request.value(QStringLiteral("operation")).toString();
    const QJsonValue given = request.value(QStringLiteral("arguments"));
    const QJsonObject arguments = given.isObject() ? given.toObject() : QJsonObject();
    try {
        const QJsonObject data = m_deps.handle(operation, arguments);
        logWrite(operation, arguments);
        return {{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
    } catch (const AgentWriteError& error) {
        return failure(error.code, error.message);
    } catch (const std::exception& error) {
        return failure(QStringLiteral("internal_error"), QString::fromUtf8(error.what()));
    } catch (...) {
        return failure(QStringLiteral("internal_error"), QStringLiteral("The operation failed."));
    }
}

void AgentBridgeServer::logWrite(const QString& operation, const QJsonObject& arguments)
{
    const QJsonObject entry{
        {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
        {QStringLiteral("operation"), operation},
        {QStringLiteral("arguments"), arguments}};
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
    const QByteArray path = QFile::encodeName(m_deps.writeLogFile);
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the reply does not depend on the log
    [[maybe_unused]] const auto n = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}
