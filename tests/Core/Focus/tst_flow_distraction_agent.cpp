#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowDistractionAgent.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/Clock.h"
#include "Platform/SettingsStore.h"

#include "Core/Focus/FlowTestDoubles.h"
#include "helpers/FakeAgents.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// What `codex exec --json` prints when it opens a thread and answers.
QByteArray briefingAnswer(const QString& thread)
{
    return "{\"type\":\"thread.started\",\"thread_id\":\"" + thread.toUtf8()
           + "\"}\n{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"{\\\"status\\\":\\\"on_task\\\",\\\"action\\\":\\\"none\\\"}\"}}\n";
}

// The agent, the real mirror it reports to, and their settings and timeline in
// the fake agents' folder; screenshots are small files written by a stand-in.
struct AgentFixture {
    FakeAgents agents;
    SettingsStore settings{QDir(agents.path()).filePath(QStringLiteral("settings.json"))};
    std::unique_ptr<FlowAgentSettings> flowSettings;
    std::unique_ptr<FlowSessionTimeline> timeline;
    CodexExecutableResolver resolver;
    std::unique_ptr<FlowDistractionAgent> agent;
    QtFlowTimers timers;
    std::unique_ptr<FlowSessionMirror> mirror;
    RecordingBridge page;
    QStringList usage;
    QStringList shots;

    explicit AgentFixture(const std::function<void(SettingsStore&)>& configure = {})
    {
        if (configure)
            configure(settings);
        flowSettings = std::make_unique<FlowAgentSettings>(settings);
        timeline = std::make_unique<FlowSessionTimeline>(QDir(agents.path()).filePath(FlowSessionTimeline::fileName()),
                                                         Clock::system());
        FlowDistractionAgent::Dependencies deps{*flowSettings, *timeline, Clock::system(),
                                                [this](const QString& event, const QVariantMap&) { usage.append(event); },
                                                [](const QString& path, int, double) -> std::optional<QString> {
                                                    QFile shot(path);
                                                    if (!shot.open(QIODevice::WriteOnly))
                                                        return QStringLiteral("cannot write");
                                                    shot.write("jpeg");
                                                    return std::nullopt;
                                                },
                                                {}, agents.path()};
        agent = std::make_unique<FlowDistractionAgent>(deps);
        mirror = std::make_unique<FlowSessionMirror>(FlowSessionMirror::Dependencies{
            settings, *flowSettings, Clock::system(), timers, *agent, *timeline, {}, {}});
        agent->setMirror(mirror.get());
        mirror->setWebBridge(&page);
    }

    FlowNativeSnapshot session(qint64 startedSecondsAgo = 0) const
    {
        FlowNativeSnapshot snapshot;
        snapshot.phase = FlowPhase::active;
        snapshot.alertStyle = FlowAlertStyle::feisty;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        snapshot.sessionStartedAt = now - startedSecondsAgo;
        snapshot.sessionEndsAt = now + 25 * 60;
        snapshot.goalTasks = QList<FlowGoalTask>{{QStringLiteral("t1"), QStringLiteral("Write")},
                                                 {QStringLiteral("t2"), QStringLiteral("Review")},
                                                 {QStringLiteral("t3"), QStringLiteral("Ship")}};
        snapshot.goals = QStringList{QStringLiteral("Write"), QStringLiteral("Review"), QStringLiteral("Ship")};
        return snapshot;
    }
    // Starts a session through the mirror and waits for the briefing to end.
    bool startWatching(qint64 startedSecondsAgo = 0)
    {
        mirror->apply(session(startedSecondsAgo));
        return QTest::qWaitFor([this] { return !agent->isBusy(); }, 20000) && agent->codexSessionId().has_value();
    }
    // Runs one check and waits for its end.
    bool check()
    {
        agent->tick();
        return QTest::qWaitFor([this] { return !agent->isBusy(); }, 20000);
    }
    void reply(int call, const QByteArray& stdoutText, int exitCode = 0, const QByteArray& stderrText = {})
    {
        agents.script(call, QStringLiteral("stdout"), stdoutText);
        agents.script(call, QStringLiteral("exit"), QByteArray::number(exitCode));
        if (!stderrText.isEmpty())
            agents.script(call, QStringLiteral("stderr"), stderrText);
    }
    QStringList transcriptTexts() const
    {
        QStringList texts;
        for (const auto& entry : agent->transcript())
            texts.append(entry.text);
        return texts;
    }
};

} // namespace

