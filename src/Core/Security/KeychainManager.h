#pragma once

#include <QString>

#include <optional>

class SecretStore;

// The API keys the user enters for model providers, one secret-store item per
// key name: service "com.kelvane.ombrix.apikeys." + key name, account the key
// name ("gemini", "openai_compatible"). Secrets are never logged.
class KeychainManager {
public:
    explicit KeychainManager(SecretStore& store) : m_store(store) {}
    static KeychainManager& shared();

    static QString serviceName(const QString& key);

    // The stored secret of the key; none when absent or unreadable.
    std::optional<QString> retrieve(const QString& key) const;
    // Creates or replaces the key's item; false when the store refused it.
    bool store(const QString& key, const QString& secret);

private:
    SecretStore& m_store;
};

// The hosted service's session token item (service "com.kelvane.ombrix.auth",
// account "session_token"); none when absent or unreadable.
std::optional<QString> storedSessionToken(SecretStore& store);
