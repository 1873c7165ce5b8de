#include "Platform/SingleInstance.h"

#include "Platform/AgentPaths.h"
#include "Platform/KeptLaunches.h"
#include "Platform/Logging.h"
#include "Platform/AppPaths.h"
#include "Platform/RegularFile.h"
#include "Platform/UnixSocket.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One message: a JSON array of texts and a newline; the answer is "ok\n",
// "unkept\n" when they were taken but could not be kept until followed, or
// "quitting\n" from an instance that quits and did not take them.
constexpr qsizetype kMaxMessageBytes = 64 * 1024;
constexpr qsizetype kMaxAnswerBytes = 16;

const QByteArray kTakenAnswer = QByteArrayLiteral("ok\n");
const QByteArray kTakenNotKeptAnswer = QByteArrayLiteral("unkept\n");
const QByteArray kQuittingAnswer = QByteArrayLiteral("quitting\n");

const QString kSocketName = QStringLiteral("instance.sock");
const QString kLockName = QStringLiteral("instance.lock");
// In the journal's folder: the lock, and the running instance's socket path.
const QString kJournalLockName = QStringLiteral("journal.lock");
const QString kJournalOwnerNoteName = QStringLiteral("journal-owner-socket");
// Beside the journal's lock (or the instance's, without a journal): the
// launches taken and not followed yet.
const QString kKeptLaunchesFolderName = QStringLiteral("links-to-follow");
constexpr qsizetype kMaxNoteBytes = 4096;

std::chrono::milliseconds timeLeft(std::chrono::steady_clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
}

// A launch sends its message as soon as it is connected: a peer silent for
// this long is dropped, well within a launch's deadline.
constexpr auto kSilentPeerTimeout = std::chrono::seconds(2);
// Rest between two attempts of a launch.
constexpr std::chrono::milliseconds kForwardRetry(100);

// A lock file as this launch finds it, looked at without waiting on it (a
// pipe in its place would hold the launch for ever).
struct LockFileCheck {
    QString problem;         // it cannot serve as a lock at all
    bool namesNoProcess = false; // a file that does not say who holds it
};

LockFileCheck checkLockFile(const QString& path)
{
    LockFileCheck check;
    const RegularFileOpening opening = openRegularFile(path);
    if (opening.notRegular) {
        check.problem = QStringLiteral("the lock file %1 is not a regular file").arg(path);
        return check;
    }
    if (opening.fd < 0) {
        if (opening.error != ENOENT)
            check.problem = QStringLiteral("cannot read the lock file %1: %2")
                                .arg(path, QString::fromLocal8Bit(std::strerror(opening.error)));
        return check;
    }
    // The holder's process id is its first line.
    char head[32];
    const ssize_t n = ::read(opening.fd, head, sizeof head);
    ::close(opening.fd);
    bool isNumber = false;
    const QByteArray firstLine = n > 0 ? QByteArray(head, int(n)).split('\n').constFirst() : QByteArray();
    check.namesNoProcess = !(firstLine.toLongLong(&isNumber) > 0 && isNumber);
    return check;
}

} // namespace

// What the listener's thread shares with the instance: the instance while it
// takes launches (none once it is given up), whether it quits, the
// arguments it took that have not reached the instance's thread yet, and
// the launches kept on the disk that were handed out and not followed yet.
struct SingleInstance::Listening {
    struct Taken {
        QStringList arguments;
        quint64 kept = 0; // its number on the disk; 0: not kept there
    };

    std::mutex mutex;
    SingleInstance* instance = nullptr;
    std::function<bool()> quitting;
    QList<Taken> undelivered;
    QList<quint64> handed;
    QList<quint64> followedAtTheQuit; // on the disk until the instance is given up
    bool closed = false; // the quit has taken what was left: nothing more is taken
    // Set before the listener starts, as Primary.
    std::function<QStringList(const QStringList&)> worthKeeping;
    std::shared_ptr<KeptLaunches> kept;

    // With the mutex held: whether a launch is turned away now.
    bool refused() const { return !instance || closed || (quitting && quitting()); }
    // On the listener's thread: the answer to a launch's message, whose
    // arguments go to the instance's own thread when it takes them.
    QByteArray answer(const QByteArray& message);
};

