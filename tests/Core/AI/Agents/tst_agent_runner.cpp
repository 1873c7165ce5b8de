#include "Core/AI/Agents/AgentProcessRunner.h"
#include "Core/AI/ChatEventStream.h"
#include "Core/AI/AITestSupport.h"
#include "Core/AI/AITestSupport.h"
#include "Core/AI/Agents/ClaudeProvider.h"
#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Core/AI/Agents/CodexProvider.h"
#include "Core/AI/LLMService.h"
#include "Core/AI/StandardTimelineProviderFactory.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Clock.h"
#include "Platform/SecretStore.h"
#include "helpers/FakeAgents.h"
#include "helpers/TestEnvironment.h"
#include "helpers/TextReading.h"

#include <QFont>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace {

QByteArray resultEnvelope(const QJsonArray& cards)
{
    const QString result = QString::fromUtf8(QJsonDocument(cards).toJson(QJsonDocument::Compact));
    QJsonObject event{{QStringLiteral("type"), QStringLiteral("result")},
                      {QStringLiteral("result"), result},
                      {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 100}, {QStringLiteral("output_tokens"), 7}}}};
    return QJsonDocument(QJsonArray{event}).toJson(QJsonDocument::Compact);
}

QJsonObject cardJson(const QString& start, const QString& end)
{
    return {{QStringLiteral("startTime"), start},     {QStringLiteral("endTime"), end},
            {QStringLiteral("category"), QStringLiteral("Work")}, {QStringLiteral("subcategory"), QString()},
            {QStringLiteral("title"), QStringLiteral("Writing the report")}, {QStringLiteral("summary"), QStringLiteral("S")},
            {QStringLiteral("detailedSummary"), QStringLiteral("D")}};
}

QList<ChatStreamEvent> drain(ChatEventStream& stream)
{
    QList<ChatStreamEvent> events;
    while (const std::optional<ChatStreamEvent> event = stream.next(QDeadlineTimer(120000)))
        events.append(*event);
    return events;
}

class StubRecognizer : public ClaudeFrameTextRecognizing {
public:
    QList<ClaudeRecognizedTextBlock> recognizeText(const QImage&) override
    {
        return {{QStringLiteral("Safari"), 0.9f, {0.4, 0.96, 0.1, 0.02}},
                {QStringLiteral("Quarterly report / draft"), 0.9f, {0.3, 0.5, 0.4, 0.03}}};
    }
};

// Answers each frame it is asked to read with the number of that reading.
class CountingRecognizer : public ClaudeFrameTextRecognizing {
public:
    QList<ClaudeRecognizedTextBlock> recognizeText(const QImage&) override
    {
        ++readings;
        return {{QStringLiteral("Reading number %1").arg(readings), 0.9f, {0.3, 0.5, 0.4, 0.03}}};
    }
    int readings = 0;
};

// Cancels the run's token as it reads a frame.
class CancellingRecognizer : public ClaudeFrameTextRecognizing {
public:
    explicit CancellingRecognizer(std::shared_ptr<CancellationToken> run) : m_run(std::move(run)) {}
    QList<ClaudeRecognizedTextBlock> recognizeText(const QImage&) override
    {
        m_run->cancel();
        return {};
    }

private:
    std::shared_ptr<CancellationToken> m_run;
};

// `count` captures a minute apart, each an empty file in `dir`.
QList<Screenshot> capturesInFiles(const QTemporaryDir& dir, int count)
{
    QList<Screenshot> captures;
    for (int i = 0; i < count; ++i) {
        Screenshot s;
        s.id = i;
        s.capturedAt = 1000 + i * 60;
        s.filePath = dir.filePath(QStringLiteral("f%1.jpg").arg(i));
        QFile(s.filePath).open(QIODevice::WriteOnly);
        captures.append(s);
    }
    return captures;
}

struct Rows {
    QMutex mutex;
    QList<LLMCallDBRecord> rows;
};

// A codex provider over fake agents, with its log rows and the waits it
// asked for between attempts.
struct CodexRoad {
    FakeAgents agents;
    CodexExecutableResolver resolver;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<QList<double>> waits = std::make_shared<QList<double>>();
    LLMLogger logger{LLMLoggerEnvironment{[rows = rows](const LLMCallDBRecord& row) {
                                              QMutexLocker locker(&rows->mutex);
                                              rows->rows.append(row);
                                          },
                                          nullptr, {}, {}}};
    TempSettings settingsFile;
    std::unique_ptr<CodexProvider> provider;

    CodexRoad()
    {
        AgentCLIEnvironment environment;
        environment.settings = &settingsFile.store;
        environment.logger = &logger;
        environment.workingDirectory = agents.path();
        environment.loadImage = [](const Screenshot&) {
            QImage image(160, 90, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return std::optional<QImage>(image);
        };
        environment.sleep = [waits = waits](double seconds) { waits->append(seconds); };
        provider = std::make_unique<CodexProvider>(environment, AgentProcessRunner(&resolver));
    }
    QList<LLMCallDBRecord> callRows() const
    {
        QMutexLocker locker(&rows->mutex);
        return rows->rows;
    }
    // Two minutes of captures, one a minute.
    static QList<Screenshot> captures()
    {
        QList<Screenshot> list;
        for (int i = 0; i < 3; ++i) {
            Screenshot s;
            s.id = i + 1;
            s.capturedAt = 1000 + i * 60;
            list.append(s);
        }
        return list;
    }
    // What `codex exec --json` prints for one answer in a thread.
    static QByteArray streamedAnswer(const QString& thread, const QString& text)
    {
        const QJsonObject started{{QStringLiteral("type"), QStringLiteral("thread.started")}, {QStringLiteral("thread_id"), thread}};
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("item.completed")},
                                  {QStringLiteral("item"), QJsonObject{{QStringLiteral("type"), QStringLiteral("agent_message")},
                                                                       {QStringLiteral("text"), text}}}};
        return QJsonDocument(started).toJson(QJsonDocument::Compact) + '\n'
               + QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
    }
    static QString cards(const QJsonArray& list) { return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)); }
};

