#include "Core/Account/OmbrixSessionToken.h"

#include "Platform/Logging.h"
#include "Platform/SecretStore.h"

namespace OmbrixSessionToken {

std::optional<QString> read(SecretStore& store)
{
    const SecretStore::Lookup found = store.lookup(service(), account());
    if (found.status == SecretStore::Status::found)
        return found.secret;
    qCWarning(lcAccount).noquote() << QStringLiteral("[OmbrixAuthManager] Session token read failed: ") + SecretStore::describe(found);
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
