#pragma once

#include "System/AnalyticsClient.h"

#include <QMutex>
#include <QStringList>

// An analytics client that keeps every call, in order, for tests to inspect.
class RecordingAnalyticsClient : public AnalyticsClient {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };

    void setup(const AnalyticsClientConfiguration& configuration) override;
    QString distinctId() const override;
    void identify(const QString& distinctId) override;
    void registerSuperProperties(const QVariantMap& properties) override;
    void capture(const QString& event, const QVariantMap& properties) override;
    void alias(const QString& alias) override;
    void flush() override;
    // Kept like capture(), then confirmed with deliveryOutcome().
    void captureAndConfirm(const QString& event, const QVariantMap& properties,
                           std::function<void(AnalyticsDelivery)> done) override;
    void optIn() override;
    void optOut() override;

    void setDistinctId(const QString& id);
    // What captureAndConfirm() reports (delivered unless told otherwise).
    void setDeliveryOutcome(AnalyticsDelivery outcome);
    QList<Event> events() const;
    QList<Event> named(const QString& name) const;
    // The properties of each event of that name, in order.
    QList<QVariantMap> propertiesOf(const QString& name) const;
    QStringList eventNames() const;
    // Every call: "setup", "identify:<id>", "super", "capture:<event>",
    // "alias:<id>", "flush", "optIn", "optOut".
    QStringList calls() const;
    QVariantMap superProperties() const;
    std::optional<AnalyticsClientConfiguration> configuration() const;
    void clear();

private:
    mutable QMutex m_mutex;
    QString m_distinctId;
    QList<Event> m_events;
    QStringList m_calls;
    QVariantMap m_superProperties;
    std::optional<AnalyticsClientConfiguration> m_configuration;
    AnalyticsDelivery m_deliveryOutcome = AnalyticsDelivery::delivered;
};
