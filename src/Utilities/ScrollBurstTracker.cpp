#include "Utilities/ScrollBurstTracker.h"

#include <cmath>

ScrollBurstTracker::ScrollBurstTracker(QObject* parent) : QObject(parent)
{
    m_ready.setSingleShot(true);
    m_burstEnd.setSingleShot(true);
    setTimings(1000, 600);
    connect(&m_ready, &QTimer::timeout, this, [this] { m_isReady = true; });
    connect(&m_burstEnd, &QTimer::timeout, this, [this] { m_scrolling = false; });
    reset();
}

void ScrollBurstTracker::setPanelName(const QString& name)
{
    if (name == m_panelName)
        return;
    m_panelName = name;
    emit panelNameChanged();
}

void ScrollBurstTracker::setTimings(int readyDelayMs, int burstEndMs)
{
    m_ready.setInterval(readyDelayMs);
    m_burstEnd.setInterval(burstEndMs);
}

void ScrollBurstTracker::reset()
{
    m_isReady = false;
    m_hasOffset = false;
    m_ready.start();
}

void ScrollBurstTracker::offsetChanged(double offset)
{
    const bool report = m_isReady && m_hasOffset && std::abs(offset - m_lastOffset) > 0.5;
    const double delta = offset - m_lastOffset;
    m_lastOffset = offset;
    m_hasOffset = true;
    if (!report)
        return;
    if (!m_scrolling) {
        m_scrolling = true;
        emit scrollStarted(delta > 0 ? QStringLiteral("down") : QStringLiteral("up"));
    }
    m_burstEnd.start();
}