QByteArray SingleInstance::Listening::answer(const QByteArray& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isArray())
        return {}; // not a launch: closed unanswered
    QStringList arguments;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            arguments.append(value.toString());
    const auto refuse = [] {
        // An instance that quits (or is gone) would take the launch's request
        // with it: the launch is told, and runs in its place once it has gone.
        qCInfo(lcPlatform, "[SingleInstance] A later launch came while quitting: it starts once this instance has gone");
        return kQuittingAnswer;
    };
    {
        std::lock_guard lock(mutex);
        if (refused())
            return refuse();
    }
    // What is worth it is on the disk before the launch is told that it was
    // taken: whatever becomes of this instance, the next one follows it.
    Taken taken{arguments};
    bool keptUntilFollowed = true;
    if (const QStringList keep = worthKeeping ? worthKeeping(arguments) : QStringList(); !keep.isEmpty() && kept) {
        QString error;
        if (const std::optional<quint64> number = kept->add(keep, &error)) {
            taken.kept = *number;
        } else {
            keptUntilFollowed = false;
            qCWarning(lcPlatform, "[SingleInstance] Cannot keep a later launch's links until they are followed (%s): the launch is told so",
                      qPrintable(error));
        }
    }
    {
        std::lock_guard lock(mutex);
        // Taken: the instance follows them, or, when its quit comes first, the
        // quit keeps what they ask for (argumentsLeftAtTheQuit()).
        if (!refused()) {
            undelivered.append(taken);
            QMetaObject::invokeMethod(instance, &SingleInstance::deliverTaken, Qt::QueuedConnection);
            return keptUntilFollowed ? kTakenAnswer : kTakenNotKeptAnswer;
        }
    }
    // The quit came as they were kept: not taken after all, the launch
    // follows them itself in this instance's place.
    if (taken.kept != 0)
        kept->remove({taken.kept});
    return refuse();
}

SingleInstance::SingleInstance(QString folder, QString journalFolder, QObject* parent)
    : QObject(parent),
      m_folder(std::move(folder)),
      m_journalFolder(std::move(journalFolder)),
      m_listening(std::make_shared<Listening>())
{
}

SingleInstance::~SingleInstance() { release(); }

void SingleInstance::refuseLaunchesWhen(std::function<bool()> quitting)
{
    std::lock_guard lock(m_listening->mutex);
    m_listening->quitting = std::move(quitting);
}

void SingleInstance::release()
{
    QList<quint64> followed;
    std::shared_ptr<KeptLaunches> kept;
    {
        std::lock_guard lock(m_listening->mutex);
        m_listening->instance = nullptr;
        followed = std::exchange(m_listening->followedAtTheQuit, {});
        kept = m_listening->kept;
    }
    if (kept && !followed.isEmpty())
        kept->remove(followed);
    // Its socket goes at once (ours: we hold the lock); a launch it was
    // answering meanwhile is told that this instance quits.
    m_server.reset();
    m_journalLock.reset();
    m_lock.reset();
}

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

void SingleInstance::deliverTaken()
{
    // One at a time, in the order they came, each handed out as it goes.
    for (;;) {
        QStringList arguments;
        {
            std::lock_guard lock(m_listening->mutex);
            if (m_listening->undelivered.isEmpty())
                return;
            // Taken just before the quit was asked for: the quit came later,
            // and starts no new work; it keeps them instead.
            if (m_listening->quitting && m_listening->quitting()) {
                qCInfo(lcPlatform, "[SingleInstance] A later launch's arguments came as this instance quits: left to the quit");
                return;
            }
            Listening::Taken taken = m_listening->undelivered.takeFirst();
            if (taken.kept != 0)
                m_listening->handed.append(taken.kept);
            arguments = std::move(taken.arguments);
        }
        emit argumentsReceived(arguments);
    }
}

QList<QStringList> SingleInstance::argumentsLeftAtTheQuit()
{
    std::lock_guard lock(m_listening->mutex);
    m_listening->closed = true;
    QList<QStringList> left;
    for (Listening::Taken& taken : m_listening->undelivered) {
        if (taken.kept != 0)
            m_listening->handed.append(taken.kept);
        left.append(std::move(taken.arguments));
    }
    m_listening->undelivered.clear();
    return left;
}

