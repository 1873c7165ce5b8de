#pragma once

#include "Core/Security/KeychainQueue.h"
#include "Platform/SecretStore.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

// A secret store in front of another one that behaves as a Secret Service
// that does not answer while it is closed: a call waits until the gate opens.
// It counts the calls made on the GUI thread; those never wait (a test that
// finds one fails on the count instead of hanging).
class GatedSecretStore final : public SecretStore {
public:
    explicit GatedSecretStore(SecretStore& inner) : m_inner(inner) {}
    ~GatedSecretStore() override { open(); }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = false;
        }
        m_opened.notify_all();
    }
    int callsOnTheGuiThread() const { return m_guiCalls.load(); }
    int callsWaiting() const { return m_waiting.load(); }

    Lookup lookup(const QString& service, const QString& account) override
    {
        pass();
        return m_inner.lookup(service, account);
    }
    std::optional<QString> read(const QString& service, const QString& account) override
    {
        pass();
        return m_inner.read(service, account);
    }
    bool write(const QString& service, const QString& account, const QString& secret) override
    {
        pass();
        return m_inner.write(service, account, secret);
    }
    bool remove(const QString& service, const QString& account) override
    {
        pass();
        return m_inner.remove(service, account);
    }

private:
    void pass()
    {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++m_guiCalls;
            return;
        }
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_opened.wait(lock, [this] { return !m_closed; });
        --m_waiting;
    }

    SecretStore& m_inner;
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    std::atomic<int> m_guiCalls{0};
    std::atomic<int> m_waiting{0};
};

// Lets every keychain job queued so far run and applies the answers they
// posted to the GUI thread.
inline void settleKeychainQueue()
{
    for (int round = 0; round < 3; ++round) {
        KeychainQueue::waitUntilIdle();
        QCoreApplication::sendPostedEvents();
    }
}
