#include "Core/AI/TimelineCardGenerationGate.h"

#include <future>
#include <memory>

void TimelineCardGenerationGate::acquire(std::function<void()> resume)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_isHeld) {
            m_waiters.push_back(std::move(resume));
            return;
        }
        m_isHeld = true;
    }
    resume();
}

void TimelineCardGenerationGate::acquireAndWait()
{
    auto held = std::make_shared<std::promise<void>>();
    std::future<void> turn = held->get_future();
    acquire([held] { held->set_value(); });
    turn.wait();
}

void TimelineCardGenerationGate::release()
{
    std::function<void()> next;
    {
        QMutexLocker locker(&m_lock);
        if (m_waiters.empty()) {
            m_isHeld = false;
        } else {
            next = std::move(m_waiters.front());
            m_waiters.pop_front();
        }
    }
    if (next)
        next();
}

bool TimelineCardGenerationGate::isHeld() const
{
    QMutexLocker locker(&m_lock);
    return m_isHeld;
}
