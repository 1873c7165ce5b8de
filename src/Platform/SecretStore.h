#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

// The user's secret store: items named by a service and an account holding one
// text secret each. Never falls back to a plain file: when no secret service is
// reachable, reads give nothing and writes fail. Callable from any thread.
class SecretStore {
public:
    // How a read ended.
    // notAvailable: no Secret Service on the session bus at all (nothing owns
    // its name or starts it), so nothing can be stored or read; noAnswer: the
    // request went out and no answer came back in time.
    enum class Status {
        found,
        itemNotFound,
        interactionNotAllowed,
        authenticationFailed,
        notAvailable,
        noAnswer,
        invalidParameters,
        otherError
    };
    struct Lookup {
        Status status = Status::itemNotFound;
        std::optional<QString> secret; // set only when found
        int errorCode = 0;             // the backend's own code, for otherError
    };

    virtual ~SecretStore() = default;

    // How a lookup ended, in this system's words for a log line: "no key
    // stored in the keyring", "the keyring is locked" … A secret is never part
    // of it.
    static QString describe(const Lookup& lookup);

    // The stored secret with the reason when there is none. By default a
    // missing secret counts as not found.
    virtual Lookup lookup(const QString& service, const QString& account);

    // The stored secret; none when absent or unreadable.
    virtual std::optional<QString> read(const QString& service, const QString& account) = 0;
    // Creates or replaces the item; false when the store refused it.
    virtual bool write(const QString& service, const QString& account, const QString& secret) = 0;
    // True when the item was removed or was not there.
    virtual bool remove(const QString& service, const QString& account) = 0;

    // The process's store over the desktop's Secret Service.
    static SecretStore& shared();
};

// The Secret Service (gnome-keyring, KWallet) through QtKeychain. Every job
// runs on one keychain thread of the process (the Secret Service library
// answers on the thread that asked, so mixing threads loses answers); the
// caller blocks until the job ends. A job that does not finish within the
// time-out counts as failed: a read as "no answer". A read that fails for
// another reason asks the session bus whether a Secret Service is there at
// all; when none is, the read is "not available".
class QtKeychainSecretStore final : public SecretStore {
public:
    explicit QtKeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(30)) : m_timeout(timeout) {}

    Lookup lookup(const QString& service, const QString& account) override;
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

// A store that keeps its items in memory only; for tests. Made unavailable
// it behaves as when no Secret Service answers: reads give nothing (not
// available), writes and removals fail, and the items stay as they were.
class InMemorySecretStore final : public SecretStore {
public:
    Lookup lookup(const QString& service, const QString& account) override;
    std::optional<QString> read(const QString& service, const QString& account) override;
    bool write(const QString& service, const QString& account, const QString& secret) override;
    bool remove(const QString& service, const QString& account) override;

    void setAvailable(bool available);

private:
    std::atomic<bool> m_available{true};
    QMutex m_mutex;
    QHash<QString, QString> m_items; // service + '\n' + account
};
