#include "Core/Focus/FlowTimers.h"

#include <QTimer>

#include <cmath>

FlowTimers::Handle QtFlowTimers::schedule(double seconds, std::function<void()> action)
{
    const Handle handle = ++m_next;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, handle, timer, action = std::move(action)] {
        m_timers.remove(handle);
        timer->deleteLater();
        action();
    });
    m_timers.insert(handle, timer);
    timer->start(static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000)));
    return handle;
}

void QtFlowTimers::cancel(Handle handle)
{
    if (QTimer* timer = m_timers.take(handle)) {
        timer->stop();
        timer->deleteLater();
    }
}
