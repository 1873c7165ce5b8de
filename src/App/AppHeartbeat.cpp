#include "App/AppHeartbeat.h"

#include "System/AppState.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/ProcessCPUMonitor.h"
#include "Utilities/OmbrixAppearance.h"

#include <QGuiApplication>

#include <cmath>
#include <utility>

AppHeartbeat::AppHeartbeat(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_heartbeatTimer.setInterval(std::chrono::seconds(heartbeatIntervalSeconds));
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &AppHeartbeat::sendHeartbeat);
}

void AppHeartbeat::startHeartbeat()
{
    sendHeartbeat();
    m_heartbeatTimer.start();
}

void AppHeartbeat::stopHeartbeat()
{
    m_heartbeatTimer.stop();
}

void AppHeartbeat::sendHeartbeat()
{
    drainIfConfigured();
    m_deps.analytics.capture(QStringLiteral("app_heartbeat"), heartbeatProperties());
}

QVariantMap AppHeartbeat::heartbeatProperties()
{
    QVariantMap properties;
    const OmbrixAppearance appearance = currentOmbrixAppearance(m_deps.settings);
    properties.insert(QStringLiteral("appearance"), ombrixAppearanceText(appearance));

    const bool dark =
        effectiveAppearanceIsDark(m_deps.settings, m_deps.systemPrefersDark && m_deps.systemPrefersDark());
    properties.insert(QStringLiteral("effective_appearance"), dark ? QStringLiteral("dark") : QStringLiteral("light"));

    if (m_deps.launchDate) {
        const double seconds = now() - double(m_deps.launchDate->toMSecsSinceEpoch()) / 1000.0;
        properties.insert(QStringLiteral("session_hours"), roundedToTenth(seconds / 3600.0));
    }

    if (const auto cpu = m_deps.cpuMonitor.heartbeatSnapshotAndReset()) {
        properties.insert(QStringLiteral("cpu_current_pct_bucket"), AnalyticsService::cpuPercentBucket(cpu->currentPercent));
        properties.insert(QStringLiteral("cpu_avg_pct_bucket"), AnalyticsService::cpuPercentBucket(cpu->averagePercent));
        properties.insert(QStringLiteral("cpu_peak_pct_bucket"), AnalyticsService::cpuPercentBucket(cpu->peakPercent));
        properties.insert(QStringLiteral("cpu_sample_count"), cpu->sampleCount);
        properties.insert(QStringLiteral("cpu_sampler_interval_s"), int(cpu->samplerIntervalSeconds));
    }

    if (const auto tab = m_deps.appState.currentTabName()) {
        properties.insert(QStringLiteral("current_tab"), *tab);
        const auto mode = m_deps.appState.currentTimelineMode();
        if (*tab == QLatin1String("timeline") && mode)
            properties.insert(QStringLiteral("timeline_mode"), *mode);
    }
    return properties;
}

void AppHeartbeat::setupForegroundTracking()
{
    m_foregroundStartTime = now();
    m_applicationState = Qt::ApplicationActive;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppHeartbeat::applicationStateChanged,
                Qt::UniqueConnection);
}

void AppHeartbeat::applicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = std::exchange(m_applicationState, state);
    if (state == Qt::ApplicationActive)
        applicationDidBecomeActive();
    else if (previous == Qt::ApplicationActive)
        applicationDidResignActive();
}

void AppHeartbeat::applicationDidBecomeActive()
{
    m_foregroundStartTime = now();
    drainIfConfigured();
}

void AppHeartbeat::applicationDidResignActive()
{
    const auto start = std::exchange(m_foregroundStartTime, std::nullopt);
    if (!start)
        return;
    m_deps.analytics.capture(QStringLiteral("app_foreground_session"),
                             {{QStringLiteral("duration_seconds"), roundedToTenth(now() - *start)}});
}

double AppHeartbeat::roundedToTenth(double value)
{
    return std::round(value * 10.0) / 10.0;
}

double AppHeartbeat::now() const
{
    return m_deps.clock.absoluteTime();
}

void AppHeartbeat::drainIfConfigured()
{
    if (m_deps.analyticsConfigured && m_deps.analyticsConfigured() && m_deps.drainAgentUsageQueue)
        m_deps.drainAgentUsageQueue();
}
