#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionState.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/SettingsStore.h"

#include "Core/Focus/FlowTestDoubles.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(FlowNativeSnapshot)
Q_DECLARE_METATYPE(std::optional<FlowNativeSnapshot>)

namespace {

const qint64 startSeconds = 1'700'000'000;

FlowNativeSnapshot activeSession(FlowAlertStyle style = FlowAlertStyle::feisty, std::optional<qint64> endsAt = startSeconds + 25 * 60)
{
    FlowNativeSnapshot snapshot;
    snapshot.phase = FlowPhase::active;
    snapshot.alertStyle = style;
    snapshot.sessionStartedAt = startSeconds;
    snapshot.sessionEndsAt = endsAt;
    return snapshot;
}

// A mirror over a manual clock and timers, a recording agent and page, and
// settings and a timeline file in a temporary folder.
struct MirrorFixture {
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath(QStringLiteral("settings.json"))};
    ManualClock clock{double(startSeconds)};
    ManualFlowTimers timers{clock};
    RecordingFlowAgent agent;
    RecordingBridge page;
    std::unique_ptr<FlowAgentSettings> agentSettings;
    std::unique_ptr<FlowSessionTimeline> timeline;
    std::unique_ptr<FlowSessionMirror> mirror;
    QStringList usage;
    int flowTabShown = 0;

    explicit MirrorFixture(bool restore = true)
    {
        if (restore)
            make();
    }
    void make()
    {
        agentSettings = std::make_unique<FlowAgentSettings>(settings);
        timeline = std::make_unique<FlowSessionTimeline>(dir.filePath(FlowSessionTimeline::fileName()), clock);
        mirror = std::make_unique<FlowSessionMirror>(FlowSessionMirror::Dependencies{
            settings, *agentSettings, clock, timers, agent, *timeline,
            [this](const QString& event, const QVariantMap&) { usage.append(event); }, [this] { ++flowTabShown; }});
        mirror->setWebBridge(&page);
        mirror->restore();
    }
    FlowOverlayPresentation overlay() const { return mirror->overlay(); }
};

} // namespace