void SingleInstance::argumentsFollowed()
{
    QList<quint64> followed;
    std::shared_ptr<KeptLaunches> kept;
    {
        std::lock_guard lock(m_listening->mutex);
        followed = std::exchange(m_listening->handed, {});
        kept = m_listening->kept;
        // What the quit kept may still be under way in the background (the
        // capture consent a stop forgets): it goes from the disk as the
        // instance is given up, which the way out does once it has seen its
        // work end; a way out cut short leaves it to the next launch.
        if (m_listening->closed) {
            m_listening->followedAtTheQuit += followed;
            return;
        }
    }
    if (kept && !followed.isEmpty())
        kept->remove(followed);
}

void SingleInstance::keepUntilFollowed(std::function<QStringList(const QStringList&)> worthKeeping)
{
    std::lock_guard lock(m_listening->mutex);
    m_listening->worthKeeping = std::move(worthKeeping);
}

void SingleInstance::keepLaunchArguments(const QStringList& arguments)
{
    m_launchArguments.clear();
    m_launchArgumentsKept.clear();
    std::function<QStringList(const QStringList&)> worthKeeping;
    {
        std::lock_guard lock(m_listening->mutex);
        worthKeeping = m_listening->worthKeeping;
    }
    if (worthKeeping) {
        auto kept = std::make_shared<KeptLaunches>(
            QDir(m_journalFolder.isEmpty() ? m_folder : m_journalFolder).filePath(kKeptLaunchesFolderName));
        const QList<KeptLaunches::Launch> left = kept->load();
        if (!left.isEmpty())
            qCInfo(lcPlatform, "[SingleInstance] Launches that an earlier instance took never had their links followed (%lld): this launch follows them first",
                   static_cast<long long>(left.size()));
        for (const KeptLaunches::Launch& launch : left) {
            m_launchArguments.append(launch.arguments);
            m_launchArgumentsKept.append(launch.number);
        }
        if (const QStringList own = worthKeeping(arguments); !own.isEmpty()) {
            QString error;
            if (const std::optional<quint64> number = kept->add(own, &error)) {
                m_ownKept = *number;
                m_launchArgumentsKept.append(*number);
            } else {
                m_ownArgumentsKept = false;
                qCWarning(lcPlatform, "[SingleInstance] Cannot keep this launch's links until they are followed: %s",
                          qPrintable(error));
            }
        }
        std::lock_guard lock(m_listening->mutex);
        m_listening->kept = std::move(kept);
    }
    m_launchArguments.append(arguments);
}

QList<QStringList> SingleInstance::takeLaunchArguments()
{
    {
        std::lock_guard lock(m_listening->mutex);
        m_listening->handed += std::exchange(m_launchArgumentsKept, {});
    }
    return std::exchange(m_launchArguments, {});
}

void SingleInstance::forgetOwnArguments()
{
    if (m_ownKept == 0)
        return;
    m_launchArgumentsKept.removeOne(m_ownKept);
    std::shared_ptr<KeptLaunches> kept;
    {
        std::lock_guard lock(m_listening->mutex);
        m_listening->handed.removeOne(m_ownKept);
        kept = m_listening->kept;
    }
    kept->remove({std::exchange(m_ownKept, 0)});
}

QStringList SingleInstance::lockFiles() const
{
    QStringList files;
    for (const auto* lock : {m_lock.get(), m_journalLock.get()}) {
        if (lock && lock->isLocked())
            files.append(lock->fileName());
    }
    return files;
}

QString SingleInstance::defaultFolder()
{
    // The bridge of agent access listens in the same folder: the companion
    // tool finds it as a later launch finds this instance.
    return AgentPaths::instanceFolder();
}

QString SingleInstance::socketPath() const { return QDir(m_folder).filePath(kSocketName); }

