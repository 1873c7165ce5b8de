#include "helpers/RecordingAnalyticsClient.h"

void RecordingAnalyticsClient::setup(const AnalyticsClientConfiguration& configuration)
{
    QMutexLocker lock(&m_mutex);
    m_configuration = configuration;
    m_calls.append(QStringLiteral("setup"));
}

QString RecordingAnalyticsClient::distinctId() const
{
    QMutexLocker lock(&m_mutex);
    return m_distinctId;
}

void RecordingAnalyticsClient::identify(const QString& distinctId)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("identify:") + distinctId);
}

void RecordingAnalyticsClient::registerSuperProperties(const QVariantMap& properties)
{
    QMutexLocker lock(&m_mutex);
    m_superProperties.insert(properties);
    m_calls.append(QStringLiteral("super"));
}

void RecordingAnalyticsClient::capture(const QString& event, const QVariantMap& properties)
{
    QMutexLocker lock(&m_mutex);
    m_events.append({event, properties});
    m_calls.append(QStringLiteral("capture:") + event);
}

void RecordingAnalyticsClient::alias(const QString& alias)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("alias:") + alias);
}

void RecordingAnalyticsClient::flush()
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("flush"));
}

void RecordingAnalyticsClient::captureAndConfirm(const QString& event, const QVariantMap& properties,
                                                 std::function<void(AnalyticsDelivery)> done)
{
    capture(event, properties);
    AnalyticsDelivery outcome;
    {
        QMutexLocker lock(&m_mutex);
        outcome = m_deliveryOutcome;
    }
    done(outcome);
}

void RecordingAnalyticsClient::setDeliveryOutcome(AnalyticsDelivery outcome)
{
    QMutexLocker lock(&m_mutex);
    m_deliveryOutcome = outcome;
}

void RecordingAnalyticsClient::optIn()
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("optIn"));
}

void RecordingAnalyticsClient::optOut()
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(QStringLiteral("optOut"));
}

void RecordingAnalyticsClient::setDistinctId(const QString& id)
{
    QMutexLocker lock(&m_mutex);
    m_distinctId = id;
}

QList<RecordingAnalyticsClient::Event> RecordingAnalyticsClient::events() const
{
    QMutexLocker lock(&m_mutex);
    return m_events;
}

QList<RecordingAnalyticsClient::Event> RecordingAnalyticsClient::named(const QString& name) const
{
    QList<Event> found;
    for (const Event& event : events())
        if (event.name == name)
            found.append(event);
    return found;
}

QList<QVariantMap> RecordingAnalyticsClient::propertiesOf(const QString& name) const
{
    QList<QVariantMap> found;
    for (const Event& event : named(name))
        found.append(event.properties);
    return found;
}

QStringList RecordingAnalyticsClient::eventNames() const
{
    QStringList names;
    for (const Event& event : events())
        names.append(event.name);
    return names;
}

QStringList RecordingAnalyticsClient::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QVariantMap RecordingAnalyticsClient::superProperties() const
{
    QMutexLocker lock(&m_mutex);
    return m_superProperties;
}

std::optional<AnalyticsClientConfiguration> RecordingAnalyticsClient::configuration() const
{
    QMutexLocker lock(&m_mutex);
    return m_configuration;
}

void RecordingAnalyticsClient::clear()
{
    QMutexLocker lock(&m_mutex);
    m_events.clear();
    m_calls.clear();
}
