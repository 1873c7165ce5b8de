#pragma once

#include "Core/AI/Agents/AgentProcessRunner.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionState.h"
#include "Core/Focus/FlowSessionTimeline.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class Clock;
class FlowAgentSettings;
class QTimer;

// One line of text recognised on a check's screenshot.
struct FlowScreenTextBlock {
    QString text;
    double confidence = 0;
};

// The distraction agent: one Codex conversation per focus session, briefed
// once and resumed every few seconds with a screenshot (or its text) to get a
// verdict that goes to the session mirror and the session timeline. Lives on
// the main thread; model runs and captures run on the thread pool and come
// back stamped with the generation they started in.
class FlowDistractionAgent : public QObject, public FlowAgentControl {
    Q_OBJECT
public:
    struct TranscriptEntry {
        QUuid id;
        QDateTime date;
        QString text;
        bool operator==(const TranscriptEntry&) const = default;
    };

    struct Dependencies {
        FlowAgentSettings& settings;
        FlowSessionTimeline& timeline;
        const Clock& clock;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        // Writes one JPEG of the screen at the given height; the failure text,
        // or none when the file was written. Called off the main thread.
        std::function<std::optional<QString>(const QString& path, int height, double quality)> captureScreenshot;
        // The text blocks of an image file in reading order; throws on failure.
        // Called off the main thread.
        std::function<QList<FlowScreenTextBlock>(const QString& path)> recognizeText;
        // The folder that holds the working folders ($XDG_RUNTIME_DIR, else the
        // temporary folder, when empty).
        QString workRoot;
    };

    explicit FlowDistractionAgent(Dependencies dependencies, QObject* parent = nullptr);
    ~FlowDistractionAgent() override;

    void setMirror(FlowSessionMirror* mirror) { m_mirror = mirror; }

    // FlowAgentControl
    void start(const FlowNativeSnapshot& snapshot) override { start(snapshot, false); }
    void stop() override;
    void pause() override;
    void resume() override;
    void goalsChanged(const FlowNativeSnapshot& snapshot) override;
    void noteUserEvent(const QString& text, bool markRefocused) override;

    void start(const FlowNativeSnapshot& snapshot, bool rebrief);

    const QList<TranscriptEntry>& transcript() const { return m_transcript; }
    QString statusLine() const { return m_statusLine; }
    std::optional<QDateTime> lastTickAt() const { return m_lastTickAt; }
    std::optional<double> lastTickSeconds() const { return m_lastTickSeconds; }
    std::optional<QString> codexSessionId() const { return m_codexSessionId; }
    std::optional<QString> workDirectory() const { return m_workDirectory; }
    QStringList pendingNotes() const { return m_pendingNotes; }
    const QList<FlowGoalTask>& goalTasks() const { return m_goalTasks; }
    int consecutiveFailures() const { return m_consecutiveFailures; }
    int rebriefs() const { return m_rebriefs; }
    bool isBusy() const { return m_tickInFlight; }
    bool isPaused() const { return m_paused; }

    // One check; the timer runs it every interval.
    void tick();
    void scheduleTimer();

    // The briefing for the current state.
    QString initialPrompt() const;
    // "- [g1] title" lines of the goal tasks.
    static QString goalsList(const QList<FlowGoalTask>& tasks);
    QString tickMessage(bool askTimeline) const;
    static QString formatMinutes(qint64 minutes);
    // The top-level JSON objects of a text, in order.
    static QStringList jsonObjects(const QString& text);
    // The recognised text sent in text mode: confident blocks, cut at 4000 characters.
    static QString screenText(const QList<FlowScreenTextBlock>& blocks);
    // The size of a capture at a height, keeping the display's proportions.
    static QSize captureSize(const QSize& display, int height);

    void appendTranscript(const QString& text);
    // Working folders left by an earlier run of the program.
    static void sweepStaleWorkDirectories(const QString& root);

signals:
    void statusLineChanged();
    void transcriptChanged();

private:
    struct Verdict {
        std::optional<QString> status;
        std::optional<QString> action;
        std::optional<QString> message;
        std::optional<QString> reason;
        std::optional<QStringList> completedGoals;
    };
    static std::optional<Verdict> readVerdict(const QString& objectText);

    void finishStart(quint64 generation, const std::optional<QString>& sessionId, const QString& reply,
                     const std::optional<QString>& error);
    void finishTick(quint64 generation, const std::optional<QString>& reply, const std::optional<QString>& error,
                    double seconds, const FlowSessionTimeline::FrontApp& front, bool askedTimeline);
    void handle(const Verdict& verdict);
    void readBackTimeline(const QStringList& fallback);
    static std::optional<QList<FlowSessionTimeline::ModelItem>> decodeTimelineItems(const QByteArray& data);
    void cleanupWorkDirectory();
    void setStatusLine(const QString& line);
    bool generationIsLive() const;
    void capture(const QString& event);
    QString workRoot() const;
    QString timelineFilePath() const;

    Dependencies m_deps;
    FlowSessionMirror* m_mirror = nullptr;
    AgentProcessRunner m_runner;
    QList<TranscriptEntry> m_transcript;
    QString m_statusLine = QStringLiteral("Not running");
    std::optional<QDateTime> m_lastTickAt;
    std::optional<double> m_lastTickSeconds;
    std::optional<QString> m_codexSessionId;
    QTimer* m_tickTimer = nullptr;
    bool m_tickInFlight = false;
    bool m_paused = false;
    quint64 m_generation = 0;
    int m_consecutiveFailures = 0;
    QStringList m_pendingNotes;
    bool m_lastReportedOffTask = false;
    QStringList m_goals;
    QList<FlowGoalTask> m_goalTasks;
    QSet<QString> m_reportedGoalIds;
    FlowAlertStyle m_alertStyle = FlowAlertStyle::friendly;
    QDateTime m_sessionStartedAt;
    std::optional<QDateTime> m_sessionEndsAt;
    std::optional<QString> m_workDirectory;
    std::optional<FlowNativeSnapshot> m_lastSnapshot;
    int m_rebriefs = 0;
};
