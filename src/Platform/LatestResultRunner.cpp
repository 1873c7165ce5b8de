#include "Platform/LatestResultRunner.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <condition_variable>
#include <mutex>

// What the workers share with the runner. `owner` is set and cleared on the
// GUI thread only, and read there only (by the queued result), so a
// runner that is gone is never reached.
struct LatestResultRunner::Shared {
    LatestResultRunner* owner = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
};

LatestResultRunner::LatestResultRunner(QObject* parent, QThreadPool* pool)
    : QObject(parent), m_pool(pool ? pool : QThreadPool::globalInstance()), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
}

LatestResultRunner::~LatestResultRunner()
{
    if (m_token)
        m_token->cancel();
    m_shared->owner = nullptr;
}

quint64 LatestResultRunner::start(Work work)
{
    if (m_token)
        m_token->cancel();
    auto token = std::make_shared<CancellationToken>();
    m_token = token;
    const quint64 generation = ++m_generation;
    ++m_inFlight;
    {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->running;
    }
    // The result is queued to the application object, which outlives every
    // runner, and looks its runner up there, on the GUI thread.
    QObject* const home = QCoreApplication::instance();
    m_pool->start([shared = m_shared, home, work = std::move(work), token, generation] {
        std::function<void()> apply = token->isCancelled() ? std::function<void()>() : work(*token);
        QMetaObject::invokeMethod(
            home,
            [shared, apply = std::move(apply), token, generation] {
                if (LatestResultRunner* owner = shared->owner)
                    owner->finish(generation, *token, apply);
            },
            Qt::QueuedConnection);
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    });
    return generation;
}

void LatestResultRunner::finish(quint64 generation, const CancellationToken& token, const std::function<void()>& apply)
{
    --m_inFlight;
    if (generation != m_generation || token.isCancelled() || !apply) {
        emit dropped(generation);
        return;
    }
    apply();
    emit applied(generation);
}

void LatestResultRunner::cancel()
{
    if (m_token)
        m_token->cancel();
    m_token.reset();
    ++m_generation;
}

void LatestResultRunner::waitForWorkers()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->idle.wait(lock, [this] { return m_shared->running == 0; });
}
