#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <QHash>

#include <functional>
#include <memory>

class Clock;
class SettingsStore;

// Receives product-analytics events. No client ships yet: events only reach a
// sink that is installed (tests install a recorder).
class AnalyticsSink {
public:
    virtual ~AnalyticsSink() = default;
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
    // Sets properties of the analytics identity (the person).
    virtual void setPersonProperties(const QVariantMap& properties) {}
    // Sends what the client has queued now.
    virtual void flush() {}
};

// Usage analytics: events are sent only while the user is opted in
// ("analyticsOptIn", on when absent), with their properties sanitised.
class AnalyticsService {
public:
    static AnalyticsService& shared();

    explicit AnalyticsService(SettingsStore& settings);
    // The clock times the throttle.
    AnalyticsService(SettingsStore& settings, const Clock& clock);

    bool isOptedIn() const;
    // Stores the choice, switches crash reporting with it and posts
    // "analyticsPreferenceChanged" with {"enabled": choice}.
    void setOptIn(bool enabled);

    // Configures the client for the project key and host (empty: the
    // client's default), once per launch; nothing without a key.
    // While opted in it also registers the super properties (application,
    // system and locale) that every later event carries. The key is never
    // logged or kept: a client that ships takes it from here.
    void start(const QString& apiKey, const QString& host);
    bool isConfigured() const;
    QVariantMap superProperties() const;

    // Sends the event (its properties over the super properties) while opted in.
    void capture(const QString& event, const QVariantMap& properties = {});
    // Sets person properties while opted in.
    void setPersonProperties(const QVariantMap& properties);
    // Sends the client's queued events now, while opted in.
    void flush();
    void setSink(std::shared_ptr<AnalyticsSink> sink);

    // Runs `action` unless an action of the same key ran less than
    // `minIntervalSeconds` ago. The action runs under the throttle's lock: it
    // must not call throttled() itself. The opt-in is the action's business.
    void throttled(const QString& key, double minIntervalSeconds, const std::function<void()>& action);

    // Runs `action` with the given probability (a uniform draw in [0, 1)).
    static void withSampling(double probability, const std::function<void()>& action);

    // Keeps plain values only (texts, numbers, flags), drops empty keys.
    static QVariantMap sanitize(const QVariantMap& properties);

    // A CPU load in percent of one core, as a bucket text ("0-5%" … ">200%");
    // each bucket includes its lower bound.
    static QString cpuPercentBucket(double percent);

private:
    std::shared_ptr<AnalyticsSink> sinkIfOptedIn() const;

    SettingsStore& m_settings;
    const Clock& m_clock;
    QMutex m_throttleLock;
    QHash<QString, double> m_throttles; // key → when its action last ran
    mutable QMutex m_mutex;
    std::shared_ptr<AnalyticsSink> m_sink;
    QVariantMap m_superProperties;
    bool m_configured = false;
};