class TestFlowSession : public QObject {
    Q_OBJECT

private slots:
    void storedSnapshotReadsStrictly_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<FlowNativeSnapshot>("expected");
        FlowNativeSnapshot onBreak;
        onBreak.phase = FlowPhase::onBreak;
        onBreak.breakEndsAt = 1700000300;
        QTest::newRow("break phase") << QByteArray(R"({"phase":"break","alertStyle":"friendly","alwaysOn":false,"breakEndsAt":1700000300})") << onBreak;
        QTest::newRow("no alwaysOn") << QByteArray(R"({"phase":"active","alertStyle":"friendly"})") << FlowNativeSnapshot::idle();
        QTest::newRow("onBreak text") << QByteArray(R"({"phase":"onBreak","alertStyle":"friendly","alwaysOn":false})") << FlowNativeSnapshot::idle();
        QTest::newRow("task without title") << QByteArray(R"({"phase":"active","alertStyle":"quiet","alwaysOn":true,"goalTasks":[{"id":"a"}]})") << FlowNativeSnapshot::idle();
        QTest::newRow("time as text") << QByteArray(R"({"phase":"active","alertStyle":"quiet","alwaysOn":true,"sessionEndsAt":"5"})") << FlowNativeSnapshot::idle();
        QTest::newRow("not JSON") << QByteArray("{") << FlowNativeSnapshot::idle();
        FlowNativeSnapshot nulls;
        nulls.phase = FlowPhase::ended;
        nulls.alwaysOn = true;
        QTest::newRow("nulls are absent") << QByteArray(R"({"phase":"ended","alertStyle":"friendly","alwaysOn":true,"goals":null,"sessionEndsAt":null})") << nulls;
    }
    void storedSnapshotReadsStrictly()
    {
        QFETCH(QByteArray, stored);
        QFETCH(FlowNativeSnapshot, expected);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setData(FlowNativeSnapshot::settingsKey(), stored);
        QCOMPARE(FlowNativeSnapshot::loadPersisted(settings), expected);
    }

    void storedSnapshotRoundTripsAndLeavesAbsentFieldsOut()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        FlowNativeSnapshot snapshot = activeSession();
        snapshot.goals = QStringList{QStringLiteral("Ship it")};
        snapshot.goalTasks = QList<FlowGoalTask>();
        snapshot.persist(settings);
        QCOMPARE(FlowNativeSnapshot::loadPersisted(settings), snapshot);
        const QJsonObject stored = QJsonDocument::fromJson(*settings.dataValue(FlowNativeSnapshot::settingsKey())).object();
        QVERIFY(!stored.contains(QStringLiteral("breakEndsAt")));
        QCOMPARE(stored.value(QStringLiteral("goalTasks")).toArray().size(), 0);
    }

    void pageMapFallsBackFieldByField_data()
    {
        QTest::addColumn<QByteArray>("map");
        QTest::addColumn<std::optional<FlowNativeSnapshot>>("expected");
        FlowNativeSnapshot active;
        active.phase = FlowPhase::active;
        QTest::newRow("only phase") << QByteArray(R"({"phase":"active"})") << std::optional(active);
        QTest::newRow("loud style") << QByteArray(R"({"phase":"active","alertStyle":"loud","alwaysOn":"yes"})") << std::optional(active);
        QTest::newRow("onBreak is no phase") << QByteArray(R"({"phase":"onBreak"})") << std::optional<FlowNativeSnapshot>();
        QTest::newRow("no phase") << QByteArray(R"({"alertStyle":"quiet"})") << std::optional<FlowNativeSnapshot>();
        QTest::newRow("fractional end") << QByteArray(R"({"phase":"active","sessionEndsAt":1700000000.5})") << std::optional(active);
        FlowNativeSnapshot ends = active;
        ends.sessionEndsAt = 1700000000;
        QTest::newRow("whole end") << QByteArray(R"({"phase":"active","sessionEndsAt":1700000000})") << std::optional(ends);
        FlowNativeSnapshot tasks = active;
        tasks.goalTasks = QList<FlowGoalTask>{{QStringLiteral("a"), QStringLiteral("Write")}};
        QTest::newRow("bad task skipped") << QByteArray(R"({"phase":"active","goalTasks":[{"id":"a","title":"Write"},{"id":2,"title":"x"}]})") << std::optional(tasks);
        FlowNativeSnapshot empty = active;
        empty.goalTasks = QList<FlowGoalTask>();
        QTest::newRow("empty tasks") << QByteArray(R"({"phase":"active","goalTasks":[]})") << std::optional(empty);
        QTest::newRow("goals not all text") << QByteArray(R"({"phase":"active","goals":["a",1]})") << std::optional(active);
    }
    void pageMapFallsBackFieldByField()
    {
        QFETCH(QByteArray, map);
        QFETCH(std::optional<FlowNativeSnapshot>, expected);
        const auto read = FlowNativeSnapshot::fromBridgePayload(QJsonDocument::fromJson(map).object().toVariantMap());
        QCOMPARE(read, expected);
        if (read)
            QCOMPARE(FlowNativeSnapshot::fromBridgePayload(read->bridgePayload()), read);
    }

    void pageMapOfIdleHasThreeKeys()
    {
        const QVariantMap idle = FlowNativeSnapshot::idle().bridgePayload();
        QCOMPARE(idle, (QVariantMap{{QStringLiteral("phase"), QStringLiteral("idle")},
                                    {QStringLiteral("alertStyle"), QStringLiteral("friendly")},
                                    {QStringLiteral("alwaysOn"), false}}));
    }

    void nudgeVariantReadsExactText()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setString(flowNudgeVariantKey(), QStringLiteral("Top"));
        QCOMPARE(currentFlowNudgeVariant(settings), FlowNudgeVariant::side);
        setCurrentFlowNudgeVariant(settings, nextFlowNudgeVariant(FlowNudgeVariant::peek));
        QCOMPARE(currentFlowNudgeVariant(settings), FlowNudgeVariant::side);
    }

    void settingsReadAgainstTheirBounds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tick below") << "flowAgentTickSeconds" << QJsonValue(4.9) << "15";
        QTest::newRow("tick at bound") << "flowAgentTickSeconds" << QJsonValue(5) << "5";
        QTest::newRow("time-out below") << "flowAgentTickTimeout" << QJsonValue(9.99) << "60";
        QTest::newRow("timeline at bound") << "flowAgentTimelineSeconds" << QJsonValue(15) << "15";
        QTest::newRow("height below") << "flowAgentShotHeight" << QJsonValue(239) << "1080";
        QTest::newRow("height large") << "flowAgentShotHeight" << QJsonValue(5000) << "5000";
        QTest::newRow("quality 0") << "flowAgentJpegQuality" << QJsonValue(0) << "0.6";
        QTest::newRow("quality above 1") << "flowAgentJpegQuality" << QJsonValue(1.5) << "1.5";
        QTest::newRow("failures negative") << "flowAgentMaxFailures" << QJsonValue(-2) << "3";
        QTest::newRow("toast 0") << "flowToastSeconds" << QJsonValue(0) << "4";
        QTest::newRow("effort case") << "flowAgentReasoning" << QJsonValue(QStringLiteral("High")) << "low";
        QTest::newRow("effort minimal") << "flowAgentReasoning" << QJsonValue(QStringLiteral("minimal")) << "minimal";
        QTest::newRow("empty model") << "flowAgentModel" << QJsonValue(QString()) << "gpt-6-astra";
        QTest::newRow("blank model") << "flowAgentModel" << QJsonValue(QStringLiteral("  ")) << "  ";
        QTest::newRow("enabled as text") << "flowAgentEnabled" << QJsonValue(QStringLiteral("false")) << "true";
        QTest::newRow("offset negative") << "flowOverlayTopOffsetX" << QJsonValue(-42) << "-42";
    }
    void settingsReadAgainstTheirBounds()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setValue(key, stored);
        const FlowAgentSettings read(settings);
        const QMap<QString, QString> values{
            {QStringLiteral("flowAgentTickSeconds"), QString::number(read.tickSeconds)},
            {QStringLiteral("flowAgentTickTimeout"), QString::number(read.tickTimeoutSeconds)},
            {QStringLiteral("flowAgentTimelineSeconds"), QString::number(read.timelineEverySeconds)},
            {QStringLiteral("flowAgentShotHeight"), QString::number(read.screenshotHeight)},
            {QStringLiteral("flowAgentJpegQuality"), QString::number(read.jpegQuality)},
            {QStringLiteral("flowAgentMaxFailures"), QString::number(read.maxFailures)},
            {QStringLiteral("flowToastSeconds"), QString::number(read.toastSeconds)},
            {QStringLiteral("flowAgentReasoning"), read.reasoningEffort},
            {QStringLiteral("flowAgentModel"), read.model},
            {QStringLiteral("flowAgentEnabled"), read.agentEnabled ? QStringLiteral("true") : QStringLiteral("false")},
            {QStringLiteral("flowOverlayTopOffsetX"), QString::number(read.positionOffset(FlowNudgeVariant::top))},
        };
        QCOMPARE(values.value(key), expected);
    }

    void offsetsAreKeptPerPlacementAndStored()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        FlowAgentSettings flow(settings);
        flow.setPositionOffset(-42, FlowNudgeVariant::top);
        QCOMPARE(flow.positionOffset(FlowNudgeVariant::top), -42.0);
        QCOMPARE(flow.positionOffset(FlowNudgeVariant::side), 0.0);
        QCOMPARE(settings.doubleValue(QStringLiteral("flowOverlayTopOffsetX")), std::optional<double>(-42));
        flow.setTickSeconds(2);
        QCOMPARE(FlowAgentSettings(settings).tickSeconds, 15.0);
    }

    // MARK: The mirror

    void sessionStartToastsStartsTheAgentAndHidesItself()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        QCOMPARE(f.overlay(), FlowOverlayPresentation::toast(QStringLiteral("Your flow session starts now!")));
        QCOMPARE(f.agent.calls, QStringList{QStringLiteral("start")});
        QCOMPARE(f.usage, QStringList{QStringLiteral("flow_session_started")});
        QCOMPARE(FlowNativeSnapshot::loadPersisted(f.settings), activeSession());
        f.timers.advance(3.9);
        QVERIFY(f.overlay().isToast());
        f.timers.advance(0.2);
        QVERIFY(f.overlay().isHidden());
        f.mirror->apply(activeSession());
        QCOMPARE(f.agent.calls.last(), QStringLiteral("goals"));
    }

    void nudgesEscalateUntilTheUserIsBackOnTask()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        f.mirror->agentNudge(QStringLiteral("Back to it"));
        QCOMPARE(f.overlay(), FlowOverlayPresentation::nudge(QStringLiteral("Back to it"), false));
        f.mirror->agentNudge(QStringLiteral("Seriously"));
        QCOMPARE(f.overlay(), FlowOverlayPresentation::nudge(QStringLiteral("Seriously"), true));
        f.mirror->respondBackToWork();
        QCOMPARE(f.overlay(), FlowOverlayPresentation::toast(QStringLiteral("Nice! Keep at it")));
        QCOMPARE(f.page.events.last().second.value(QStringLiteral("action")), QVariant(QStringLiteral("backToWork")));
        QCOMPARE(f.agent.notes.last(), std::make_pair(QStringLiteral("The user tapped \"I'll get back to work\" on your nudge."), true));
        f.mirror->agentNudge(QStringLiteral("Again"));
        QCOMPARE(f.overlay(), FlowOverlayPresentation::nudge(QStringLiteral("Again"), false));
        f.mirror->agentReportedFocusChange(false);
        QVERIFY(f.overlay().isHidden());
        QCOMPARE(f.page.names().last(), QStringLiteral("distractionEnded"));
        f.mirror->agentNudge(QStringLiteral("Plain again"));
        QVERIFY(!f.overlay().escalated);
    }

    void snoozeHoldsNudgesBackThenAsksAgain_data()
    {
        QTest::addColumn<bool>("backOnTaskMeanwhile");
        QTest::newRow("still off task") << false;
        QTest::newRow("on task meanwhile") << true;
    }
    void snoozeHoldsNudgesBackThenAsksAgain()
    {
        QFETCH(bool, backOnTaskMeanwhile);
        MirrorFixture f;
        f.mirror->apply(activeSession(FlowAlertStyle::friendly, std::nullopt));
        f.mirror->agentReportedFocusChange(true);
        f.mirror->agentNudge(QStringLiteral("Hey"));
        f.mirror->snooze(5);
        QVERIFY(f.overlay().isHidden());
        QCOMPARE(f.page.events.last().second,
                 (QVariantMap{{QStringLiteral("action"), QStringLiteral("snooze")}, {QStringLiteral("minutes"), 5}}));
        f.timers.advance(120);
        f.mirror->agentNudge(QStringLiteral("Dropped"));
        QVERIFY(f.overlay().isHidden());
        if (backOnTaskMeanwhile)
            f.mirror->agentReportedFocusChange(false);
        f.timers.advance(181);
        if (backOnTaskMeanwhile) {
            QVERIFY(f.overlay().isHidden());
        } else {
            // The streak goes on across the snooze: this is its second nudge.
            QCOMPARE(f.overlay(), FlowOverlayPresentation::nudge(QStringLiteral("Snooze is up \u2014 ready to get back to it?"), true));
        }
        QVERIFY(!f.mirror->snoozeUntil());
    }

    void simulatedDistractionClearsTheSnooze()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        f.mirror->snooze(10);
        f.mirror->simulateDistraction();
        QCOMPARE(f.overlay(), FlowOverlayPresentation::nudge(FlowSessionMirror::simulatedNudgeText(), false));
        QVERIFY(!f.mirror->snoozeUntil());
        QCOMPARE(f.page.names().last(), QStringLiteral("distractionSimulated"));
    }

    void quietStyleTellsOnlyThePage()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession(FlowAlertStyle::quiet));
        f.timers.advance(5);
        f.mirror->agentNudge(QStringLiteral("Hey"));
        f.mirror->agentPraise(QStringLiteral("Nice"));
        f.mirror->agentCompletedGoals({{QStringLiteral("t1"), QStringLiteral("Write")}});
        f.mirror->simulateDistraction();
        QVERIFY(f.overlay().isHidden());
        QCOMPARE(f.page.names(), (QStringList{QStringLiteral("tasksCompleted"), QStringLiteral("distractionSimulated")}));
        QCOMPARE(f.usage, (QStringList{QStringLiteral("flow_session_started"), QStringLiteral("flow_agent_goal_completed"),
                                       QStringLiteral("flow_distraction_simulated")}));
    }

    void praiseAndGoalToastsGiveWayToANudge()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        const QList<FlowGoalTask> two{{QStringLiteral("a"), QStringLiteral("Write")}, {QStringLiteral("b"), QStringLiteral("Test")}};
        f.mirror->agentCompletedGoals(two);
        QCOMPARE(f.overlay(), FlowOverlayPresentation::toast(QStringLiteral("Checked off 2 tasks, including Write")));
        QCOMPARE(f.page.events.last().second.value(QStringLiteral("ids")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        f.mirror->agentNudge(QStringLiteral("Hey"));
        f.mirror->agentPraise(QStringLiteral("Nice"));
        f.mirror->agentCompletedGoals({two.first()});
        QVERIFY(f.overlay().isNudge());
        QCOMPARE(FlowSessionMirror::completedGoalsText({two.first()}), QStringLiteral("Checked off: Write"));
    }

    void creaturePlacementFollowsWhatWasShownBefore()
    {
        MirrorFixture f;
        setCurrentFlowNudgeVariant(f.settings, FlowNudgeVariant::peek);
        f.mirror->apply(activeSession());
        f.mirror->agentNudge(QStringLiteral("Over a toast"));
        QCOMPARE(f.mirror->overlayVariant(), FlowNudgeVariant::side);
        f.mirror->dismissOverlay();
        f.mirror->agentNudge(QStringLiteral("Over nothing"));
        QCOMPARE(f.mirror->overlayVariant(), FlowNudgeVariant::peek);
        f.mirror->agentPraise(QStringLiteral("Dropped"));
        FlowNativeSnapshot onBreak = activeSession();
        onBreak.phase = FlowPhase::onBreak;
        f.mirror->apply(onBreak);
        QCOMPARE(f.overlay(), FlowOverlayPresentation::onBreak());
        QCOMPARE(f.mirror->overlayVariant(), FlowNudgeVariant::side);
    }

    void pageEndAndIdleStopTheAgent_data()
    {
        QTest::addColumn<FlowPhase>("phase");
        QTest::addColumn<bool>("overlayHidden");
        QTest::newRow("ended keeps the overlay") << FlowPhase::ended << false;
        QTest::newRow("idle hides it") << FlowPhase::idle << true;
    }
    void pageEndAndIdleStopTheAgent()
    {
        QFETCH(FlowPhase, phase);
        QFETCH(bool, overlayHidden);
        MirrorFixture f;
        f.mirror->apply(activeSession());
        f.mirror->agentNudge(QStringLiteral("Hey"));
        FlowNativeSnapshot next = activeSession();
        next.phase = phase;
        f.mirror->apply(next);
        QCOMPARE(f.agent.calls.last(), QStringLiteral("stop"));
        QCOMPARE(f.overlay().isHidden(), overlayHidden);
        QCOMPARE(f.mirror->snapshot().phase, phase);
    }

    void sessionEndReplacesANudgeWithTheEndOverlay()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        f.mirror->agentNudge(QStringLiteral("Hey"));
        f.timers.advance(25 * 60 - 1);
        QVERIFY(f.overlay().isNudge());
        f.timers.advance(1);
        QCOMPARE(f.overlay(), FlowOverlayPresentation::sessionEnded());
        QCOMPARE(f.mirror->snapshot().phase, FlowPhase::ended);
        QCOMPARE(FlowNativeSnapshot::loadPersisted(f.settings).phase, FlowPhase::ended);
        QCOMPARE(f.agent.calls.last(), QStringLiteral("stop"));
        QCOMPARE(f.usage.last(), QStringLiteral("flow_session_natural_end"));
    }

    void breakEndsWhenItsTimePasses()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        FlowNativeSnapshot onBreak = activeSession();
        onBreak.phase = FlowPhase::onBreak;
        onBreak.breakEndsAt = startSeconds + 60;
        f.mirror->apply(onBreak);
        QCOMPARE(f.agent.calls.last(), QStringLiteral("pause"));
        f.timers.advance(8);
        QVERIFY(f.overlay().isHidden());
        f.mirror->apply(onBreak); // each break state shows the card anew
        QCOMPARE(f.overlay(), FlowOverlayPresentation::onBreak());
        f.timers.advance(52); // the break's end, 60 s after the start
        QCOMPARE(f.mirror->snapshot().phase, FlowPhase::active);
        QVERIFY(!f.mirror->snapshot().breakEndsAt);
        QCOMPARE(f.overlay(), FlowOverlayPresentation::toast(QStringLiteral("Break's over. Back to it!")));
        QCOMPARE(f.agent.calls.last(), QStringLiteral("resume"));
        f.mirror->apply(activeSession());
        QCOMPARE(f.agent.calls.last(), QStringLiteral("goals"));
    }

    void aDeadlineAlreadyPastFiresAfterHalfASecond()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession(FlowAlertStyle::feisty, startSeconds - 10));
        QCOMPARE(f.timers.delays().last(), 0.5);
        f.timers.advance(0.5);
        QCOMPARE(f.mirror->snapshot().phase, FlowPhase::ended);
    }

    void launchRestoresOnlyARunningSession_data()
    {
        QTest::addColumn<qint64>("endsIn");
        QTest::addColumn<FlowPhase>("phase");
        QTest::addColumn<QStringList>("agentCalls");
        QTest::newRow("still running") << qint64(600) << FlowPhase::active << QStringList{QStringLiteral("start")};
        QTest::newRow("ended while closed") << qint64(0) << FlowPhase::idle << QStringList();
    }
    void launchRestoresOnlyARunningSession()
    {
        QFETCH(qint64, endsIn);
        QFETCH(FlowPhase, phase);
        QFETCH(QStringList, agentCalls);
        MirrorFixture f(false);
        activeSession(FlowAlertStyle::feisty, startSeconds + endsIn).persist(f.settings);
        f.make();
        QCOMPARE(f.mirror->snapshot().phase, phase);
        QCOMPARE(f.agent.calls, agentCalls);
        QCOMPARE(f.timers.pendingCount(), phase == FlowPhase::active ? 1 : 0);
        // The stored value is left as it was.
        QCOMPARE(FlowNativeSnapshot::loadPersisted(f.settings).phase, FlowPhase::active);
    }

    void aNewerPageBridgeSurvivesAnOlderTeardown()
    {
        MirrorFixture f;
        RecordingBridge newer;
        f.mirror->setWebBridge(&newer);
        f.mirror->clearWebBridge(&f.page);
        QCOMPARE(f.mirror->webBridge(), &newer);
        f.mirror->clearWebBridge(&newer);
        f.mirror->apply(activeSession());
        f.mirror->simulateDistraction(); // no page: dropped
        QVERIFY(newer.events.isEmpty());
    }

    void endOverlayPillsOpenTheTabOrHide()
    {
        MirrorFixture f;
        f.mirror->apply(activeSession());
        f.timers.advance(25 * 60);
        f.mirror->openFlowTab();
        QVERIFY(f.overlay().isHidden());
        QCOMPARE(f.flowTabShown, 1);
    }
};

QTEST_GUILESS_MAIN(TestFlowSession)
#include "tst_flow_session.moc"
