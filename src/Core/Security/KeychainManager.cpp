#include "Core/Security/KeychainManager.h"

#include "Core/Account/OmbrixSessionToken.h"
#include "Platform/Logging.h"
#include "Platform/SecretStore.h"

#include <QLocale>
#include <QTime>

KeychainManager& KeychainManager::shared()
{
    // Never destroyed: the keychain queue may still be using it at quit.
    static KeychainManager* manager = new KeychainManager(SecretStore::shared());
    return *manager;
}

QString KeychainManager::serviceName(const QString& key)
{
    return servicePrefix() + QLatin1Char('.') + key;
}

bool KeychainManager::store(const QString& value, const QString& key)
{
    QMutexLocker locker(&m_queue);
    return m_store.write(serviceName(key), key, value);
}

std::optional<QString> KeychainManager::retrieve(const QString& key) const
{
    const SecretStore::Lookup found = read(key);
    return found.status == SecretStore::Status::found ? found.secret : std::nullopt;
}

SecretStore::Lookup KeychainManager::read(const QString& key) const
{
    qCInfo(lcKeyring).noquote() << QStringLiteral("[Keyring] Reading the key '") + key + QStringLiteral("' from the Secret Service at ")
                                   + QLocale::system().toString(QTime::currentTime(), QStringLiteral("h:mm:ss AP"));
    QMutexLocker locker(&m_queue);
    qCInfo(lcKeyring).noquote() << QStringLiteral("   Service: ") + serviceName(key);
    qCInfo(lcKeyring).noquote() << QStringLiteral("   Account: ") + key;
    const SecretStore::Lookup found = m_store.lookup(serviceName(key), key);
    if (found.status == SecretStore::Status::found && found.secret) {
        // Its length only: the key itself never reaches a log.
        qCInfo(lcKeyring).noquote() << QStringLiteral("[Keyring] Read the key '") + key + QStringLiteral("': ")
                                       + QString::number(found.secret->size()) + QStringLiteral(" characters");
        return found;
    }
    const QString line = QStringLiteral("[Keyring] No key '") + key + QStringLiteral("': ") + SecretStore::describe(found);
    // No key stored is the usual answer for a provider never set up; only a
    // keyring that could not be read is a warning.
    if (found.status == SecretStore::Status::itemNotFound)
        qCInfo(lcKeyring).noquote() << line;
    else
        qCWarning(lcKeyring).noquote() << line;
    return found;
}

bool KeychainManager::remove(const QString& key)
{
    QMutexLocker locker(&m_queue);
    return m_store.remove(serviceName(key), key);
}

std::optional<QString> storedSessionToken(SecretStore& store)
{
    return OmbrixSessionToken::read(store);
}
