#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;
class QJsonObject;
class SerialQueue;

enum class CrashLevel { Debug, Info, Warning, Error, Fatal };
QString crashLevelName(CrashLevel level);

// One entry of the crash reporter's trail.
struct Breadcrumb {
    using Level = CrashLevel;

    Level level = Level::Info;
    QString category;
    QString message;
    QString type;
    // Keys in the order they were added; values are integers or texts.
    QList<QPair<QString, QVariant>> data;
    QDateTime timestamp = QDateTime::currentDateTimeUtc();

    static Breadcrumb make(Level level, const QString& category, const QString& message,
                           QList<QPair<QString, QVariant>> data = {});

    QVariant dataValue(const QString& key) const;
    QStringList dataKeys() const;
};

// A file sent along with one event.
struct CrashAttachment {
    QByteArray data;
    QString fileName;
    QString contentType;
};

// What events carry besides their message: tags, context and attachments.
struct CrashScope {
    QMap<QString, QString> tags;
    QVariantMap context;
    QList<CrashAttachment> attachments;
};

struct CrashEvent {
    CrashLevel level = CrashLevel::Info;
    QString message;
};

// A timed piece of work (a performance transaction). Finishing it sends it,
// when the reporter sampled it.
class CrashSpan {
public:
    virtual ~CrashSpan() = default;
    virtual void finish() {}
};

struct CrashReporterOptions {
    QString endpoint;
    QString environment = QStringLiteral("production");
    QString release;
    double tracesSampleRate = 0.1;
    bool attachStacktrace = true;
    int maxBreadcrumbs = 200;
    // The GUI thread not answering for this long is reported as a hang.
    bool enableAppHangTracking = true;
    std::chrono::milliseconds appHangTimeout{5000};
    // Each run is a session: "ok" when it starts, "exited" at an orderly end,
    // and "crashed", sent by the next run, when it ended without one.
    bool enableAutoSessionTracking = true;
    QString sessionId;
    std::optional<QString> previousSessionId; // set when the previous run crashed
    QDateTime previousSessionStarted;
};

// The crash reporter behind CrashReporterHelper. Callable from any thread.
class CrashReporterClient {
public:
    virtual ~CrashReporterClient() = default;
    virtual void start(const CrashReporterOptions& options) {}
    virtual void close() {}
    virtual void addBreadcrumb(const Breadcrumb& crumb) = 0;
    virtual void configureScope(const std::function<void(CrashScope&)>& edit) {}
    virtual std::shared_ptr<CrashSpan> startTransaction(const QString& name, const QString& operation) { return nullptr; }
    // Sends the event with the scope, edited for this event only by `edit`.
    virtual void captureEvent(const CrashEvent& event, const std::function<void(CrashScope&)>& edit = {}) {}
    virtual void captureMessage(const QString& message) {}
    virtual void flush(std::chrono::milliseconds timeout) {}
};

// A build without a crash-report endpoint: nothing is kept or sent.
class NullCrashReporterClient final : public CrashReporterClient {
public:
    void addBreadcrumb(const Breadcrumb&) override {}
};

// Posts events and sampled transactions as JSON to the endpoint from a queue
// of its own; events carry the last breadcrumbs and the scope. Plain http is
// accepted only for a loopback endpoint.
class HttpCrashReporterClient final : public CrashReporterClient {
public:
    explicit HttpCrashReporterClient(HttpClient* http = nullptr);
    ~HttpCrashReporterClient() override;

    void start(const CrashReporterOptions& options) override;
    void close() override;
    void addBreadcrumb(const Breadcrumb& crumb) override;
    void configureScope(const std::function<void(CrashScope&)>& edit) override;
    std::shared_ptr<CrashSpan> startTransaction(const QString& name, const QString& operation) override;
    void captureEvent(const CrashEvent& event, const std::function<void(CrashScope&)>& edit = {}) override;
    void captureMessage(const QString& message) override;
    void flush(std::chrono::milliseconds timeout) override;

    void post(const QByteArray& json);

private:
    QJsonObject sessionJson(const QString& sessionId, const QString& status, const QDateTime& started) const;

    HttpClient* m_http; // the shared client, taken at first use, when absent
    std::unique_ptr<SerialQueue> m_queue;
    QMutex m_mutex;
    bool m_started = false;
    CrashReporterOptions m_options;
    QUrl m_url;
    std::deque<Breadcrumb> m_breadcrumbs;
    CrashScope m_scope;
    QDateTime m_sessionStarted; // valid while this run's session is open
    bool m_sessionAnnounced = false;
    bool m_previousSessionSent = false;
};
