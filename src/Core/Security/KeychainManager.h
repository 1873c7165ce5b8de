#pragma once

#include "Platform/SecretStore.h"

#include <QMutex>
#include <QString>

#include <optional>

// The API keys the user enters for model providers, one secret-store item per
// key name: service "com.kelvane.ombrix.apikeys." + key name, account the key
// name ("gemini", "openai_compatible"), the secret as its text. The three
// operations block the caller and are serialised: one runs at a time, from
// whatever thread. Nothing is cached. Retrieval prints what it looked up and
// why it found nothing; the secret itself is never printed, only its length.
class KeychainManager {
public:
    explicit KeychainManager(SecretStore& store) : m_store(store) {}
    static KeychainManager& shared();

    static QString servicePrefix() { return QStringLiteral("com.kelvane.ombrix.apikeys"); }
    static QString serviceName(const QString& key);

    // Creates or replaces the key's item; false when the store refused it.
    // An empty text is stored like any other.
    bool store(const QString& value, const QString& key);
    // The stored secret of the key; none when absent or unreadable.
    std::optional<QString> retrieve(const QString& key) const;
    // The same lookup, telling an absent key from one the store could not read.
    SecretStore::Lookup read(const QString& key) const;
    // True when the item was removed or was not there.
    bool remove(const QString& key);

private:
    SecretStore& m_store;
    mutable QMutex m_queue;
};

// The hosted service's session token item (service "com.kelvane.ombrix.auth",
// account "session_token"); none when absent or unreadable.
std::optional<QString> storedSessionToken(SecretStore& store);
