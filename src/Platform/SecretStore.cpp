#include "Platform/SecretStore.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace {

// How a keychain job ended.
struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text; // a read's secret
};

// Every keychain job of the process runs on one thread of its own with a
// running event loop: the Secret Service's answers always come back to the
// thread that asked, whichever thread the caller is on. The thread lives
// until the quit: once it has begun no job starts, and the thread ends
// before main() returns (a job still waiting for its answer is left).
QObject* keychainContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("com.kelvane.ombrix.keychain"));
        auto* object = new QObject;
        object->moveToThread(thread);
        thread->start();
        ApplicationQuit::addWork({QStringLiteral("the keyring thread"), {}, [thread](QDeadlineTimer deadline) {
                                      if (!ApplicationQuit::hasBegun())
                                          return true;
                                      thread->quit();
                                      return thread->wait(deadline);
                                  }});
        return object;
    }();
    return context;
}

// Makes the job on the keychain thread, runs it and waits for its end; a
// job that has not finished within the time-out counts as not finished (it
// may still end later, unseen). Once the application has quit no job starts,
// and a wait still under way ends: a Secret Service showing a prompt nobody
// answers must not hold the way out.
JobOutcome runJob(std::function<QKeychain::Job*()> makeJob, std::chrono::milliseconds timeout)
{
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        JobOutcome outcome;
    };
    if (ApplicationQuit::hasBegun()) {
        qCWarning(lcPlatform) << "[SecretStore] Not asking the Secret Service: the application is quitting";
        return {};
    }
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        keychainContext(),
        [state, makeJob] {
            QKeychain::Job* job = makeJob();
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [state, job] {
                std::lock_guard lock(state->mutex);
                state->outcome.finished = true;
                state->outcome.error = job->error();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job); read && job->error() == QKeychain::NoError)
                    state->outcome.text = read->textData();
                state->ended.notify_all();
            });
            job->start();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!state->outcome.finished && !ApplicationQuit::hasBegun()) {
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        if (!state->ended.wait_until(lock, slice, [&state] { return state->outcome.finished; })
            && std::chrono::steady_clock::now() >= deadline)
            break;
    }
    const JobOutcome outcome = state->outcome;
    if (outcome.finished && outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        qCWarning(lcPlatform).nospace() << "[SecretStore] The Secret Service failed a request (QtKeychain error "
                                        << int(outcome.error) << ")";
    else if (!outcome.finished && ApplicationQuit::hasBegun())
        qCWarning(lcPlatform) << "[SecretStore] Stopped waiting for the Secret Service: the application is quitting";
    else if (!outcome.finished)
        qCWarning(lcPlatform) << "[SecretStore] The Secret Service did not answer in time";
    return outcome;
}

// Whether the session bus has a Secret Service: a program that owns its
// name, or one the bus starts when the name is asked for. Asked on the
// calling thread, only after a read failed. When the bus cannot tell, the
// service counts as there: only a bus that answers "nobody" makes it absent.
bool sessionBusHasSecretService()
{
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const auto ask = [&bus](const QString& method, const QVariantList& arguments) {
        const QString daemon = QStringLiteral("org.freedesktop.DBus");
        QDBusMessage call = QDBusMessage::createMethodCall(daemon, QStringLiteral("/org/freedesktop/DBus"), daemon, method);
        call.setArguments(arguments);
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().constFirst();
    };
    const QVariant owned = ask(QStringLiteral("NameHasOwner"), {name});
    if (!owned.isValid() || owned.toBool())
        return true;
    const QVariant activatable = ask(QStringLiteral("ListActivatableNames"), {});
    return !activatable.isValid() || activatable.toStringList().contains(name);
}

QString itemKey(const QString& service, const QString& account)
{
    return service + QLatin1Char('\n') + account;
}

} // namespace

SecretStore::Lookup SecretStore::lookup(const QString& service, const QString& account)
{
    std::optional<QString> secret = read(service, account);
    return secret ? Lookup{Status::found, std::move(secret), 0} : Lookup{Status::itemNotFound, std::nullopt, 0};
}

