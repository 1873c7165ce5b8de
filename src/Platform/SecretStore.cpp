#include "Platform/SecretStore.h"

#include "Platform/Logging.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

// Runs a configured job to its end in a local event loop; false on an error or
// a time-out. The job is deleted afterwards.
bool runJob(QKeychain::Job* job, std::chrono::milliseconds timeout)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    const bool ok = finished && job->error() == QKeychain::NoError;
    if (finished && job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcPlatform) << "[SecretStore] Keychain job failed with error" << int(job->error());
    else if (!finished)
        qCWarning(lcPlatform) << "[SecretStore] Keychain job timed out";
    if (finished) {
        delete job;
    } else {
        // A timed-out job may still finish: cut it off from the caller's state
        // and let it delete itself then.
        QObject::disconnect(job, &QKeychain::Job::finished, nullptr, nullptr);
        job->setAutoDelete(true);
    }
    return ok;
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

SecretStore& SecretStore::shared()
{
    static QtKeychainSecretStore store;
    return store;
}

SecretStore::Lookup QtKeychainSecretStore::lookup(const QString& service, const QString& account)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    std::optional<QString> secret;
    std::optional<QKeychain::Error> error;
    QObject::connect(job, &QKeychain::Job::finished, job, [&secret, &error, job] {
        error = job->error();
        if (job->error() == QKeychain::NoError)
            secret = job->textData();
    });
    if (runJob(job, m_timeout) && secret)
        return {Status::found, secret, 0};
    if (!error) // no answer within the time-out
        return {Status::notAvailable, std::nullopt, 0};
    switch (*error) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound: return {Status::itemNotFound, std::nullopt, 0};
    case QKeychain::AccessDeniedByUser: return {Status::interactionNotAllowed, std::nullopt, int(*error)};
    case QKeychain::AccessDenied: return {Status::authenticationFailed, std::nullopt, int(*error)};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return {Status::notAvailable, std::nullopt, int(*error)};
    default: return {Status::otherError, std::nullopt, int(*error)};
    }
}

std::optional<QString> QtKeychainSecretStore::read(const QString& service, const QString& account)
{
    return lookup(service, account).secret;
}

bool QtKeychainSecretStore::write(const QString& service, const QString& account, const QString& secret)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    return runJob(job, m_timeout);
}

bool QtKeychainSecretStore::remove(const QString& service, const QString& account)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    QKeychain::Error error = QKeychain::NoError;
    QObject::connect(job, &QKeychain::Job::finished, job, [&error, job] { error = job->error(); });
    return runJob(job, m_timeout) || error == QKeychain::EntryNotFound;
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
    ++m_writes;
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