Observation observationAt(int hour, int minute, int minutes)
{
    Observation observation;
    observation.startTs = QDateTime(QDate(2026, 3, 10), QTime(hour, minute)).toSecsSinceEpoch();
    observation.endTs = observation.startTs + minutes * 60;
    observation.observation = QStringLiteral("Writing the quarterly report");
    return observation;
}

// Whether a process runs (a zombie or a missing one does not).
bool alive(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace

class AgentRunnerTest : public QObject {
    Q_OBJECT

private:
    AgentRunRequest request(AgentTool tool, const FakeAgents& agents) const
    {
        AgentRunRequest r;
        r.tool = tool;
        r.prompt = QStringLiteral("Say it's fine");
        r.workingDirectory = agents.path();
        r.timeoutSeconds = 60;
        return r;
    }

private slots:
    void blockingRunsReadAnswersAndReportFailures()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);

        agents.script(1, QStringLiteral("stdout"), "hello\n");
        const AgentRunResult ok = runner.run(request(AgentTool::claude, agents));
        QCOMPARE(ok.exitCode, 0);
        QCOMPARE(ok.stdout_, QStringLiteral("hello"));
        QCOMPARE(agents.read(QStringLiteral("stdin-1")), QByteArray("Say it's fine"));
        QCOMPARE(ok.stderr_, QString());

        agents.script(2, QStringLiteral("exit"), "127");
        try {
            runner.run(request(AgentTool::claude, agents));
            QFAIL("expected -2");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, -2);
            QCOMPARE(error.localizedDescription,
                     QStringLiteral("claude CLI not found. Please install it and run 'claude login' in a terminal."));
        }

        QByteArray big(1048576, 'b');
        agents.script(3, QStringLiteral("stdout"), big);
        const AgentRunResult whole = runner.run(request(AgentTool::codex, agents));
        QCOMPARE(whole.rawStdout.size(), 1048576);
        QCOMPARE(agents.args(3).first(), QStringLiteral("exec"));
        QVERIFY(agents.args(3).contains(QStringLiteral("--ignore-user-config")));
    }

    void timeOutGivesPartialOutputAndLeavesNoProcess()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        agents.script(1, QStringLiteral("hook"), "sleep 300 & echo $! > \"$FAKE_AGENT_DIR/grandchild\"; echo partial; echo half >&2; sleep 300\n");
        AgentRunRequest r = request(AgentTool::claude, agents);
        r.timeoutSeconds = 20; // long enough for a login shell on a loaded machine to print
        try {
            runner.run(r);
            QFAIL("expected a time-out");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, -3);
            QCOMPARE(error.localizedDescription, QStringLiteral("CLI process timed out after 20 seconds"));
            const AgentErrorInfo info = agentErrorInfo(error);
            QCOMPARE(*info.partialStdout, QStringLiteral("partial\n"));
            QCOMPARE(*info.partialStderr, QStringLiteral("half\n"));
        }
        const pid_t grandchild = agents.read(QStringLiteral("grandchild")).trimmed().toInt();
        QVERIFY(grandchild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(grandchild), 20000);
    }

    // Every run, blocking or streamed, of either agent: the prompt is read on
    // standard input and appears neither in the agent's arguments nor in the
    // shell's command; a prompt past the system's limit for one argument
    // (128 KiB) goes through whole.
    void promptsTravelOnStandardInputOnly()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        const QString marker = QStringLiteral("Summarise my private morning");
        const QString big = marker + QString(200 * 1024, QLatin1Char('x'));
        int call = 0;
        for (const AgentTool tool : {AgentTool::claude, AgentTool::codex}) {
            for (const QString& prompt : {marker, big}) {
                AgentRunRequest blocking = request(tool, agents);
                blocking.prompt = prompt;
                blocking.imagePaths = {QStringLiteral("/tmp/frame.jpg")};
                const AgentRunResult result = runner.run(blocking);
                ++call;
                QCOMPARE(result.exitCode, 0);
                QVERIFY(!result.shellCommand->contains(marker));
                QVERIFY(!agents.read(QStringLiteral("args-%1").arg(call)).contains(marker.toUtf8()));
                const QByteArray expected = tool == AgentTool::claude
                                                ? (prompt + QStringLiteral("\nImages:\n- /tmp/frame.jpg")).toUtf8()
                                                : prompt.toUtf8();
                QCOMPARE(agents.read(QStringLiteral("stdin-%1").arg(call)), expected);
            }
            AgentStreamRequest streamed;
            streamed.tool = tool;
            streamed.prompt = marker;
            streamed.workingDirectory = agents.path();
            auto command = std::make_shared<QString>();
            streamed.onProcessStart = [command](const QString& text, const EnvironmentMap&) { *command = text; };
            drain(*runner.runStreaming(streamed));
            ++call;
            QVERIFY(!command->isEmpty() && !command->contains(marker));
            QVERIFY(!agents.read(QStringLiteral("args-%1").arg(call)).contains(marker.toUtf8()));
            QCOMPARE(agents.read(QStringLiteral("stdin-%1").arg(call)), marker.toUtf8());
        }
        QCOMPARE(agents.args(1).last(), QStringLiteral("--"));
        QCOMPARE(agents.args(4).last(), QStringLiteral("-")); // codex: "read the prompt on standard input"
        QCOMPARE(agents.args(6).last(), QStringLiteral("-"));
    }

    // An agent that prints without end is stopped at the limit of what a run
    // keeps, with a failure that says so; standard error has its own limit.
    void outputPastTheLimitStopsTheRun_data()
    {
        QTest::addColumn<QByteArray>("hook");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<QString>("message");
        const QString out = QStringLiteral("CLI output too large: the agent wrote more than 16 MiB to its output, so the run was stopped.");
        QTest::newRow("output") << QByteArray("yes 'endless output'\n") << false << out;
        QTest::newRow("errors") << QByteArray("yes 'endless errors' >&2\n") << false
                                << QStringLiteral("CLI output too large: the agent wrote more than 1 MiB to its error output, so the run was stopped.");
        QTest::newRow("streamed output") << QByteArray("yes\n") << true << out;
    }
    void outputPastTheLimitStopsTheRun()
    {
        QFETCH(QByteArray, hook);
        QFETCH(bool, streamed);
        QFETCH(QString, message);
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        agents.script(1, QStringLiteral("hook"), hook);
        if (streamed) {
            AgentStreamRequest r;
            r.tool = AgentTool::claude;
            r.prompt = QStringLiteral("hi");
            r.workingDirectory = agents.path();
            r.timeoutSeconds = 120;
            const std::shared_ptr<ChatEventStream> stream = runner.runStreaming(r);
            QList<ChatStreamEvent> events;
            try {
                while (const std::optional<ChatStreamEvent> event = stream->next(QDeadlineTimer(120000)))
                    events.append(*event);
                QFAIL("expected the stream to end with an error");
            } catch (const ProviderError& error) {
                QCOMPARE(error.code, -5);
            }
            QCOMPARE(events, QList<ChatStreamEvent>{ChatStreamEvent::error(message)});
            return;
        }
        AgentRunRequest r = request(AgentTool::claude, agents);
        r.timeoutSeconds = 120;
        try {
            runner.run(r);
            QFAIL("expected the run to be stopped");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, -5);
            QCOMPARE(error.localizedDescription, message);
        }
    }

    // A run that ends normally takes what its agent started with it, and does
    // not wait on the pipe a leftover child holds.
    void aNormalEndEndsWhatTheAgentLeftRunning()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        const QByteArray hook = "sleep 300 & echo $! > \"$FAKE_AGENT_DIR/left-$n\"\n";
        agents.script(1, QStringLiteral("hook"), hook);
        agents.script(1, QStringLiteral("stdout"), "answer\n");
        QCOMPARE(runner.run(request(AgentTool::codex, agents)).stdout_, QStringLiteral("answer"));
        const pid_t blockingChild = agents.read(QStringLiteral("left-1")).trimmed().toInt();
        QVERIFY(blockingChild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(blockingChild), 5000);

        agents.script(2, QStringLiteral("hook"), hook);
        agents.script(2, QStringLiteral("stdout"), "{\"type\":\"result\",\"result\":\"Done\"}\n");
        AgentStreamRequest streamed;
        streamed.tool = AgentTool::claude;
        streamed.prompt = QStringLiteral("hi");
        streamed.workingDirectory = agents.path();
        QCOMPARE(drain(*runner.runStreaming(streamed)), QList<ChatStreamEvent>{ChatStreamEvent::complete(QStringLiteral("Done"))});
        const pid_t streamedChild = agents.read(QStringLiteral("left-2")).trimmed().toInt();
        QVERIFY(streamedChild > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!alive(streamedChild), 5000);
    }

    void invalidTransportRetriesOnceInATemporaryHome()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        agents.script(1, QStringLiteral("stderr"), "Error: INVALID TRANSPORT in /nowhere/config.toml: bad\n");
        agents.script(1, QStringLiteral("exit"), "1");
        agents.script(2, QStringLiteral("hook"), "echo \"$CODEX_HOME\" > \"$FAKE_AGENT_DIR/home\"; test -d \"$CODEX_HOME\" && echo exists >> \"$FAKE_AGENT_DIR/home\"\n");
        agents.script(2, QStringLiteral("stdout"), "recovered\n");
        const AgentRunResult result = runner.run(request(AgentTool::codex, agents));
        QCOMPARE(result.stdout_, QStringLiteral("recovered"));
        QCOMPARE(agents.callCount(), 2);
        const QList<QByteArray> home = agents.read(QStringLiteral("home")).split('\n');
        QVERIFY(home.value(0).contains("Ombrix-codex-home-"));
        QCOMPARE(home.value(1), QByteArray("exists"));
        QVERIFY(result.environmentOverrides.contains(QStringLiteral("CODEX_HOME")));
        QVERIFY(!QFileInfo::exists(QString::fromUtf8(home.value(0))));
    }

    void streamedLinesBecomeEventsInOrder()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        const AgentProcessRunner runner(&resolver);
        agents.script(1, QStringLiteral("stdout"),
                      "{\"type\":\"system\",\"session_id\":\"s-1\"}\n"
                      "  \x1b[32m{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hel\"}}}\x1b[0m\n"
                      "\n"
                      "{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"lo\"}}}\n"
                      "{\"type\":\"result\",\"result\":\"Hello\"}");
        AgentStreamRequest claude;
        claude.tool = AgentTool::claude;
        claude.prompt = QStringLiteral("hi");
        claude.workingDirectory = agents.path();
        const QList<ChatStreamEvent> events = drain(*runner.runStreaming(claude));
        QCOMPARE(events, (QList<ChatStreamEvent>{ChatStreamEvent::sessionStarted(QStringLiteral("s-1")),
                                                 ChatStreamEvent::textDelta(QStringLiteral("Hel")),
                                                 ChatStreamEvent::textDelta(QStringLiteral("lo")),
                                                 ChatStreamEvent::complete(QStringLiteral("Hello"))}));
        QVERIFY(agents.args(1).contains(QStringLiteral("stream-json")));
        QVERIFY(!agents.args(1).contains(QStringLiteral("--dangerously-skip-permissions")));

        agents.script(2, QStringLiteral("stdout"),
                      "{\"type\":\"thread.started\",\"thread_id\":\"t-9\"}\n"
                      "{\"type\":\"item.started\",\"item\":{\"type\":\"command_execution\",\"command\":\"sqlite3 db\"}}\n"
                      "{\"type\":\"item.completed\",\"item\":{\"type\":\"command_execution\",\"aggregated_output\":\"3\",\"exit_code\":0}}\n"
                      "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"Three.\"}}\n");
        agents.script(2, QStringLiteral("stderr"), "warning: slow\n");
        agents.script(2, QStringLiteral("exit"), "1");
        AgentStreamRequest codex;
        codex.tool = AgentTool::codex;
        codex.prompt = QStringLiteral("count");
        codex.workingDirectory = agents.path();
        codex.sessionId = QStringLiteral("t-8");
        const QList<ChatStreamEvent> codexEvents = drain(*runner.runStreaming(codex));
        QCOMPARE(codexEvents, (QList<ChatStreamEvent>{ChatStreamEvent::sessionStarted(QStringLiteral("t-9")),
                                                      ChatStreamEvent::toolStart(QStringLiteral("sqlite3 db")),
                                                      ChatStreamEvent::toolEnd(QStringLiteral("3"), 0),
                                                      ChatStreamEvent::textDelta(QStringLiteral("Three.")),
                                                      ChatStreamEvent::error(QStringLiteral("warning: slow\n")),
                                                      ChatStreamEvent::complete(QStringLiteral("Three."))}));
        QCOMPARE(agents.args(2).mid(0, 3), (QStringList{QStringLiteral("exec"), QStringLiteral("resume"), QStringLiteral("t-8")}));
    }

    void claudeCardsCorrectedInTheSameSession()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        auto rows = std::make_shared<Rows>();
        LLMLogger logger(LLMLoggerEnvironment{[rows](const LLMCallDBRecord& row) {
                                                  QMutexLocker locker(&rows->mutex);
                                                  rows->rows.append(row);
                                              },
                                              nullptr, {}, {}});
        TempSettings settingsFile;
        AgentCLIEnvironment environment;
        environment.settings = &settingsFile.store;
        environment.logger = &logger;
        environment.workingDirectory = agents.path();
        environment.claudeConfigDirectory = QDir(agents.path()).filePath(QStringLiteral("claude-config"));
        ClaudeProvider provider(environment, AgentProcessRunner(&resolver));

        const qint64 start = QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toSecsSinceEpoch();
        Observation observation;
        observation.startTs = start;
        observation.endTs = start + 1800;
        observation.observation = QStringLiteral("Writing the quarterly report");
        ActivityGenerationContext context;
        context.batchObservations = {observation};

        agents.script(1, QStringLiteral("hook"),
                      "sid=$(sed -n '/^--session-id$/{n;p}' \"$FAKE_AGENT_DIR/args-1\"); mkdir -p \"" +
                          environment.claudeConfigDirectory.toUtf8() + "/projects/-w\"; touch \"" +
                          environment.claudeConfigDirectory.toUtf8() + "/projects/-w/$sid.jsonl\"\n");
        agents.script(1, QStringLiteral("stdout"),
                      resultEnvelope({cardJson(QStringLiteral("9:00 AM"), QStringLiteral("9:15 AM")),
                                      cardJson(QStringLiteral("9:15 AM"), QStringLiteral("9:30 AM"))}));
        agents.script(2, QStringLiteral("stdout"), resultEnvelope({cardJson(QStringLiteral("9:00 AM"), QStringLiteral("9:30 AM"))}));

        const CardGenerationResult result = provider.generateActivityCards({observation}, context, 42);
        QCOMPARE(result.cards.size(), 1);
        QCOMPARE(result.cards.first().endTime, QStringLiteral("9:30 AM"));
        QCOMPARE(agents.callCount(), 2);
        const QStringList first = agents.args(1);
        const QStringList second = agents.args(2);
        const QString session = first.value(first.indexOf(QStringLiteral("--session-id")) + 1);
        QVERIFY(!session.isEmpty());
        QCOMPARE(second.value(second.indexOf(QStringLiteral("--resume")) + 1), session);
        QVERIFY(agents.read(QStringLiteral("stdin-2")).startsWith("The previous JSON output has validation errors."));
        QVERIFY(!QFileInfo::exists(environment.claudeConfigDirectory + QStringLiteral("/projects/-w/") + session + QStringLiteral(".jsonl")));
        QMutexLocker locker(&rows->mutex);
        QCOMPARE(rows->rows.size(), 1);
        QCOMPARE(rows->rows.first().status, QStringLiteral("success"));
        QCOMPARE(rows->rows.first().attempt, 2);
        QVERIFY(rows->rows.first().responseHeadersJSON->contains(QStringLiteral("\"x-usage-input\":\"200\"")));
    }

    // A cancel of the batch runs ends Claude's card turn under way, and no
    // correction turn follows, though what it printed fails the check; a run
    // asked for once cancelled starts no agent.
    void aCancelEndsClaudesTurnAndStartsNoOther()
    {
        FakeAgents agents;
        CodexExecutableResolver resolver;
        TempSettings settingsFile;
        AgentCLIEnvironment environment;
        environment.settings = &settingsFile.store;
        environment.workingDirectory = agents.path();
        environment.claudeConfigDirectory = QDir(agents.path()).filePath(QStringLiteral("claude-config"));
        environment.cancellation = std::make_shared<CancellationToken>();
        ClaudeProvider provider(environment, AgentProcessRunner(&resolver));
        const qint64 start = QDateTime(QDate(2026, 3, 10), QTime(9, 0)).toSecsSinceEpoch();
        Observation observation;
        observation.startTs = start;
        observation.endTs = start + 1800;
        observation.observation = QStringLiteral("Writing the quarterly report");
        ActivityGenerationContext context;
        context.batchObservations = {observation};
        // Two cards where one is wanted, then a long wait before the end.
        agents.script(1, QStringLiteral("stdout"),
                      resultEnvelope({cardJson(QStringLiteral("9:00 AM"), QStringLiteral("9:15 AM")),
                                      cardJson(QStringLiteral("9:15 AM"), QStringLiteral("9:30 AM"))}));
        agents.script(1, QStringLiteral("sleep"), "30");

        std::thread canceller([&agents, token = environment.cancellation] {
            const QDeadlineTimer deadline(60000);
            while (agents.callCount() < 1 && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            token->cancel();
        });
        try {
            provider.generateActivityCards({observation}, context, 42);
            canceller.join();
            QFAIL("expected the cancellation");
        } catch (const ProviderError& error) {
            canceller.join();
            QVERIFY2(AgentErrors::isCancellation(error), qPrintable(error.localizedDescription));
        }
        QCOMPARE(agents.callCount(), 1);

        // The runner names each agent it starts on the log (one started and
        // ended at once may never get to count its call).
        static std::atomic<int> announced;
        static QtMessageHandler previous;
        announced = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& where, const QString& text) {
            if (text.contains(QLatin1String("Executing claude")))
                ++announced;
            previous(type, where, text);
        });
        AgentRunRequest late = request(AgentTool::claude, agents);
        late.cancellation = environment.cancellation;
        try {
            AgentProcessRunner(&resolver).run(late);
        } catch (const ProviderError& error) {
            QVERIFY(AgentErrors::isCancellation(error));
        }
        qInstallMessageHandler(previous);
        QCOMPARE(announced.load(), 0);
        QCOMPARE(agents.callCount(), 1);
    }

    // Codex transcription: a failed run and an answer with a gap are retried
    // after growing waits, the second with the problem named; the third
    // attempt's segments become the batch's observations in one success row.
    void codexTranscriptionRetriesAndCorrects()
    {
        CodexRoad road;
        road.agents.script(1, QStringLiteral("stderr"), "stream disconnected\n");
        road.agents.script(1, QStringLiteral("exit"), "1");
        road.agents.script(2, QStringLiteral("stdout"),
                           R"({"segments":[{"start":"00:00:00","end":"00:00:30","description":"Mail"},)"
                           R"({"start":"00:01:00","end":"00:02:00","description":"Report"}]})");
        road.agents.script(3, QStringLiteral("stdout"),
                           R"({"segments":[{"start":"00:01:00","end":"00:02:00","description":" Editing report.txt "},)"
                           R"({"start":"00:00:00","end":"00:01:00","description":"Reading mail"}]})");
        const QDateTime batchStart = QDateTime(QDate(2026, 3, 10), QTime(9, 0));
        const TranscriptionResult result = road.provider->transcribeScreenshots(CodexRoad::captures(), batchStart, 7);

        QCOMPARE(result.observations.size(), 2);
        QCOMPARE(result.observations.at(0).observation, QStringLiteral("Reading mail"));
        QCOMPARE(result.observations.at(0).startTs, batchStart.toSecsSinceEpoch());
        QCOMPARE(result.observations.at(1).observation, QStringLiteral("Editing report.txt"));
        QCOMPARE(result.observations.at(1).endTs, batchStart.toSecsSinceEpoch() + 120);
        QCOMPARE(result.observations.at(1).batchId, qint64(7));
        QCOMPARE(result.observations.at(1).llmModel, std::optional<QString>(QStringLiteral("codex")));
        QCOMPARE(*road.waits, (QList<double>{2, 4}));
        QCOMPARE(road.agents.callCount(), 3);
        const QStringList args = road.agents.args(1);
        QCOMPARE(args.filter(QStringLiteral("--image")).size(), 3);
        QCOMPARE(args.value(args.indexOf(QStringLiteral("-m")) + 1), QStringLiteral("gpt-5.6-luna"));
        const QByteArray first = road.agents.read(QStringLiteral("stdin-1"));
        QVERIFY(first.startsWith("Analyze these 3 screenshots from a 00:02:00 screen recording"));
        QCOMPARE(road.agents.read(QStringLiteral("stdin-2")), first);
        QVERIFY(road.agents.read(QStringLiteral("stdin-3")).startsWith(first + "\n\nPREVIOUS ATTEMPT FAILED - FIX THE FOLLOWING:\n"));
        const QList<LLMCallDBRecord> rows = road.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("success"));
        QCOMPARE(rows.first().operation, QStringLiteral("transcribe_screenshots"));
        QCOMPARE(rows.first().attempt, 3);
        QCOMPARE(rows.first().batchId, std::optional<qint64>(7));
    }

    // Three failed transcription attempts leave one failure row and the last
    // error.
    void codexTranscriptionGivesUpAfterThreeAttempts()
    {
        CodexRoad road;
        for (int call = 1; call <= 3; ++call)
            road.agents.script(call, QStringLiteral("stdout"), "I could not read the screenshots.\n");
        try {
            road.provider->transcribeScreenshots(CodexRoad::captures(), QDateTime::currentDateTime(), 8);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, -31);
        }
        QCOMPARE(road.agents.callCount(), 3);
        QCOMPARE(*road.waits, (QList<double>{2, 4}));
        const QList<LLMCallDBRecord> rows = road.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("failure"));
        QCOMPARE(rows.first().attempt, 3);
        QCOMPARE(rows.first().errorCode, std::optional<qint64>(-31));
    }

    // Codex cards that fail validation are corrected in the same thread; the
    // corrected answer is the result, in one success row.
    void codexCardsCorrectedInTheSameThread()
    {
        CodexRoad road;
        const Observation observation = observationAt(9, 0, 30);
        ActivityGenerationContext context;
        context.batchObservations = {observation};
        road.agents.script(1, QStringLiteral("stdout"),
                           CodexRoad::streamedAnswer(QStringLiteral("t-1"),
                                                     CodexRoad::cards({cardJson(QStringLiteral("9:00 AM"), QStringLiteral("9:05 AM")),
                                                                       cardJson(QStringLiteral("9:05 AM"), QStringLiteral("9:30 AM"))})));
        road.agents.script(2, QStringLiteral("stdout"),
                           CodexRoad::streamedAnswer(QStringLiteral("t-1"),
                                                     CodexRoad::cards({cardJson(QStringLiteral("9:00 AM"), QStringLiteral("9:30 AM"))})));
        const CardGenerationResult result = road.provider->generateActivityCards({observation}, context, 42);
        QCOMPARE(result.cards.size(), 1);
        QCOMPARE(result.cards.first().endTime, QStringLiteral("9:30 AM"));
        QCOMPARE(road.agents.callCount(), 2);
        const QStringList first = road.agents.args(1);
        QCOMPARE(first.value(first.indexOf(QStringLiteral("-m")) + 1), QStringLiteral("gpt-5.6-sol"));
        QVERIFY(!first.contains(QStringLiteral("resume")));
        QCOMPARE(road.agents.args(2).mid(0, 3), (QStringList{QStringLiteral("exec"), QStringLiteral("resume"), QStringLiteral("t-1")}));
        QVERIFY(road.agents.read(QStringLiteral("stdin-2")).startsWith("The previous JSON output has validation errors."));
        const QList<LLMCallDBRecord> rows = road.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("success"));
        QCOMPARE(rows.first().operation, QStringLiteral("generate_cards"));
        QCOMPARE(rows.first().attempt, 2);
    }

    // Runs that fail start over with the first prompt in a new thread; after
    // the third, one failure row holds the output, the errors and the command.
    void codexCardsGiveUpAfterThreeFailedRuns()
    {
        CodexRoad road;
        const Observation observation = observationAt(9, 0, 30);
        ActivityGenerationContext context;
        context.batchObservations = {observation};
        for (int call = 1; call <= 3; ++call) {
            road.agents.script(call, QStringLiteral("stdout"),
                               "{\"type\":\"thread.started\",\"thread_id\":\"t-" + QByteArray::number(call) + "\"}\n");
            road.agents.script(call, QStringLiteral("stderr"), "You've hit your usage limit.\n");
            road.agents.script(call, QStringLiteral("exit"), "1");
        }
        try {
            road.provider->generateActivityCards({observation}, context, 43);
            QFAIL("expected a failure");
        } catch (const ProviderError& error) {
            QCOMPARE(error.code, -4);
            QCOMPARE(error.localizedDescription, QStringLiteral("You've hit your usage limit.\n"));
        }
        QCOMPARE(road.agents.callCount(), 3);
        for (int call = 2; call <= 3; ++call) {
            QVERIFY(!road.agents.args(call).contains(QStringLiteral("resume")));
            QCOMPARE(road.agents.read(QStringLiteral("stdin-%1").arg(call)), road.agents.read(QStringLiteral("stdin-1")));
        }
        const QList<LLMCallDBRecord> rows = road.callRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("failure"));
        QCOMPARE(rows.first().attempt, 3);
        QCOMPARE(rows.first().errorCode, std::optional<qint64>(-4));
        QVERIFY(rows.first().responseBody->contains(QStringLiteral("[command]")));
        QVERIFY(rows.first().responseBody->contains(QStringLiteral("usage limit")));
    }

    void twentyCapturesMakeOneSheetOfFifteenTiles()
    {
        QTemporaryDir dir;
        QList<Screenshot> captures = capturesInFiles(dir, 20);
        std::reverse(captures.begin(), captures.end());
        const ClaudeTranscriptionInputBuilder builder(
            std::make_shared<StubRecognizer>(),
            [](const Screenshot& s) {
                QImage image(3840, 1080, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(int(s.id * 17 % 360), 200, 220));
                return std::optional<QImage>(image);
            },
            dir.filePath(QStringLiteral("root")));
        const auto input = builder.prepare(captures);
        QCOMPARE(input->tiles.size(), 15);
        QCOMPARE(input->selectedScreenshots.first().capturedAt, 1000);
        QCOMPARE(input->selectedScreenshots.last().capturedAt, 1000 + 19 * 60);
        QCOMPARE(input->durationSeconds, 19 * 60.0);
        const QImage sheet = QImageReader(input->contactSheetPath).read();
        QCOMPARE(sheet.size(), QSize(2560, 864));
        QVERIFY(input->metadataJSON.startsWith(
            QStringLiteral("[{\"app\":\"Safari\",\"i\":1,\"ocr\":\"Quarterly report / draft\",\"t\":\"00:00:00\"}")));
        QCOMPARE(QJsonDocument::fromJson(input->metadataJSON.toUtf8()).array().size(), 15);
        // Each frame is 3840 × 1080: scaled to 512 × 144 and centred, black above and below.
        QCOMPARE(QColor(sheet.pixel(256, 20)), QColor(Qt::black));
        QVERIFY(QColor(sheet.pixel(256, 144)).value() > 100);
        const QString folder = input->temporaryDirectory;
        input->cleanup();
        input->cleanup();
        QVERIFY(!QFileInfo::exists(folder));
    }

    void onlyTilesThatDifferFromTheOneBeforeAreRead()
    {
        // Twenty captures in a real segment, the unchanged ones stored as
        // repeats, as the recorder does: pictures 0, 1, 2, then 0 again.
        QTemporaryDir dir;
        const QString segment = dir.filePath(QStringLiteral("segment.mp4"));
        ManualClock clock(1000);
        auto writer = SegmentWriter::create(segment, 320, 180, clock);
        QVERIFY(writer);
        const QList<QColor> pictures{QColor(200, 40, 40), QColor(40, 200, 40), QColor(40, 40, 200)};
        QList<Screenshot> captures;
        int previous = -1;
        for (int i = 0; i < 20; ++i) {
            const int picture = i < 6 ? 0 : i < 10 ? 1 : i < 16 ? 2 : 0;
            std::optional<qint64> index;
            if (picture == previous) {
                index = writer->appendRepeat();
            } else {
                QImage image(320, 180, QImage::Format_RGB32);
                image.fill(pictures.at(picture));
                index = writer->append(image);
            }
            QVERIFY(index);
            previous = picture;
            Screenshot s;
            s.id = i + 1;
            s.capturedAt = 1000 + i * 60;
            s.filePath = segment;
            s.frameIndex = index;
            captures.append(s);
        }
        QVERIFY(writer->finish());
        std::shared_ptr<SegmentReader> reader = SegmentReader::open(segment);
        QVERIFY(reader);
        auto recognizer = std::make_shared<CountingRecognizer>();
        const ClaudeTranscriptionInputBuilder builder(
            recognizer, [reader](const Screenshot& s) { return reader->frame(*s.frameIndex); },
            dir.filePath(QStringLiteral("root")));
        const auto input = builder.prepare(captures);

        // The 15 tiles are captures 0 1 3 4 5 | 7 8 | 10 11 12 14 15 | 16 18 19:
        // four runs of one picture, the last showing picture 0 again after 2.
        QCOMPARE(recognizer->readings, 4);
        const QList<int> readingOfTile{1, 1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 4, 4, 4};
        QCOMPARE(input->tiles.size(), readingOfTile.size());
        for (qsizetype p = 0; p < input->tiles.size(); ++p)
            QCOMPARE(input->tiles.at(p).ocr, std::optional<QString>(QStringLiteral("Reading number %1").arg(readingOfTile.at(p))));
    }

    // A run stopped while its frames are decoded or read takes no further
    // step: no frame is decoded after the stop, no contact sheet is drawn,
    // and the preparation ends with the cancellation error, leaving nothing.
    void aStoppedRunPreparesNoFurther_data()
    {
        QTest::addColumn<bool>("whileReading");
        QTest::newRow("while its frames are decoded") << false;
        QTest::newRow("while their text is read") << true;
    }

    void aStoppedRunPreparesNoFurther()
    {
        QFETCH(bool, whileReading);
        QTemporaryDir dir;
        const QList<Screenshot> captures = capturesInFiles(dir, 5);
        const auto run = std::make_shared<CancellationToken>();
        int decoded = 0;
        const QString root = dir.filePath(QStringLiteral("root"));
        const ClaudeTranscriptionInputBuilder builder(
            std::make_shared<CancellingRecognizer>(run),
            [&](const Screenshot& s) {
                if (++decoded == 2 && !whileReading)
                    run->cancel();
                QImage image(640, 360, QImage::Format_RGB32);
                image.fill(QColor::fromHsv(int(s.id * 40), 200, 220));
                return std::optional<QImage>(image);
            },
            root, run);
        try {
            builder.prepare(captures);
            QFAIL("prepared after the stop");
        } catch (const ProviderError& error) {
            QVERIFY2(AgentErrors::isCancellation(error), qPrintable(error.localizedDescription));
        }
        QCOMPARE(decoded, whileReading ? 5 : 2);
        QVERIFY(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A page of an editor: a title bar, a few lines of code and, below them,
    // a status line in light grey (#C0C0C0 on white).
    static QImage editorPageWithStatus(const QString& status)
    {
        QImage frame(1280, 720, QImage::Format_RGB32);
        frame.fill(Qt::white);
        QPainter painter(&frame);
        painter.fillRect(0, 0, 1280, 36, QColor(225, 225, 225));
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(QRect(0, 0, 1280, 36), Qt::AlignCenter, QStringLiteral("report.c - Editor"));
        for (int n = 0; n < 4; ++n)
            painter.drawText(QPoint(40, 100 + n * 28), QStringLiteral("int value_%1 = compute_next(total_%2, %1);").arg(n + 1).arg(n));
        painter.setPen(QColor(0xC0, 0xC0, 0xC0));
        painter.drawText(QPoint(40, 300), status);
        painter.end();
        return frame;
    }

    // Every tile is read whole: a line that changes in a grey close to its
    // background, between two tiles that are otherwise the same, reaches the
    // agent as it now reads, not as it read in the tile before.
    void aFaintLineThatChangedIsReadAsItNowReads()
    {
        QTemporaryDir dir;
        const QList<QImage> pages{editorPageWithStatus(QStringLiteral("status: build passed in 12 seconds")),
                                  editorPageWithStatus(QStringLiteral("status: build FAILED in 97 seconds"))};
        QList<Screenshot> captures;
        for (int i = 0; i < pages.size(); ++i) {
            Screenshot s;
            s.id = i + 1;
            s.capturedAt = 1000 + i * 60;
            s.filePath = dir.filePath(QStringLiteral("f%1.png").arg(i));
            QVERIFY(QFile(s.filePath).open(QIODevice::WriteOnly));
            captures.append(s);
        }
        const ClaudeTranscriptionInputBuilder builder(
            std::make_shared<TesseractFrameTextRecognizer>(false),
            [&pages](const Screenshot& s) { return std::optional<QImage>(pages.at(s.id - 1)); },
            dir.filePath(QStringLiteral("root")));
        const auto input = builder.prepare(captures);
        QCOMPARE(input->tiles.size(), 2);
        const QString first = input->tiles.at(0).ocr.value_or(QString());
        const QString second = input->tiles.at(1).ocr.value_or(QString());
        QVERIFY2(first.contains(QStringLiteral("passed in 12 seconds")), qPrintable(first));
        QVERIFY2(second.contains(QStringLiteral("FAILED in 97 seconds")), qPrintable(second));
        QVERIFY2(!second.contains(QStringLiteral("passed")), qPrintable(second));
    }

    // The frames of a Claude transcription are read by the recogniser the
    // program builds: the model service hands its token to the provider
    // factory, which gives it to the Claude provider's recogniser. A cancel
    // of the batch runs that is no quit stops the reading of the frame under
    // way within a fraction of a second, and the frames after it are not
    // read (each takes seconds).
    void aCancelOfTheRunsStopsTheClaudeProvidersReading()
    {
        const TestEnvironment home;
        TempSettings settings;
        InMemorySecretStore secrets;
        KeychainManager keychain(secrets);
        RecordedAnalytics analytics;
        auto factory = std::make_shared<StandardTimelineProviderFactory>(&settings.store, &keychain);
        LLMService service(LLMServiceEnvironment{&settings.store, &keychain, {}, factory, &analytics.service});
        const auto claude = std::dynamic_pointer_cast<ClaudeProvider>(factory->makeClaude());
        QVERIFY(claude);
        const std::shared_ptr<ClaudeFrameTextRecognizing> recognizer = claude->environment().recognizer;
        QVERIFY(recognizer);

        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> cancelledAt = -1;
        std::atomic<bool> returned = false;
        std::thread canceller([&] {
            // In the words of the first frame.
            while (!returned && TextReading::processorTime(::getpid()) < 2000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (returned)
                return;
            cancelledAt = clock.elapsed();
            service.cancelRuns();
        });
        const QList<QList<ClaudeRecognizedTextBlock>> texts = recognizer->recognizeFrames(
            {TextReading::screenOfText(), TextReading::screenOfText(50), TextReading::screenOfText(40)});
        const qint64 returnedAt = clock.elapsed();
        returned = true;
        canceller.join();
        QVERIFY(!ApplicationQuit::hasBegun());
        QVERIFY2(cancelledAt >= 0, "the frames were read before the runs were cancelled");
        QCOMPARE(texts.size(), 3);
        QCOMPARE(std::count_if(texts.cbegin(), texts.cend(), [](const auto& blocks) { return !blocks.isEmpty(); }), 0);
        // Ordinarily a few hundredths of a second; the bound leaves room for
        // a busy machine.
        QVERIFY2(returnedAt - cancelledAt < 2000, qPrintable(QString::number(returnedAt - cancelledAt)));
    }

    void tesseractReadsTheApplicationFromAnEditorTitleBar()
    {
        QImage frame(1600, 900, QImage::Format_RGB32);
        frame.fill(QColor(250, 250, 250));
        QPainter painter(&frame);
        painter.fillRect(0, 0, 1600, 40, QColor(230, 230, 230));
        QFont title;
        title.setPixelSize(22);
        painter.setFont(title);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(QRect(0, 0, 1600, 40), Qt::AlignCenter, QStringLiteral("Visual Studio Code"));
        QFont body;
        body.setPixelSize(20);
        painter.setFont(body);
        painter.drawText(QPoint(80, 200), QStringLiteral("int main() { return quarterlyReport(); }"));
        painter.end();
        const QList<ClaudeRecognizedTextBlock> blocks = TesseractFrameTextRecognizer().recognizeText(frame);
        QVERIFY(!blocks.isEmpty());
        QCOMPARE(ClaudeTranscriptionInputBuilder::conservativeAppHint(blocks.first().text), std::optional<QString>(QStringLiteral("Visual Studio Code")));
        QVERIFY(blocks.first().boundingBox.y > 0.9);
    }
};

QTEST_MAIN(AgentRunnerTest)
#include "tst_agent_runner.moc"
