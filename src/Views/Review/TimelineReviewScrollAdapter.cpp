#include "Views/Review/TimelineReviewScrollAdapter.h"

TimelineReviewScrollAdapter::TimelineReviewScrollAdapter(Callbacks callbacks, QObject* parent)
    : QObject(parent)
    , m_callbacks(std::move(callbacks))
{
    m_idleEnd.setSingleShot(true);
    m_idleEnd.setInterval(idleEndMs);
    connect(&m_idleEnd, &QTimer::timeout, this, &TimelineReviewScrollAdapter::finishTracking);
}

QPointF TimelineReviewScrollAdapter::delta(QPointF pixelDelta, QPoint angleDelta, bool inverted)
{
    const QPointF raw = pixelDelta.isNull() ? QPointF(angleDelta) / 120.0 * 8.0 : pixelDelta;
    return inverted ? raw : -raw;
}

bool TimelineReviewScrollAdapter::handleWheel(QPointF pixelDelta, QPoint angleDelta, bool inverted,
                                              Qt::ScrollPhase phase, bool inside)
{
    if (!inside || phase == Qt::ScrollMomentum) {
        finishTracking();
        return false;
    }
    const QPointF step = delta(pixelDelta, angleDelta, inverted);
    const bool ends = phase == Qt::ScrollEnd;
    if (!m_callbacks.shouldHandle || !m_callbacks.shouldHandle(step)) {
        if (ends)
            finishTracking();
        return false;
    }
    if (phase == Qt::ScrollBegin || !m_tracking) {
        m_tracking = true;
        if (m_callbacks.began)
            m_callbacks.began();
    }
    if (m_callbacks.changed)
        m_callbacks.changed(step);
    if (ends)
        finishTracking();
    else if (phase == Qt::NoScrollPhase)
        m_idleEnd.start();
    return true;
}

void TimelineReviewScrollAdapter::stop()
{
    m_idleEnd.stop();
    m_tracking = false;
}

void TimelineReviewScrollAdapter::finishTracking()
{
    m_idleEnd.stop();
    if (!m_tracking)
        return;
    m_tracking = false;
    if (m_callbacks.ended)
        m_callbacks.ended();
}
