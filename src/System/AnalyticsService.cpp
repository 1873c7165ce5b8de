#include "System/AnalyticsService.h"

#include "Platform/SettingsStore.h"

#include <QMutex>
#include <QRandomGenerator>

namespace {
QMutex g_sinkMutex;
}

AnalyticsService& AnalyticsService::shared()
{
    static AnalyticsService* service = new AnalyticsService(SettingsStore::standard());
    return *service;
}

AnalyticsService::AnalyticsService(SettingsStore& settings) : m_settings(settings) {}

bool AnalyticsService::isOptedIn() const
{
    return m_settings.boolValue(QStringLiteral("analyticsOptIn"), true);
}

void AnalyticsService::setSink(std::shared_ptr<AnalyticsSink> sink)
{
    QMutexLocker lock(&g_sinkMutex);
    m_sink = std::move(sink);
}

void AnalyticsService::capture(const QString& event, const QVariantMap& properties)
{
    if (!isOptedIn())
        return;
    std::shared_ptr<AnalyticsSink> sink;
    {
        QMutexLocker lock(&g_sinkMutex);
        sink = m_sink;
    }
    if (sink)
        sink->capture(event, sanitize(properties));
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
