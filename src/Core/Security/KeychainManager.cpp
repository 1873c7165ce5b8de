#include "Core/Security/KeychainManager.h"

#include "Platform/SecretStore.h"

KeychainManager& KeychainManager::shared()
{
    static KeychainManager manager(SecretStore::shared());
    return manager;
}

QString KeychainManager::serviceName(const QString& key)
{
    return QStringLiteral("com.kelvane.ombrix.apikeys.") + key;
}

std::optional<QString> KeychainManager::retrieve(const QString& key) const
{
    return m_store.read(serviceName(key), key);
}

bool KeychainManager::store(const QString& key, const QString& secret)
{
    return m_store.write(serviceName(key), key, secret);
}

std::optional<QString> storedSessionToken(SecretStore& store)
{
    return store.read(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token"));
}
