#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class SerialQueue;

// The record of one focus session: the timeline the model keeps, the agent's
// check log and the exact breaks. Written whole to "flow-session-timeline.json"
// after every change, so a session survives a restart; the writes run in
// order on a queue of their own, never on the calling thread. Main thread only.
class FlowSessionTimeline : public QObject {
    Q_OBJECT
public:
    enum class Kind { focused, distracted, breakTime };

    struct Entry {
        QString id;
        QString title;
        Kind kind = Kind::focused;
        QDateTime startedAt;
        QDateTime endedAt;
        std::optional<QString> iconURL;
        bool operator==(const Entry&) const = default;
    };
    struct Observation {
        QDateTime at;
        bool offTask = false;
        std::optional<QString> bundleId;
        std::optional<QString> appName;
        std::optional<QString> reason;
        bool operator==(const Observation&) const = default;
    };
    struct Span {
        QDateTime start;
        std::optional<QDateTime> end;
        bool operator==(const Span&) const = default;
    };
    // The application in front at a check; all absent when none counts.
    struct FrontApp {
        std::optional<QString> bundleId;
        std::optional<QString> name;
        std::optional<QString> iconURL;
    };
    // One item as the model writes it in "timeline.json".
    struct ModelItem {
        std::optional<QString> start;
        std::optional<QString> end;
        std::optional<QString> title;
        std::optional<QString> kind;
    };

    // Where the frontmost application and the icon of a running application
    // come from (the window system in the application, stand-ins in tests).
    struct Environment {
        std::function<FrontApp()> frontmostApp;
        // The icon of a running application with this id, as a data URL.
        std::function<std::optional<QString>(const QString& bundleId)> runningAppIcon;
    };

    FlowSessionTimeline(QString filePath, const Clock& clock, Environment environment = {}, QObject* parent = nullptr);
    // Lets the writes still queued finish.
    ~FlowSessionTimeline() override;

    static QString fileName() { return QStringLiteral("flow-session-timeline.json"); }
    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    const QList<Entry>& entries() const { return m_entries; }
    const QList<Observation>& observations() const { return m_observations; }
    const QList<Span>& breaks() const { return m_breaks; }
    QDateTime sessionStartedAt() const { return m_sessionStartedAt; }
    std::optional<QDateTime> updatedAt() const { return m_updatedAt; }
    std::optional<QDateTime> lastModelUpdateAt() const { return m_lastModelUpdateAt; }
    QString filePath() const { return m_filePath; }

    // Adopts the file when it belongs to this session (a start within 5 s),
    // else starts empty and writes the file.
    void begin(const QDateTime& sessionStartedAt);
    void beginBreak(const QDateTime& at);
    void endBreak(const QDateTime& at);
    // Closes an open break and stretches the last entry to `at` when it ended
    // less than 15 minutes before.
    void finish(const QDateTime& at);
    void observe(bool offTask, const FrontApp& front, const std::optional<QString>& reason, const QDateTime& at);
    FrontApp frontmostApp() const;
    // The source of frontmostApp(), for a check that asks off the main thread
    // (it may read desktop files).
    std::function<FrontApp()> frontmostAppSource() const { return m_environment.frontmostApp; }
    // The entries for the focus page.
    QVariantList bridgePayload() const;
    // Queues the writing of the file as the record is now.
    void save();
    // Blocks until the file holds every change saved before the call.
    void waitForWrites() const;
    // The icon of the application the checks saw most often within the span.
    std::optional<QString> iconForSpan(const QDateTime& start, const QDateTime& end) const;

    // The process-wide icon cache, keyed by bundle id, else name, else "".
    static std::optional<QString> cachedIcon(const QString& key);
    static void cacheIcon(const QString& key, const QString& dataURL);

    // MARK: Model edits
    bool wantsUpdate(double everySeconds, const QDateTime& at) const;
    QString promptTimelineJSON() const;
    QString promptObservations(const std::optional<QDateTime>& since) const;
    QString promptBreaks() const;
    void apply(const QList<ModelItem>& modelItems, const QDateTime& at);
    // 24-hour "HH:mm" in the local time zone.
    static QString clock(const QDateTime& time);
    // A clock text placed on the day (before, of or after the session start)
    // nearest the middle of the session so far.
    std::optional<QDateTime> dateFromClock(const std::optional<QString>& text, const QDateTime& near) const;
    static QString tidy(const QString& title);
    // A JSON list of model items; none when it is not a list of objects or a
    // field holds anything but text or null.
    static std::optional<QList<ModelItem>> readModelItems(const QJsonValue& list);

signals:
    void changed();

private:
    QList<Entry> overlayBreaks(QList<Entry> entries, const QDateTime& until) const;

    QString m_filePath;
    std::unique_ptr<SerialQueue> m_writes;
    const Clock& m_clock;
    Environment m_environment;
    QList<Entry> m_entries;
    QList<Observation> m_observations;
    QList<Span> m_breaks;
    QDateTime m_sessionStartedAt;
    std::optional<QDateTime> m_updatedAt;
    std::optional<QDateTime> m_lastModelUpdateAt;
};
