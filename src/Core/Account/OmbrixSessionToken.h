#pragma once

#include <QString>

#include <optional>

class SecretStore;

// The hosted service's session token, one secret-store item of its own
// (service "com.kelvane.ombrix.auth", account "session_token"), apart from
// the API keys. Each call blocks on the store: never call these on the GUI
// thread. The token is never printed; a failed read prints why.
namespace OmbrixSessionToken {

inline QString service() { return QStringLiteral("com.kelvane.ombrix.auth"); }
inline QString account() { return QStringLiteral("session_token"); }

// The stored token as stored (not trimmed); none when absent or unreadable.
std::optional<QString> read(SecretStore& store);
// Replaces the item: the old one is removed, the new one written; false
// when the store refused the write.
bool store(SecretStore& store, const QString& token);
// Removes the item; whether that worked is not reported.
void remove(SecretStore& store);

} // namespace OmbrixSessionToken