bool SingleInstance::prepareFolder()
{
    // Another user's folder, or a link planted in its place, is never used.
    m_error = AppPaths::claimPrivateFolder(m_folder);
    return m_error.isEmpty();
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    if (!prepareFolder())
        return Role::Unusable;
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(kLockName));
    m_lock->setStaleLockTime(0); // stale only when its process is gone
    if (!m_journalFolder.isEmpty()) {
        // The application folder as the person keeps it (it may be a link to
        // another disk): only made when missing.
        if (!AppPaths::makePrivateFolders(m_journalFolder)) {
            m_lock.reset();
            m_error = QStringLiteral("cannot create %1").arg(m_journalFolder);
            return Role::Unusable;
        }
        m_journalLock = std::make_unique<QLockFile>(QDir(m_journalFolder).filePath(kJournalLockName));
        m_journalLock->setStaleLockTime(0);
    }
    const auto unusableLock = [this](const QString& why) {
        m_lock.reset();
        m_journalLock.reset();
        m_error = why;
        return Role::Unusable;
    };
    const auto unusable = [&](const QString& lockFolder) {
        return unusableLock(QStringLiteral("cannot write the lock file in %1").arg(lockFolder));
    };

    // A lock that is no file or that this user cannot read is said as it
    // is, not taken for a running instance; one whose holder cannot be read
    // from it is, once the time is up.
    QString unreadableLock;
    QString lockProblem;
    const auto usable = [&](const QString& folder, const QString& name) {
        const QString path = QDir(folder).filePath(name);
        const LockFileCheck check = checkLockFile(path);
        lockProblem = check.problem;
        if (check.namesNoProcess)
            unreadableLock = path;
        return lockProblem.isEmpty();
    };

    auto deadline = std::chrono::steady_clock::now() + timeout;
    bool journalTaken = false; // by an instance this folder's socket does not reach
    bool runningQuits = false; // it answered that it quits: this launch waits for its locks
    bool followsAQuit = false; // it has gone, and another instance holds the locks
    for (;;) {
        unreadableLock.clear();
        QString target = socketPath();
        if (!m_lock->isLocked() && !usable(m_folder, kLockName))
            return unusableLock(lockProblem);
        if (m_lock->isLocked() || m_lock->tryLock(0)) {
            if (m_journalLock && !usable(m_journalFolder, kJournalLockName))
                return unusableLock(lockProblem);
            if (!m_journalLock || m_journalLock->tryLock(0)) {
                keepLaunchArguments(arguments);
                return Role::Primary;
            }
            if (m_journalLock->error() == QLockFile::PermissionError)
                return unusable(m_journalFolder);
            // Another instance runs on the journal, reached through another
            // runtime folder: its note names its socket.
            journalTaken = true;
            target = journalOwnerSocket();
        } else if (m_lock->error() == QLockFile::PermissionError) {
            return unusable(m_folder);
        }
        // The running instance may still be starting, or busy, or quitting: try
        // until the deadline.
        const Handover handover = target.isEmpty() ? Handover::unreachable : forward(target, arguments, deadline);
        if (handover == Handover::taken || handover == Handover::takenNotKept) {
            m_lock.reset();
            m_journalLock.reset();
            if (handover == Handover::taken)
                return Role::Forwarded;
            m_error = QStringLiteral("it cannot keep them until it has followed them: they are lost if it quits first "
                                     "(its log says why)");
            return Role::ForwardedNotKept;
        }
        if (handover == Handover::quitting && !std::exchange(runningQuits, true))
            qCInfo(lcPlatform, "[SingleInstance] The running instance is quitting: this launch starts once it has gone");
        if (handover == Handover::unreachable && runningQuits) {
            // The instance that quit no longer listens, and the locks are not
            // free: it is letting them go, or another launch that waited for
            // it too has taken its place and listens once its services are
            // made. This launch hands its arguments to that one, and gives it
            // the time a start takes (once).
            runningQuits = false;
            if (!std::exchange(followsAQuit, true)) {
                qCInfo(lcPlatform, "[SingleInstance] The instance that quit has gone and another has started in its place: this launch hands its arguments to it");
                deadline = std::chrono::steady_clock::now() + timeout;
            }
        }
        const auto left = timeLeft(deadline);
        if (left.count() <= 0)
            break;
        QThread::msleep(std::min(left, kForwardRetry).count());
    }
    if (!unreadableLock.isEmpty())
        return unusableLock(
            QStringLiteral("cannot read the lock file %1: it names no process; if Ombrix is not running, remove it")
                .arg(unreadableLock));
    m_lock.reset();
    m_journalLock.reset();
    const QString seconds = QString::number(double(timeout.count()) / 1000, 'g', 3);
    if (runningQuits)
        m_error = QStringLiteral("it is quitting and had not gone after %1 s; launch Ombrix again once it has").arg(seconds);
    else if (followsAQuit)
        m_error = QStringLiteral("the instance that quit has gone, and the one started in its place did not answer within %1 s")
                      .arg(seconds);
    else if (journalTaken)
        m_error = QStringLiteral("another instance is running on the journal in %1 and did not answer").arg(m_journalFolder);
    else if (m_error.isEmpty())
        m_error = QStringLiteral("the running instance did not answer");
    return Role::Failed;
}

