#pragma once

#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowSessionState.h"
#include "Core/Focus/FlowTimers.h"

#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

class Clock;
class FlowAgentSettings;
class FlowSessionTimeline;
class SettingsStore;

// What the mirror asks of the distraction agent.
class FlowAgentControl {
public:
    virtual ~FlowAgentControl() = default;
    virtual void start(const FlowNativeSnapshot& snapshot) = 0;
    virtual void stop() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void goalsChanged(const FlowNativeSnapshot& snapshot) = 0;
    virtual void noteUserEvent(const QString& text, bool markRefocused) = 0;
};

// Where events for the focus page go while a page is open.
class FlowBridgeForwarding {
public:
    virtual ~FlowBridgeForwarding() = default;
    virtual void sendEvent(const QString& name, const QVariantMap& payload) = 0;
};

// The native side of a focus session: keeps and stores the page's state, runs
// the agent by its phases, ends sessions and breaks at their deadlines, and
// decides what the floating overlay shows. Main thread only.
class FlowSessionMirror : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsStore& settings;
        FlowAgentSettings& agentSettings;
        const Clock& clock;
        FlowTimers& timers;
        FlowAgentControl& agent;
        FlowSessionTimeline& timeline;
        std::function<void(const QString& event, const QVariantMap& properties)> capture;
        // Shows the main window and switches it to the focus tab.
        std::function<void()> showFlowTab;
    };

    explicit FlowSessionMirror(Dependencies dependencies, QObject* parent = nullptr);
    ~FlowSessionMirror() override;

    // Reads the stored session: a session past its end starts idle (the stored
    // value is left), a running one arms its deadline and, when active,
    // restarts the agent.
    void restore();

    const FlowNativeSnapshot& snapshot() const { return m_snapshot; }
    const FlowOverlayPresentation& overlay() const { return m_overlay; }
    FlowNudgeVariant overlayVariant() const { return m_overlayVariant; }
    std::optional<FlowNudgeReply> lastNudgeReply() const { return m_lastNudgeReply; }
    bool isDistracted() const { return m_isDistracted; }
    std::optional<QDateTime> snoozeUntil() const { return m_snoozeUntil; }
    int nudgeStreak() const { return m_nudgeStreak; }

    // The page bridge; clearing only takes effect for the bridge that is set,
    // so a newer page's bridge outlives an older page's teardown.
    void setWebBridge(FlowBridgeForwarding* bridge) { m_webBridge = bridge; }
    void clearWebBridge(FlowBridgeForwarding* bridge);
    FlowBridgeForwarding* webBridge() const { return m_webBridge; }

    void apply(const FlowNativeSnapshot& snapshot);
    void simulateDistraction();
    void agentReportedFocusChange(bool isDistracted);
    void agentNudge(const QString& message);
    void agentPraise(const QString& message);
    void agentCompletedGoals(const QList<FlowGoalTask>& tasks);
    void respondBackToWork();
    void snooze(int minutes);
    void correctMistake();
    void openFlowTab();
    void dismissOverlay();

    static QString simulatedNudgeText() { return QStringLiteral("Psst... I think you're getting distracted!"); }
    // The goal toast: "Checked off: T", or "Checked off N tasks, including T".
    static QString completedGoalsText(const QList<FlowGoalTask>& tasks);

signals:
    void snapshotChanged();
    void overlayChanged();
    void overlayVariantChanged();
    void isDistractedChanged();

private:
    void setOverlay(const FlowOverlayPresentation& overlay);
    void setDistracted(bool distracted);
    void showToast(const QString& message, std::optional<double> seconds = std::nullopt);
    void showBreak();
    void armDeadlineTimer();
    void handleDeadline();
    void tellPage(const QString& event, const QVariantMap& payload = {});
    void capture(const QString& event, const QVariantMap& properties = {});
    void storeSnapshot();
    void nudge(const QString& message);
    bool isActive() const { return m_snapshot.phase == FlowPhase::active; }
    bool isQuiet() const { return m_snapshot.alertStyle == FlowAlertStyle::quiet; }
    QDateTime now() const;

    Dependencies m_deps;
    FlowNativeSnapshot m_snapshot;
    FlowOverlayPresentation m_overlay;
    FlowNudgeVariant m_overlayVariant = FlowNudgeVariant::side;
    std::optional<FlowNudgeReply> m_lastNudgeReply;
    bool m_isDistracted = false;
    FlowBridgeForwarding* m_webBridge = nullptr;
    FlowTimers::Handle m_deadlineTimer = 0;
    FlowTimers::Handle m_toastTimer = 0;
    FlowTimers::Handle m_breakOverlayTimer = 0;
    std::optional<QDateTime> m_snoozeUntil;
    int m_nudgeStreak = 0;
};
