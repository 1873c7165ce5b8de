#include "Platform/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One message: a JSON array of texts and a newline; the answer is "ok\n".
constexpr qsizetype kMaxMessageBytes = 64 * 1024;

const QString kSocketName = QStringLiteral("instance.sock");
const QString kLockName = QStringLiteral("instance.lock");

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left.count()));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool peerIsSameUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("ombrix"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("ombrix-%1").arg(::getuid()));
}

QString SingleInstance::socketPath() const { return QDir(m_folder).filePath(kSocketName); }

bool SingleInstance::prepareFolder()
{
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        m_error = QStringLiteral("cannot create %1").arg(m_folder);
        return false;
    }
    // Another user's folder, or a link planted in its place, is never used.
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        m_error = QStringLiteral("%1 is not a folder of this user").arg(m_folder);
        return false;
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        m_error = QStringLiteral("cannot restrict %1").arg(m_folder);
        return false;
    }
    return true;
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    if (!prepareFolder())
        return Role::Failed;
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(kLockName));
    m_lock->setStaleLockTime(0); // stale only when its process is gone

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (m_lock->tryLock(0))
            return Role::Primary;
        // The running instance may still be starting: try until the deadline.
        if (forward(arguments))
            return Role::Forwarded;
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        QThread::msleep(100);
    }
    m_lock.reset();
    if (m_error.isEmpty())
        m_error = QStringLiteral("the running instance did not answer");
    return Role::Failed;
}

bool SingleInstance::forward(const QStringList& arguments)
{
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path) {
        m_error = QStringLiteral("socket path too long: %1").arg(socketPath());
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return false;
    // The listener must be this user's process too.
    if (!peerIsSameUser(fd)) {
        m_error = QStringLiteral("the socket's owner is another user");
        return false;
    }

    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (qsizetype sent = 0; sent < message.size();) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, message.constData() + sent, std::size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 16) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        answer.append(buffer, n);
    }
    return answer.startsWith("ok\n");
}

bool SingleInstance::listen()
{
    if (!m_lock || !m_lock->isLocked()) {
        m_error = QStringLiteral("not the running instance");
        return false;
    }
    // A socket left behind by a crashed instance is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qWarning("[SingleInstance] Refused a connection from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(std::chrono::seconds(5), socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes);
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            arguments.append(value.toString());
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}