QString SecretStore::describe(const Lookup& lookup)
{
    switch (lookup.status) {
    case Status::found: return QStringLiteral("the Secret Service returned the key");
    case Status::itemNotFound: return QStringLiteral("no key stored in the keyring");
    case Status::interactionNotAllowed: return QStringLiteral("the keyring is locked and was not unlocked");
    case Status::authenticationFailed: return QStringLiteral("the keyring refused access");
    case Status::notAvailable: return QStringLiteral("no Secret Service answered on the session bus");
    case Status::noAnswer: return QStringLiteral("the Secret Service did not answer in time");
    case Status::invalidParameters: return QStringLiteral("the Secret Service refused the request");
    case Status::otherError: break;
    }
    return QStringLiteral("the Secret Service failed (QtKeychain error %1)").arg(lookup.errorCode);
}

SecretStore& SecretStore::shared()
{
    // Never destroyed: a job on another thread may still be using it at quit.
    static QtKeychainSecretStore* store = new QtKeychainSecretStore;
    return *store;
}

SecretStore::Lookup QtKeychainSecretStore::lookup(const QString& service, const QString& account)
{
    const JobOutcome outcome = runJob(
        [service, account]() -> QKeychain::Job* {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(account);
            return job;
        },
        m_timeout);
    if (!outcome.finished)
        return {Status::noAnswer, std::nullopt, 0};
    switch (outcome.error) {
    case QKeychain::NoError: return {Status::found, outcome.text, 0};
    case QKeychain::EntryNotFound: return {Status::itemNotFound, std::nullopt, 0};
    case QKeychain::AccessDeniedByUser: return {Status::interactionNotAllowed, std::nullopt, int(outcome.error)};
    case QKeychain::AccessDenied: return {Status::authenticationFailed, std::nullopt, int(outcome.error)};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return {Status::notAvailable, std::nullopt, int(outcome.error)};
    case QKeychain::OtherError:
        // How QtKeychain ends a request nobody on the bus takes; a keyring
        // that is there and failed stays a failure.
        if (!sessionBusHasSecretService()) {
            qCWarning(lcPlatform)
                << "[SecretStore] No Secret Service on the session bus: nothing owns or starts org.freedesktop.secrets";
            return {Status::notAvailable, std::nullopt, int(outcome.error)};
        }
        return {Status::otherError, std::nullopt, int(outcome.error)};
    default: return {Status::otherError, std::nullopt, int(outcome.error)};
    }
}

std::optional<QString> QtKeychainSecretStore::read(const QString& service, const QString& account)
{
    return lookup(service, account).secret;
}

bool QtKeychainSecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    const JobOutcome outcome = runJob(
        [service, account, secret]() -> QKeychain::Job* {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(account);
            job->setTextData(secret);
            return job;
        },
        m_timeout);
    return outcome.finished && outcome.error == QKeychain::NoError;
}

bool QtKeychainSecretStore::remove(const QString& service, const QString& account)
{
    const JobOutcome outcome = runJob(
        [service, account]() -> QKeychain::Job* {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(account);
            return job;
        },
        m_timeout);
    return outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound);
}

SecretStore::Lookup InMemorySecretStore::lookup(const QString& service, const QString& account)
{
    if (!m_available)
        return {Status::notAvailable, std::nullopt, 0};
    return SecretStore::lookup(service, account);
}

void InMemorySecretStore::setAvailable(bool available)
{
    m_available = available;
}

std::optional<QString> InMemorySecretStore::read(const QString& service, const QString& account)
{
    if (!m_available)
        return std::nullopt;
    QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind(itemKey(service, account));
    return it == m_items.constEnd() ? std::nullopt : std::optional(*it);
}

bool InMemorySecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    if (!m_available)
        return false;
    QMutexLocker locker(&m_mutex);
    m_items.insert(itemKey(service, account), secret);
    return true;
}

bool InMemorySecretStore::remove(const QString& service, const QString& account)
{
    if (!m_available)
        return false;
    QMutexLocker locker(&m_mutex);
    m_items.remove(itemKey(service, account));
    return true;
}
