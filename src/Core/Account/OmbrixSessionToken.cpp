#include "Core/Account/OmbrixSessionToken.h"

#include "Core/Security/KeychainManager.h"
#include "Platform/Console.h"
#include "Platform/SecretStore.h"

namespace OmbrixSessionToken {

std::optional<QString> read(SecretStore& store)
{
    const SecretStore::Lookup found = store.lookup(service(), account());
    if (found.status == SecretStore::Status::found)
        return found.secret;
    QString reason;
    switch (found.status) {
    case SecretStore::Status::interactionNotAllowed: reason = QStringLiteral("interaction not allowed"); break;
    case SecretStore::Status::itemNotFound: reason = QStringLiteral("item not found"); break;
    case SecretStore::Status::authenticationFailed: reason = QStringLiteral("authentication failed"); break;
    case SecretStore::Status::notAvailable: reason = QStringLiteral("Secret Service not available"); break;
    case SecretStore::Status::invalidParameters: reason = QStringLiteral("invalid secret query"); break;
    default: reason = QStringLiteral("unexpected secret store status"); break;
    }
    Console::print(QStringLiteral("❌ [OmbrixAuthManager] Session token read failed: ") + reason + QStringLiteral(" (status=")
                   + QString::number(KeychainManager::statusNumber(found)) + QStringLiteral(")"));
    return std::nullopt;
}

bool store(SecretStore& store, const QString& token)
{
    store.remove(service(), account());
    return store.write(service(), account(), token);
}

void remove(SecretStore& store)
{
    store.remove(service(), account());
}

} // namespace OmbrixSessionToken