class TestFlowDistractionAgent : public QObject {
    Q_OBJECT

private slots:
    void checksResumeTheBriefedThreadAndReachTheMirror()
    {
        AgentFixture f;
        f.reply(1, briefingAnswer(QStringLiteral("thread-1")));
        f.reply(2, "I see Reddit. {\"status\":\"off_task\",\"action\":\"nudge\",\"message\":\"Reddit can wait\",\"reason\":\"reddit\"} ok");
        QVERIFY(f.startWatching());
        QCOMPARE(f.agent->statusLine(), QStringLiteral("Watching (gpt-6-astra, low)"));
        const QStringList briefing = f.agents.args(1);
        QVERIFY(briefing.contains(QStringLiteral("--json")));
        QVERIFY(briefing.contains(QStringLiteral("model_reasoning_summary=none")));
        QVERIFY(briefing.contains(QStringLiteral("sandbox_mode=workspace-write")));
        QVERIFY(f.agents.read(QStringLiteral("stdin-1")).contains("- [g2] Review"));
        const QString folder = *f.agent->workDirectory();
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFile::permissions(folder) & others, QFile::Permissions());
        QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("OmbrixFlowAgent-")));

        QVERIFY(f.check());
        const QStringList check = f.agents.args(2);
        QCOMPARE(check.mid(0, 3), (QStringList{QStringLiteral("exec"), QStringLiteral("resume"), QStringLiteral("thread-1")}));
        const qsizetype image = check.indexOf(QStringLiteral("--image"));
        QVERIFY(image > 0);
        QVERIFY(check.at(image + 1).startsWith(folder + QStringLiteral("/shot-")));
        QVERIFY(!QFile::exists(check.at(image + 1))); // the screenshot is gone after the run
        QVERIFY(f.agents.read(QStringLiteral("stdin-2")).contains("Screenshot attached. Reply with the JSON object only."));
        QCOMPARE(f.mirror->overlay(), FlowOverlayPresentation::nudge(QStringLiteral("Reddit can wait"), false));
        QVERIFY(f.mirror->isDistracted());
        QCOMPARE(f.page.names(), QStringList{QStringLiteral("distractionSimulated")});
        QCOMPARE(f.timeline->observations().size(), 1);
        QCOMPARE(f.timeline->observations().first().reason, std::optional<QString>(QStringLiteral("reddit")));

        f.mirror->respondBackToWork();
        f.reply(3, "{\"status\":\"on_task\",\"action\":\"praise\",\"message\":\"\",\"completed_goals\":[\"g2\",\"[G2]\",\"2\",\"g9\",\"x\"]}");
        QVERIFY(f.check());
        QVERIFY(f.agents.read(QStringLiteral("stdin-3")).contains("The user tapped \"I'll get back to work\" on your nudge."));
        QCOMPARE(f.page.events.last().first, QStringLiteral("tasksCompleted"));
        QCOMPARE(f.page.events.last().second.value(QStringLiteral("ids")).toStringList(), QStringList{QStringLiteral("t2")});
        const int pageEvents = f.page.events.size();
        f.reply(4, "{\"completed_goals\":[\"g2\"]}");
        QVERIFY(f.check());
        QCOMPARE(f.page.events.size(), pageEvents); // reported once per session

        f.mirror->apply(FlowNativeSnapshot::idle());
        QCOMPARE(f.agent->statusLine(), QStringLiteral("Not running"));
        QVERIFY(!QFile::exists(folder));
    }

    void aLostThreadIsReBriefedAtMostThreeTimes()
    {
        AgentFixture f;
        f.reply(1, briefingAnswer(QStringLiteral("t-1")));
        QVERIFY(f.startWatching());
        int call = 2;
        for (int rebrief = 1; rebrief <= 3; ++rebrief) {
            f.reply(call++, {}, 1, "Error: thread/resume failed: no rollout found for thread id");
            f.reply(call++, briefingAnswer(QStringLiteral("t-") + QByteArray::number(rebrief + 1)));
            QVERIFY(f.check());
            QVERIFY(QTest::qWaitFor([&f] { return !f.agent->isBusy(); }, 20000));
            QCOMPARE(f.agent->codexSessionId(), std::optional<QString>(QStringLiteral("t-") + QString::number(rebrief + 1)));
            QVERIFY(f.agents.args(call - 1).contains(QStringLiteral("--json")));
        }
        QVERIFY(f.transcriptTexts().contains(QStringLiteral("Codex thread was lost; re-briefing on a new one (3/3).")));
        QVERIFY(f.agent->pendingNotes().contains(QStringLiteral("(Re-briefed mid-session after the previous conversation was lost.)")));
        f.reply(call, {}, 1, "no rollout found");
        QVERIFY(f.check());
        QCOMPARE(f.agents.callCount(), call); // no fourth briefing
        QCOMPARE(f.agent->consecutiveFailures(), 1);
        QCOMPARE(f.agent->rebriefs(), 3);
    }

    void threeFailedChecksInARowStopTheAgent()
    {
        AgentFixture f;
        f.reply(1, briefingAnswer(QStringLiteral("t-1")));
        QVERIFY(f.startWatching());
        const QString folder = *f.agent->workDirectory();
        f.reply(2, {}, 2, "boom");
        f.reply(3, "plain prose, no verdict");
        f.reply(4, {}, 2);
        f.reply(5, {}, 2, "boom");
        f.reply(6, {}, 2, "boom");
        for (int i = 0; i < 4; ++i)
            QVERIFY(f.check());
        QCOMPARE(f.agent->consecutiveFailures(), 2); // the prose reply reset the count
        QCOMPARE(f.transcriptTexts().last(), QStringLiteral("Turn failed: boom"));
        QVERIFY(f.transcriptTexts().contains(QStringLiteral("Turn failed: exit 2")));
        QVERIFY(f.check());
        QCOMPARE(f.agent->statusLine(), QStringLiteral("Stopped after 3 failures"));
        QCOMPARE(f.transcriptTexts().last(), QStringLiteral("Agent stopped after 3 consecutive failures."));
        QVERIFY(f.usage.contains(QStringLiteral("flow_agent_gave_up")));
        QVERIFY(!QFile::exists(folder));
    }

    void anUpdateTurnReadsTheModelsTimelineBack()
    {
        AgentFixture f([](SettingsStore& settings) { settings.setValue(QStringLiteral("flowAgentTimelineSeconds"), 15); });
        f.reply(1, briefingAnswer(QStringLiteral("t-1")));
        QVERIFY(f.startWatching(20 * 60));
        const QDateTime now = QDateTime::currentDateTime();
        const QString start = FlowSessionTimeline::clock(now.addSecs(-20 * 60));
        const QString end = FlowSessionTimeline::clock(now);
        f.agents.script(2, QStringLiteral("hook"),
                        "printf '%s' '[{\"start\":\"" + start.toUtf8() + "\",\"end\":\"" + end.toUtf8()
                            + "\",\"kind\":\"focused\",\"title\":\"writing the focus tests.\"}]' > timeline.json\n");
        f.reply(2, "{\"status\":\"on_task\",\"action\":\"none\"}");
        QVERIFY(f.check());
        const QByteArray prompt = f.agents.read(QStringLiteral("stdin-2"));
        QVERIFY(prompt.contains("TIMELINE UPDATE \xE2\x80\x94 read " + QDir(*f.agent->workDirectory()).filePath(QStringLiteral("timeline.json")).toUtf8()));
        QVERIFY(prompt.contains("Breaks (exact, from the app): (none)"));
        QCOMPARE(f.timeline->entries().size(), 1);
        QCOMPARE(f.timeline->entries().first().title, QStringLiteral("Writing the focus tests"));
        QVERIFY(f.timeline->lastModelUpdateAt().has_value());

        // The next turn is not an update turn yet.
        f.reply(3, "{\"status\":\"on_task\"}");
        QVERIFY(f.check());
        QVERIFY(!f.agents.read(QStringLiteral("stdin-3")).contains("TIMELINE UPDATE"));
    }

    void aStopDuringACheckDropsItsResult()
    {
        AgentFixture f;
        f.reply(1, briefingAnswer(QStringLiteral("t-1")));
        QVERIFY(f.startWatching());
        f.reply(2, "{\"status\":\"off_task\",\"action\":\"nudge\"}");
        f.agents.script(2, QStringLiteral("sleep"), "1");
        f.agent->tick();
        f.agent->stop();
        QTest::qWait(2500);
        QVERIFY(!f.agent->lastTickAt());
        QVERIFY(f.mirror->overlay().isToast() || f.mirror->overlay().isHidden());
    }

    void aDisabledAgentStartsNothing()
    {
        AgentFixture f([](SettingsStore& settings) { settings.setBool(QStringLiteral("flowAgentEnabled"), false); });
        f.mirror->apply(f.session());
        QCOMPARE(f.agent->statusLine(), QStringLiteral("Disabled"));
        QVERIFY(!f.agent->workDirectory());
        QCOMPARE(f.agents.callCount(), 0);
        f.agent->pause();
        QVERIFY(!f.agent->isPaused());
    }

    void aBriefingWithoutAThreadFailsToStart()
    {
        AgentFixture f;
        f.reply(1, "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"hi\"}}\n");
        f.mirror->apply(f.session());
        QVERIFY(QTest::qWaitFor([&f] { return !f.agent->isBusy(); }, 20000));
        QCOMPARE(f.agent->statusLine(), QStringLiteral("Failed to start"));
        QCOMPARE(f.transcriptTexts().last(), QStringLiteral("Couldn't start the agent: no thread id in output"));
        QVERIFY(!f.agent->workDirectory());
    }

    void goalChangesQueueOneNote()
    {
        AgentFixture f;
        f.reply(1, briefingAnswer(QStringLiteral("t-1")));
        QVERIFY(f.startWatching());
        FlowNativeSnapshot same = f.session();
        f.agent->goalsChanged(same);
        QVERIFY(f.agent->pendingNotes().isEmpty());
        FlowNativeSnapshot changed = same;
        changed.goalTasks = QList<FlowGoalTask>{{QStringLiteral("t1"), QStringLiteral("Write more")}, {QStringLiteral("t4"), QStringLiteral("Deploy")}};
        f.agent->goalsChanged(changed);
        QCOMPARE(f.agent->pendingNotes(),
                 QStringList{QStringLiteral("GOALS UPDATED. Open goals are now:\n- [g1] Write more\n- [g2] Deploy\n"
                                            "No longer open (done or removed): Review; Ship\nNewly added: Deploy")});
    }

    // MARK: Texts and parsing

    void jsonObjectsAreFoundInProse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("objects");
        QTest::newRow("prose around") << "Sure. {\"a\":1} Done." << QStringList{"{\"a\":1}"};
        QTest::newRow("brace in a string") << "{\"m\":\"}{\"} {\"b\":{\"c\":2}}" << QStringList{"{\"m\":\"}{\"}", "{\"b\":{\"c\":2}}"};
        QTest::newRow("escaped quote") << "{\"m\":\"say \\\"}\\\"\"}" << QStringList{"{\"m\":\"say \\\"}\\\"\"}"};
        QTest::newRow("open at the end") << "{\"a\":1} {\"b\":" << QStringList{"{\"a\":1}"};
        QTest::newRow("no braces") << "all good" << QStringList();
    }
    void jsonObjectsAreFoundInProse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, objects);
        QCOMPARE(FlowDistractionAgent::jsonObjects(text), objects);
    }

    void checkTextsAreBuiltToSize()
    {
        QCOMPARE(FlowDistractionAgent::formatMinutes(0), QStringLiteral("0m"));
        QCOMPARE(FlowDistractionAgent::formatMinutes(60), QStringLiteral("1h 0m"));
        QCOMPARE(FlowDistractionAgent::formatMinutes(135), QStringLiteral("2h 15m"));
        QCOMPARE(FlowDistractionAgent::captureSize(QSize(2880, 1800), 1080), QSize(1728, 1080));
        const QString text = FlowDistractionAgent::screenText({{QString(5000, QLatin1Char('a')), 0.9}, {QStringLiteral("noise"), 0.2}});
        QCOMPARE(text, QString(4000, QLatin1Char('a')) + QStringLiteral("\n[truncated]"));
        QCOMPARE(FlowDistractionAgent::screenText({{QStringLiteral("noise"), 0.29}}), QStringLiteral("[no text detected on screen]"));
    }

    void theBriefingFillsTheTemplate_data()
    {
        QTest::addColumn<qint64>("planned");   // seconds; 0 for open-ended
        QTest::addColumn<QString>("template_");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("planned 25 minutes") << qint64(25 * 60) << QString() << QString()
                                            << QStringList{"- Planned length: 25 minutes (ends around 3:25 PM).", "- The screenshot is your only evidence."};
        QTest::newRow("90 seconds") << qint64(90) << QString() << QString() << QStringList{"- Planned length: 1 minutes (ends around 3:01 PM)."};
        QTest::newRow("150 seconds") << qint64(150) << QString() << QString() << QStringList{"- Planned length: 2 minutes (ends around 3:02 PM)."};
        QTest::newRow("open-ended") << qint64(0) << QString() << QString()
                                    << QStringList{"- Open-ended: no timer, the user works until they choose to stop."};
        QTest::newRow("blank template") << qint64(0) << "  \n " << "  " << QStringList{"SESSION"};
        QTest::newRow("custom template") << qint64(0) << "{{goals}} {{unknown}} every {{tick_seconds}}s" << " be kind "
                                         << QStringList{"- [g1] Write {{unknown}} every 7s", "", "ADDITIONAL INSTRUCTIONS", "be kind"};
    }
    void theBriefingFillsTheTemplate()
    {
        QFETCH(qint64, planned);
        QFETCH(QString, template_);
        QFETCH(QString, extra);
        QFETCH(QStringList, expectedLines);
        AgentFixture f([&](SettingsStore& settings) {
            settings.setValue(QStringLiteral("flowAgentTickSeconds"), 7.9);
            settings.setString(QStringLiteral("flowAgentBriefing"), template_);
            settings.setString(QStringLiteral("flowAgentExtra"), extra);
        });
        FlowNativeSnapshot snapshot;
        snapshot.phase = FlowPhase::active;
        snapshot.sessionStartedAt = QDateTime(QDate(2026, 12, 14), QTime(15, 0)).toSecsSinceEpoch();
        if (planned)
            snapshot.sessionEndsAt = *snapshot.sessionStartedAt + planned;
        if (template_.contains(QStringLiteral("goals")))
            snapshot.goals = QStringList{QStringLiteral("Write")};
        // A start sets the session's state before its briefing runs.
        f.reply(1, {}, 1);
        f.agent->start(snapshot);
        const QStringList lines = f.agent->initialPrompt().split(QLatin1Char('\n'));
        f.agent->stop();
        for (const QString& expected : expectedLines)
            QVERIFY2(lines.contains(expected), qPrintable(expected));
        if (template_.trimmed().isEmpty()) {
            QCOMPARE(lines.size(), 32);
            QVERIFY(lines.first().contains(QStringLiteral("Roughly every 7 seconds")));
            QCOMPARE(lines.at(8), QStringLiteral("The user didn't list specific goals. Judge by continuity instead: sustained work in one arena (coding, writing, design, research...) is on task; entertainment, social feeds, and aimless browsing are off task."));
            QVERIFY(lines.at(26).startsWith(QStringLiteral("Friendly.")));
        }
    }
};

QTEST_GUILESS_MAIN(TestFlowDistractionAgent)
#include "tst_flow_distraction_agent.moc"
