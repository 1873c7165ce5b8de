#include "Core/Account/OmbrixSessionToken.h"

#include "Platform/Logging.h"
#include "Platform/SecretStore.h"

namespace OmbrixSessionToken {

std::optional<QString> read(SecretStore& store)
{
    const SecretStore::Lookup found = store.lookup(service(), account());
    if (found.status == SecretStore::Status::found)
        return found.secret;
    const QString line = QStringLiteral("[OmbrixAuthManager] Session token read failed: ") + SecretStore::describe(found);
    // Signed out is no failure; a keyring that could not be read is.
    if (found.status == SecretStore::Status::itemNotFound)
        qCInfo(lcAccount).noquote() << line;
    else
        qCWarning(lcAccount).noquote() << line;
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