QString SingleInstance::journalOwnerSocket() const
{
    // Read without waiting: something else in the note's place (a pipe)
    // names no socket.
    const RegularFileOpening opening = openRegularFile(QDir(m_journalFolder).filePath(kJournalOwnerNoteName));
    if (opening.fd < 0)
        return {};
    QByteArray note(kMaxNoteBytes, Qt::Uninitialized);
    const ssize_t n = ::read(opening.fd, note.data(), size_t(note.size()));
    ::close(opening.fd);
    note.resize(std::max<ssize_t>(n, 0));
    return QFile::decodeName(note.trimmed());
}

void SingleInstance::writeJournalOwnerNote() const
{
    if (m_journalFolder.isEmpty())
        return;
    QSaveFile note(QDir(m_journalFolder).filePath(kJournalOwnerNoteName));
    const QByteArray path = QFile::encodeName(socketPath()) + '\n';
    if (!note.open(QIODevice::WriteOnly) || note.write(path) != path.size() || !note.commit())
        qCWarning(lcPlatform, "[SingleInstance] Cannot leave the instance's socket beside the journal's lock");
}

SingleInstance::Handover SingleInstance::forward(const QString& socket, const QStringList& arguments,
                                                 std::chrono::steady_clock::time_point deadline)
{
    sockaddr_un address{};
    if (!UnixSocket::fillAddress(socket, address)) {
        m_error = QStringLiteral("socket path too long: %1").arg(socket);
        return Handover::unanswered;
    }
    const QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
    // The running instance answers and closes; the listener must be this
    // user's process too.
    const UnixSocket::Exchange exchange = UnixSocket::exchange(socket, message,
                                                               std::max(timeLeft(deadline), std::chrono::milliseconds(0)),
                                                               false, kMaxAnswerBytes);
    if (exchange.untrusted)
        m_error = exchange.error;
    if (!exchange.connected)
        return exchange.busy || exchange.untrusted ? Handover::unanswered : Handover::unreachable;
    if (exchange.reply.startsWith(kTakenAnswer))
        return Handover::taken;
    if (exchange.reply.startsWith(kTakenNotKeptAnswer))
        return Handover::takenNotKept;
    return exchange.reply.startsWith(kQuittingAnswer) ? Handover::quitting : Handover::unanswered;
}

bool SingleInstance::listen()
{
    if (!m_lock || !m_lock->isLocked()) {
        m_error = QStringLiteral("not the running instance");
        return false;
    }
    if (isListening())
        return true;
    const QString path = socketPath();
    sockaddr_un address{};
    if (!UnixSocket::fillAddress(path, address)) {
        m_error = QStringLiteral("socket path too long: %1").arg(path);
        return false;
    }
    // Whatever a crashed instance left in the socket's place is ours to
    // replace: we hold the lock.
    ::unlink(address.sun_path);
    UnixSocketServer::Options options;
    options.path = path;
    options.clientTimeout = kSilentPeerTimeout;
    options.maxRequestBytes = kMaxMessageBytes;
    options.maxClients = kMaxPeers;
    {
        std::lock_guard lock(m_listening->mutex);
        m_listening->instance = this;
    }
    m_server = std::make_unique<UnixSocketServer>(
        options, [listening = m_listening](const QByteArray& message) { return listening->answer(message); });
    if (!m_server->start()) {
        m_error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
        m_server.reset();
        std::lock_guard lock(m_listening->mutex);
        m_listening->instance = nullptr;
        return false;
    }
    writeJournalOwnerNote();
    return true;
}
