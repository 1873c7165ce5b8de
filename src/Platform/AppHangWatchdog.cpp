#include "Platform/AppHangWatchdog.h"

#include <QMetaObject>

#include <condition_variable>
#include <mutex>

struct AppHangWatchdog::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    quint64 asked = 0;    // the last question put to the watched thread
    quint64 answered = 0; // the last one it answered
};

AppHangWatchdog::AppHangWatchdog(QObject* watched, std::chrono::milliseconds timeout, std::function<void()> onHang)
    : m_shared(std::make_shared<Shared>())
{
    if (!watched || timeout.count() <= 0)
        return;
    const QPointer<QObject> target(watched);
    m_thread = std::thread([shared = m_shared, target, timeout, onHang = std::move(onHang)] {
        // Between questions a fifth of the time-out passes, at most a second.
        const auto pause = std::min<std::chrono::milliseconds>(timeout / 5, std::chrono::seconds(1));
        std::unique_lock lock(shared->mutex);
        while (!shared->stopping) {
            const quint64 question = ++shared->asked;
            lock.unlock();
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target.data(),
                [shared, question] {
                    std::lock_guard answerLock(shared->mutex);
                    shared->answered = std::max(shared->answered, question);
                    shared->changed.notify_all();
                },
                Qt::QueuedConnection);
            lock.lock();
            const auto isAnswered = [&] { return shared->stopping || shared->answered >= question; };
            if (!shared->changed.wait_for(lock, timeout, isAnswered)) {
                lock.unlock();
                if (onHang)
                    onHang();
                lock.lock();
                // One report per hang: wait for the thread to answer again.
                shared->changed.wait(lock, isAnswered);
            }
            shared->changed.wait_for(lock, pause, [&] { return shared->stopping; });
        }
    });
}

AppHangWatchdog::~AppHangWatchdog()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}
