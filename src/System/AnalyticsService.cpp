#include "System/AnalyticsService.h"

#include "Core/Notifications/AppNotifications.h"
#include "Platform/Clock.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"
#include "System/CrashReporterHelper.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimeZone>

#include <cmath>

namespace {
const QString kOptInKey = QStringLiteral("analyticsOptIn");
}

AnalyticsService& AnalyticsService::shared()
{
    static AnalyticsService* service = new AnalyticsService(SettingsStore::standard());
    return *service;
}

AnalyticsService::AnalyticsService(SettingsStore& settings) : AnalyticsService(settings, Clock::system()) {}

AnalyticsService::AnalyticsService(SettingsStore& settings, const Clock& clock) : m_settings(settings), m_clock(clock) {}

bool AnalyticsService::isOptedIn() const
{
    return m_settings.boolValue(kOptInKey, true);
}

void AnalyticsService::setOptIn(bool enabled)
{
    m_settings.setBool(kOptInKey, enabled);
    CrashReporterHelper::setEnabled(enabled);
    AppNotifications::shared().post(AppNotifications::analyticsPreferenceChangedName(), {{QStringLiteral("enabled"), enabled}});
}

void AnalyticsService::start(const QString& apiKey, const QString& host)
{
    if (apiKey.isEmpty())
        return;
    QVariantMap properties;
    if (isOptedIn()) {
        const QLocale locale = QLocale::system();
        properties = sanitize({
            {QStringLiteral("app_version"), QCoreApplication::applicationVersion()},
            {QStringLiteral("os_version"), QSysInfo::prettyProductName()},
            {QStringLiteral("locale"), locale.name()},
            {QStringLiteral("preferred_language"), locale.uiLanguages().value(0, QStringLiteral("und"))},
            {QStringLiteral("time_zone"), QString::fromUtf8(QTimeZone::systemTimeZoneId())},
        });
    }
    {
        QMutexLocker lock(&m_mutex);
        m_configured = true;
        m_superProperties = properties;
    }
    qCInfo(lcTelemetry).noquote() << "[Analytics] Client configured for"
                                  << (host.isEmpty() ? QStringLiteral("the default host") : host)
                                  << (isOptedIn() ? "(opted in)" : "(opted out)");
}

bool AnalyticsService::isConfigured() const
{
    QMutexLocker lock(&m_mutex);
    return m_configured;
}

QVariantMap AnalyticsService::superProperties() const
{
    QMutexLocker lock(&m_mutex);
    return m_superProperties;
}

void AnalyticsService::setSink(std::shared_ptr<AnalyticsSink> sink)
{
    QMutexLocker lock(&m_mutex);
    m_sink = std::move(sink);
}

std::shared_ptr<AnalyticsSink> AnalyticsService::sinkIfOptedIn() const
{
    if (!isOptedIn())
        return nullptr;
    QMutexLocker lock(&m_mutex);
    return m_sink;
}

void AnalyticsService::capture(const QString& event, const QVariantMap& properties)
{
    const auto sink = sinkIfOptedIn();
    if (!sink)
        return;
    QVariantMap sent = superProperties();
    sent.insert(sanitize(properties));
    sink->capture(event, sent);
}

void AnalyticsService::setPersonProperties(const QVariantMap& properties)
{
    if (const auto sink = sinkIfOptedIn())
        sink->setPersonProperties(sanitize(properties));
}

void AnalyticsService::flush()
{
    if (const auto sink = sinkIfOptedIn())
        sink->flush();
}

void AnalyticsService::throttled(const QString& key, double minIntervalSeconds, const std::function<void()>& action)
{
    const double now = m_clock.absoluteTime();
    QMutexLocker lock(&m_throttleLock);
    if (const auto last = m_throttles.constFind(key); last != m_throttles.cend() && now - *last < minIntervalSeconds)
        return;
    m_throttles.insert(key, now);
    action();
}

void AnalyticsService::withSampling(double probability, const std::function<void()>& action)
{
    if (QRandomGenerator::global()->generateDouble() < probability)
        action();
}

QVariantMap AnalyticsService::sanitize(const QVariantMap& properties)
{
    QVariantMap out;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.key().isEmpty())
            continue;
        switch (it.value().typeId()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
            out.insert(it.key(), it.value());
            break;
        default:
            break;
        }
    }
    return out;
}

QString AnalyticsService::cpuPercentBucket(double percent)
{
    if (!std::isfinite(percent) || percent < 5)
        return QStringLiteral("0-5%");
    if (percent < 20)
        return QStringLiteral("5-20%");
    if (percent < 50)
        return QStringLiteral("20-50%");
    if (percent < 100)
        return QStringLiteral("50-100%");
    if (percent < 150)
        return QStringLiteral("100-150%");
    if (percent < 200)
        return QStringLiteral("150-200%");
    return QStringLiteral(">200%");
}
