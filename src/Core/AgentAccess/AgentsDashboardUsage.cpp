#include "Core/AgentAccess/AgentsDashboardUsage.h"

#include <cmath>

QString AgentsDashboardUsage::reasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::TabClosed: return QStringLiteral("tab_closed");
    case EndReason::Background: return QStringLiteral("background");
    case EndReason::Unavailable: return QStringLiteral("unavailable");
    case EndReason::AppExit: return QStringLiteral("app_exit");
    }
    return {};
}

AgentsDashboardUsage::AgentsDashboardUsage(Now now, Enabled enabled, Capture capture)
    : m_now(std::move(now)), m_enabled(std::move(enabled)), m_capture(std::move(capture))
{
}

double AgentsDashboardUsage::roundedDuration(double seconds)
{
    return std::round(std::max(0.0, seconds) * 10.0) / 10.0; // std::round takes halves away from zero
}

void AgentsDashboardUsage::appear(bool foreground)
{
    if (m_selected)
        return;
    m_selected = true;
    m_foreground = foreground;
    if (m_enabled())
        m_capture(QStringLiteral("tracemill_opened"), {{QStringLiteral("already_loaded"), m_ready}});
    beginIfNeeded();
}

void AgentsDashboardUsage::disappear()
{
    end(EndReason::TabClosed);
    m_selected = false;
}

void AgentsDashboardUsage::setForeground(bool foreground)
{
    if (!foreground)
        end(EndReason::Background);
    m_foreground = foreground;
    beginIfNeeded();
}

void AgentsDashboardUsage::setReady(bool ready)
{
    if (!ready)
        end(EndReason::Unavailable);
    m_ready = ready;
    beginIfNeeded();
}

void AgentsDashboardUsage::consentChanged()
{
    m_startedAt.reset(); // a session that ran under the old choice is dropped unreported
    beginIfNeeded();
}

void AgentsDashboardUsage::terminate()
{
    end(EndReason::AppExit);
}

void AgentsDashboardUsage::beginIfNeeded()
{
    if (m_selected && m_foreground && m_ready && !m_startedAt && m_enabled())
        m_startedAt = m_now();
}

void AgentsDashboardUsage::end(EndReason reason)
{
    if (!m_startedAt)
        return;
    const double start = *m_startedAt;
    m_startedAt.reset();
    if (!m_enabled())
        return;
    m_capture(QStringLiteral("tracemill_session_ended"),
              {{QStringLiteral("duration_seconds"), roundedDuration(m_now() - start)},
               {QStringLiteral("reason"), reasonText(reason)}});
}
