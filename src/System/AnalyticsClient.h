#pragma once

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class HttpClient;
class SerialQueue;

// How the analytics client is set up at launch.
struct AnalyticsClientConfiguration {
    QString apiKey;
    QString host;
    bool captureApplicationLifecycleEvents = false;
    bool optOut = false;
    bool preloadFeatureFlags = false;
    bool remoteConfiguration = false;
};

// What became of an event that was sent at once.
enum class AnalyticsDelivery {
    delivered, // the analytics host accepted it
    optedOut,  // the person turned usage data off
    noService, // this build has no analytics project to send to
    failed,    // the host could not be reached or refused it
};

// The product-analytics client that AnalyticsService talks to. It keeps its
// own queue, identity and storage, and accepts calls from any thread. Calls
// made before setup() are ignored by a client that sends anything.
class AnalyticsClient {
public:
    // Entries of an event's properties that update the person instead.
    static QString setPersonPropertiesKey() { return QStringLiteral("$set"); }
    static QString setOncePersonPropertiesKey() { return QStringLiteral("$set_once"); }

    virtual ~AnalyticsClient() = default;

    virtual void setup(const AnalyticsClientConfiguration& configuration) {}
    virtual QString distinctId() const { return {}; }
    virtual void identify(const QString& distinctId) {}
    virtual void registerSuperProperties(const QVariantMap& properties) {}
    virtual void capture(const QString& event, const QVariantMap& properties) = 0;
    virtual void alias(const QString& alias) {}
    // Sends what is queued now; never waits for the network.
    virtual void flush() {}
    // Waits until the sends asked for so far (a flush among them) have
    // ended; false when one still ran at `deadline`.
    virtual bool waitUntilIdle(QDeadlineTimer deadline) { return true; }
    // Sends the event with what is queued, now, and tells `done` what became
    // of it, on a thread of the client's or before returning. A client that
    // sends nothing says so.
    virtual void captureAndConfirm(const QString& event, const QVariantMap& properties,
                                   std::function<void(AnalyticsDelivery)> done)
    {
        done(AnalyticsDelivery::noService);
    }
    virtual void optIn() {}
    virtual void optOut() {}
};

// The client of a build without an analytics project: nothing leaves the
// machine.
class NullAnalyticsClient final : public AnalyticsClient {
public:
    void capture(const QString&, const QVariantMap&) override {}
};

// Posts the events in JSON batches to the configured host
// ("<host>/batch/", {"api_key", "batch": [{"event", "distinct_id",
// "properties", "timestamp"}]}) from a queue of its own, at most every few
// seconds and when flushed. Its anonymous distinct id is a random UUID kept in
// `stateFolder`. Plain http is accepted only for a loopback host. While opted
// out it drops events and keeps nothing queued.
class HttpBatchAnalyticsClient final : public AnalyticsClient {
public:
    explicit HttpBatchAnalyticsClient(QString stateFolder, HttpClient* http = nullptr);
    ~HttpBatchAnalyticsClient() override;

    void setup(const AnalyticsClientConfiguration& configuration) override;
    QString distinctId() const override;
    void identify(const QString& distinctId) override;
    void registerSuperProperties(const QVariantMap& properties) override;
    void capture(const QString& event, const QVariantMap& properties) override;
    void alias(const QString& alias) override;
    void flush() override;
    bool waitUntilIdle(QDeadlineTimer deadline) override;
    void captureAndConfirm(const QString& event, const QVariantMap& properties,
                           std::function<void(AnalyticsDelivery)> done) override;
    void optIn() override;
    void optOut() override;

    // Events are sent once this many are queued, or this long after the first.
    static constexpr int batchSize = 20;
    static constexpr int sendDelayMs = 10'000;

    // The batch address for a host; empty when the host is not usable.
    static QUrl batchUrl(const QString& host);

private:
    // False when the event was dropped (no usable host, or opted out).
    bool enqueue(const QString& event, const QVariantMap& properties);
    void scheduleSend(bool now);
    // True when a batch went out and the host accepted it.
    bool send();

    QString m_idFile;
    HttpClient* m_http; // the shared client, taken at first use, when absent
    std::unique_ptr<SerialQueue> m_queue;
    mutable QMutex m_mutex;
    QString m_apiKey;
    QUrl m_url;
    bool m_isSetUp = false;
    bool m_optedOut = true;
    mutable QString m_distinctId;
    QVariantMap m_superProperties;
    QJsonArray m_pending;
    bool m_sendScheduled = false;
};
