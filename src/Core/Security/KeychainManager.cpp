#include "Core/Security/KeychainManager.h"

#include "Core/Account/OmbrixSessionToken.h"
#include "Platform/Console.h"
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

int KeychainManager::statusNumber(const SecretStore::Lookup& lookup)
{
    switch (lookup.status) {
    case SecretStore::Status::found: return 0;
    case SecretStore::Status::itemNotFound: return -25300;
    case SecretStore::Status::interactionNotAllowed: return -25308;
    case SecretStore::Status::authenticationFailed: return -25293;
    case SecretStore::Status::notAvailable: return -25291;
    case SecretStore::Status::invalidParameters: return -50;
    case SecretStore::Status::otherError: return lookup.errorCode;
    }
    return lookup.errorCode;
}

bool KeychainManager::store(const QString& value, const QString& key)
{
    QMutexLocker locker(&m_queue);
    return m_store.write(serviceName(key), key, value);
}

std::optional<QString> KeychainManager::retrieve(const QString& key) const
{
    Console::print(QString());
    Console::print(QStringLiteral("🔐 [KeychainManager] Retrieving key for '") + key + QStringLiteral("' at ")
                   + QLocale::system().toString(QTime::currentTime(), QStringLiteral("h:mm:ss AP")));
    QMutexLocker locker(&m_queue);
    Console::print(QStringLiteral("   Service: ") + serviceName(key));
    Console::print(QStringLiteral("   Account: ") + key);
    const SecretStore::Lookup found = m_store.lookup(serviceName(key), key);
    if (found.status == SecretStore::Status::found && found.secret) {
        Console::print(QStringLiteral("✅ [KeychainManager] SecItemCopyMatching succeeded"));
        Console::print(QStringLiteral("   Retrieved data: ") + QString::number(found.secret->toUtf8().size())
                       + QStringLiteral(" bytes"));
        Console::print(QStringLiteral("✅ [KeychainManager] Successfully retrieved key"));
        Console::print(QStringLiteral("   Key length: ") + QString::number(found.secret->size()) + QStringLiteral(" characters"));
        return found.secret;
    }
    switch (found.status) {
    case SecretStore::Status::interactionNotAllowed:
        Console::print(QStringLiteral("❌ [KeychainManager] Interaction not allowed (errSecInteractionNotAllowed)"));
        Console::print(QStringLiteral("   This usually means the keychain is locked or inaccessible"));
        break;
    case SecretStore::Status::itemNotFound:
        Console::print(QStringLiteral("❌ [KeychainManager] Item not found in keychain (errSecItemNotFound)"));
        break;
    case SecretStore::Status::authenticationFailed:
        Console::print(QStringLiteral("❌ [KeychainManager] Authentication failed (errSecAuthFailed)"));
        break;
    case SecretStore::Status::notAvailable:
        Console::print(QStringLiteral("❌ [KeychainManager] Keychain services not available (errSecNotAvailable)"));
        break;
    case SecretStore::Status::invalidParameters:
        Console::print(QStringLiteral("❌ [KeychainManager] Invalid parameters (errSecParam)"));
        break;
    case SecretStore::Status::found:
    case SecretStore::Status::otherError:
        Console::print(QStringLiteral("❌ [KeychainManager] Unknown error code: ")
                       + QString::number(statusNumber(found)));
        break;
    }
    Console::print(QStringLiteral("   Failed with status: ") + QString::number(statusNumber(found)));
    return std::nullopt;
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
