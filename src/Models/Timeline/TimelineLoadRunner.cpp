#include "Models/Timeline/TimelineLoadRunner.h"


TimelineLoadRunner::TimelineLoadRunner(QObject* parent) : QObject(parent)
{
    // Two workers: a cancelled load that is still reading does not hold up the next.
    m_pool.setMaxThreadCount(2);
    m_pool.setObjectName(QStringLiteral("TimelineLoads"));
}

TimelineLoadRunner::~TimelineLoadRunner()
{
    if (m_token)
        m_token->cancel();
    m_pool.waitForDone();
}

quint64 TimelineLoadRunner::start(Work work)
{
    if (m_token)
        m_token->cancel();
    auto token = std::make_shared<CancellationToken>();
    m_token = token;
    const quint64 generation = ++m_generation;
    ++m_inFlight;
    // The destructor waits for the workers, so `this` outlives every job; a
    // result queued to a runner that is gone meanwhile is discarded with it.
    m_pool.start([this, work = std::move(work), token, generation] {
        std::function<void()> apply = token->isCancelled() ? std::function<void()>() : work(*token);
        QMetaObject::invokeMethod(
            this,
            [this, apply = std::move(apply), token, generation] {
                --m_inFlight;
                if (generation != m_generation || token->isCancelled() || !apply) {
                    emit dropped(generation);
                    return;
                }
                apply();
                emit applied(generation);
            },
            Qt::QueuedConnection);
    });
    return generation;
}

void TimelineLoadRunner::cancel()
{
    if (m_token)
        m_token->cancel();
    m_token.reset();
    ++m_generation;
}

void TimelineLoadRunner::waitForWorkers()
{
    m_pool.waitForDone();
}
