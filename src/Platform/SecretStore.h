#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>
#include <optional>

// The user's secret store: items named by a service and an account holding one
// text secret each. Never falls back to a plain file: when no secret service is
// reachable, reads give nothing and writes fail. Callable from any thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored secret; none when absent or unreadable.
    virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
    // Creates or replaces the item; false when the store refused it.
    virtual bool write(const QString& service, const QString& account, const QString& secret) = 0;
    // True when the item was removed or was not there.
    virtual bool remove(const QString& service, const QString& account) = 0;

    // The process's store over the desktop's Secret Service.
    static SecretStore& shared();
};

// The Secret Service (gnome-keyring, KWallet) through QtKeychain. Each call
// runs its keychain job in a local event loop on the calling thread, so the
// GUI thread keeps serving events while it waits; a job that does not finish
// within the time-out counts as failed.
class QtKeychainSecretStore final : public SecretStore {
public:
    explicit QtKeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(30)) : m_timeout(timeout) {}

    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

// A store that keeps its items in memory only; for tests.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

private:
    QMutex m_mutex;
    QHash<QString, QString> m_items; // service + '\n' + account
};
