#pragma once

#include "System/AnalyticsClient.h"

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Clock;
class SecretStore;
class SettingsStore;

// Usage analytics: the one way the application reports usage. Events are sent
// only while the person is opted in ("analyticsOptIn", on when absent), with
// their properties sanitised; the two events that record an opt-out are the
// only ones sent as the person opts out. Callable from any thread.
class AnalyticsService {
public:
    // Runs a job off the caller's thread; the shared service uses a utility
    // queue, a service built on its own runs the job at once.
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    static AnalyticsService& shared();

    explicit AnalyticsService(SettingsStore& settings, const Clock* clock = nullptr);
    ~AnalyticsService();

    // The client the events go to (a null client until one is set).
    void setClient(std::shared_ptr<AnalyticsClient> client);
    std::shared_ptr<AnalyticsClient> client() const;
    void setBackgroundRunner(BackgroundRunner runner);
    // Where the per-installation backend secret is kept (none: not kept).
    void setSecretStore(SecretStore* secrets);
    // The build's version and build number, sent as super properties.
    void setBuildInfo(const QString& version, const QString& buildNumber);

    bool isOptedIn() const;
    void setIsOptedIn(bool optedIn); // stores the choice and nothing else
    // Stores the choice, switches the client and crash reporting with it and
    // posts "analyticsPreferenceChanged" with {"enabled": choice}.
    void setOptIn(bool enabled);

    // Sets the client up for the project key and host, once per launch. While
    // opted in it identifies the client, registers the super properties and
    // sends "person_props_updated" (with "install_ts" at the first start).
    void start(const QString& apiKey, const QString& host);

    void capture(const QString& event, const QVariantMap& properties = {});
    // Sends the event at once and tells `done` what became of it (at once
    // while opted out, else from a thread of the client's).
    void captureAndConfirm(const QString& event, const QVariantMap& properties,
                           std::function<void(AnalyticsDelivery)> done);
    // "screen_viewed" with {"screen": name} and the caller's properties.
    void screen(const QString& name, const QVariantMap& properties = {});
    void setPersonProperties(const QVariantMap& properties);
    void registerSuperProperties(const QVariantMap& properties);
    void alias(const QString& newIdentity);
    void flush();

    // Runs `action` unless it ran for `key` less than `minIntervalSeconds`
    // ago. The action runs under the throttle's lock: it must not throttle again.
    void throttled(const QString& key, double minIntervalSeconds, const std::function<void()>& action);
    // Runs `action` when a uniform draw in [0, 1) is below `probability`.
    static void withSampling(double probability, const std::function<void()>& action);

    // "llm_validation_failed" with the provider, the check that failed and
    // the redacted error detail.
    void captureValidationFailure(const QString& provider, const QString& providerID, const QString& operation,
                                  const QString& validationType, qint64 attempt, const std::optional<QString>& model,
                                  std::optional<qint64> batchId, const std::optional<QString>& errorDetail);

    // The analytics identity while opted in; none when opted out or empty.
    std::optional<QString> currentDistinctId() const;
    std::optional<QString> distinctIdForUpdateFeed() const { return currentDistinctId(); }
    // A random secret of this installation for the hosted service, kept in the
    // secret store; never the analytics identity and never sent with analytics
    // or update requests. Empty when it can be neither read nor kept.
    QString backendAuthToken();

    // Every property map passes through here: secret-like keys are dropped,
    // plain values (text, numbers, flags, null) kept, anything else turned
    // into text.
    static QVariantMap sanitize(const QVariantMap& properties);
    static bool isPrivateKey(const QString& key);

    static QString dayString(const QDate& date);
    static QString cpuPercentBucket(double percent);
    static QString pctBucket(double fraction);
    static QString secondsBucket(double seconds);
    // The current time as an ISO 8601 UTC date-time with milliseconds.
    static QString installTimestamp(const QDateTime& now);

    // What every event of this launch carries.
    QVariantMap computeSuperProperties() const;

private:
    void runInBackground(std::function<void()> job);
    std::shared_ptr<AnalyticsClient> clientIfOptedIn() const;
    static QVariantMap personUpdate(bool optedIn);

    SettingsStore& m_settings;
    const Clock& m_clock;
    mutable QMutex m_mutex;
    std::shared_ptr<AnalyticsClient> m_client;
    BackgroundRunner m_background;
    SecretStore* m_secrets = nullptr;
    QString m_version;
    QString m_buildNumber;
    QString m_backendToken;

    std::mutex m_throttleLock;
    QHash<QString, double> m_throttles;
};
