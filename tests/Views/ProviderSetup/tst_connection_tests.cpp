#include "Core/AI/AITestSupport.h"
#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "Views/ProviderSetup/ConnectionTests.h"
#include "Utilities/SecretScrubber.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "helpers/FakeAgents.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/LoopbackHttpServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

const int kWait = 60000;

struct Fixture : RecordedCallLog {
    LoopbackHttpServer server;
    HttpClient http;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    TempSettings settings;
    GeminiAPIHelper gemini{&http, &logger, server.baseUrl()};

    ProviderSetupServices services()
    {
        ProviderSetupServices s;
        s.settings = &settings.store;
        s.keychain = &keychain;
        s.analytics = &analytics.service;
        s.gemini = &gemini;
        s.http = &http;
        return s;
    }
    QStringList eventNames() const { return analytics.sink->names(); }
    // A connection test runs on the global pool against `http` and `gemini`
    // and is not waited for by its model.
    ~Fixture()
    {
        drainGlobalPool();
        KeychainQueue::waitUntilIdle();
    }
};

QByteArray chatAnswer(const QString& content)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                              QJsonObject{{QStringLiteral("content"), content}}}}}}})
        .toJson();
}

} // namespace

class TestConnectionTests : public QObject {
    Q_OBJECT
private slots:
    // MARK: Gemini

    void geminiVerdicts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("event");
        QTest::newRow("200") << 200 << true << "Connection successful." << "connection_test_succeeded";
        QTest::newRow("429 is a working key") << 429 << true << "API key works, but Gemini is rate limited right now."
                                              << "connection_test_succeeded";
        QTest::newRow("403") << 403 << false << "Invalid or missing API key" << "connection_test_failed";
    }
    void geminiVerdicts()
    {
        QFETCH(int, status);
        QFETCH(bool, passed);
        QFETCH(QString, message);
        QFETCH(QString, event);
        Fixture f;
        f.server.setHandler([status](const LoopbackRequest&) {
            return status == 200 ? LoopbackResponse::json(200, candidateBody(QStringLiteral("ok")))
                                 : LoopbackResponse::json(status, "{}");
        });
        GeminiConnectionTest test(f.services());
        QSignalSpy completed(&test, &GeminiConnectionTest::testCompleted);
        test.testConnection(QStringLiteral(" AIza typed\nKEY "), QStringLiteral("gemini-3.5-flash-lite"));
        QVERIFY(test.isTesting());
        QCOMPARE(test.verdict(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QCOMPARE(completed.first().first().toBool(), passed);
        QVERIFY(!test.isTesting());
        QCOMPARE(test.resultIsSuccess(), passed);
        QCOMPARE(test.resultMessage(), message);
        // What a screen reader is told, passed or failed: the line shown.
        QCOMPARE(test.verdict(), message);
        QCOMPARE(f.server.requests().first().header("x-goog-api-key"), QByteArray("AIzatypedKEY"));
        QCOMPARE(f.eventNames().filter(QStringLiteral("connection_test_")), (QStringList{"connection_test_started", event}));
        if (status == 429) {
            const QVariantMap properties = f.events(event).last().properties;
            QCOMPARE(properties.value("status").toString(), QStringLiteral("rate_limited"));
            QCOMPARE(properties.value("model").toString(), QStringLiteral("gemini-3.5-flash-lite"));
        }
    }

    // Gemini accepts the key but gives no candidate (it blocked the prompt):
    // the key works.
    void geminiReplyWithoutCandidatesProvesTheKey()
    {
        Fixture f;
        GeminiStandIn standIn;
        standIn.setMode(GeminiStandIn::Mode::answerWithoutCandidates);
        GeminiAPIHelper helper{&f.http, &f.logger, standIn.baseUrl()};
        ProviderSetupServices services = f.services();
        services.gemini = &helper;
        GeminiConnectionTest test(services);
        QSignalSpy completed(&test, &GeminiConnectionTest::testCompleted);
        test.testConnection(QStringLiteral("AIzaKEY"), QStringLiteral("gemini-3.5-flash-lite"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QVERIFY(completed.first().first().toBool());
        QCOMPARE(test.resultMessage(), QStringLiteral("Connection successful."));
        QCOMPARE(standIn.generateContentCount(), 1);
        QCOMPARE(f.callRows().size(), 1);
        QCOMPARE(f.callRows().first().status, QStringLiteral("success"));
    }

    void geminiWithoutAnyKeyFailsAtOnce()
    {
        Fixture f;
        GeminiConnectionTest test(f.services());
        QSignalSpy completed(&test, &GeminiConnectionTest::testCompleted);
        test.testConnection(QStringLiteral("   "), QStringLiteral("gemini-3.8-flash"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QVERIFY(!test.isTesting());
        QCOMPARE(test.resultMessage(), QStringLiteral("No API key found. Enter your API key first."));
        QVERIFY(f.server.requests().isEmpty());

        // A blank field tests the stored key.
        f.keychain.store(QStringLiteral("AIzaSTORED"), QStringLiteral("gemini"));
        f.server.enqueue(LoopbackResponse::json(200, candidateBody(QStringLiteral("ok"))));
        test.testConnection(QString(), QStringLiteral("gemini-3.8-flash"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, kWait);
        QCOMPARE(f.server.requests().first().header("x-goog-api-key"), QByteArray("AIzaSTORED"));
    }

    // MARK: Errors as shown

    void shownErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("hasDetails");
        QTest::newRow("short stays whole") << "HTTP 401: bad key" << "HTTP 401: bad key" << false;
        QTest::newRow("blank lines and CRLF") << "one\r\n\r\ntwo\rthree" << "one\ntwo\nthree" << false;
        QTest::newRow("a fourth line is cut") << "1\n2\n3\n4" << "1\n2\n3…" << true;
        QTest::newRow("one long line") << QString(400, QLatin1Char('a')) << QString(300, QLatin1Char('a')) + "…" << true;
        QTest::newRow("accents count once") << QString(300, QLatin1Char('e')).replace("e", "e\u0301")
                                           << QString(300, QLatin1Char('e')).replace("e", "e\u0301") << false;
        QTest::newRow("a registered key is masked") << "echo sk-registered-0123456789 back"
                                                   << "echo <redacted> back" << false;
    }
    void shownErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, summary);
        QFETCH(bool, hasDetails);
        SecretScrubber::registerSecret(QStringLiteral("sk-registered-0123456789"));
        const ShownError shown = ShownError::from(text);
        QCOMPARE(shown.summary, summary);
        QCOMPARE(!shown.details.isEmpty(), hasDetails);
        if (hasDetails)
            QCOMPARE(shown.details, text.trimmed());
    }

    // MARK: Endpoint

    void endpointVerdicts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("meaningful");
        QTest::addColumn<QString>("message"); // empty: passes
        QTest::newRow("200 with an answer") << 200 << chatAnswer("White") << true << "";
        QTest::newRow("200 empty content, local") << 200 << chatAnswer("  ") << false << "";
        QTest::newRow("200 empty content, compatible")
            << 200 << chatAnswer("  ") << true << "The endpoint returned an empty or unsupported response.";
        QTest::newRow("200 no choices, compatible") << 200 << QByteArray("{\"choices\":[]}") << true
                                                    << "The endpoint returned an empty or unsupported response.";
        QTest::newRow("200 not JSON, compatible")
            << 200 << QByteArray("hello") << true << "The endpoint returned an empty or unsupported response.";
        QTest::newRow("401") << 401 << QByteArray("bad key") << true << "HTTP 401: bad key";
        QTest::newRow("201 is not 200") << 201 << chatAnswer("White") << false << "HTTP 201: " + QString::fromUtf8(chatAnswer("White"));
    }
    void endpointVerdicts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, meaningful);
        QFETCH(QString, message);
        Fixture f;
        f.server.enqueue(LoopbackResponse::json(status, body));
        EndpointConnectionTest test(f.services());
        QSignalSpy completed(&test, &EndpointConnectionTest::testCompleted);
        test.runTest(f.server.baseUrl(), QStringLiteral("model "), QStringLiteral("sk-key"), QStringLiteral("custom"),
                     meaningful, false);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QCOMPARE(completed.first().first().toBool(), message.isEmpty());
        // A long reply shows its first lines; the whole of it is kept for the details.
        QCOMPARE(test.resultMessage(), ShownError::from(message).summary);
        QCOMPARE(test.resultDetails(), ShownError::from(message).details);
        // What a screen reader is told of it.
        QCOMPARE(test.verdict(), message.isEmpty() ? QStringLiteral("Test successful.") : ShownError::from(message).summary);

        const LoopbackRequest request = f.server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer sk-key"));
        const QJsonObject sent = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sent.value("model").toString(), QStringLiteral("model ")); // untrimmed
        QCOMPARE(sent.value("max_tokens").toInt(), 10);
        QVERIFY(!sent.contains("temperature") && !sent.contains("stream"));
        const QJsonArray parts = sent.value("messages").toArray().first().toObject().value("content").toArray();
        QCOMPARE(parts.at(0).toObject().value("text").toString(), EndpointTestRequest::prompt());
        QVERIFY(parts.at(1).toObject().value("image_url").toObject().value("url").toString().startsWith("data:image/jpeg;base64,"));
    }

    void endpointAuthorizationByEngine_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("ollama sends none") << "ollama" << "sk-key" << QByteArray();
        QTest::newRow("custom with a blank key sends none") << "custom" << "   " << QByteArray();
        QTest::newRow("lmstudio sends the server token") << "lmstudio" << "" << QByteArray("Bearer qp-harbor");
    }
    void endpointAuthorizationByEngine()
    {
        QFETCH(QString, engine);
        QFETCH(QString, key);
        QFETCH(QByteArray, authorization);
        Fixture f;
        f.server.enqueue(LoopbackResponse::json(200, chatAnswer("White")));
        EndpointConnectionTest test(f.services());
        QSignalSpy completed(&test, &EndpointConnectionTest::testCompleted);
        test.runTest(f.server.baseUrl() + "/v1", QStringLiteral("m"), key, engine, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QVERIFY(test.success());
        QCOMPARE(f.server.requests().first().header("authorization"), authorization);
    }

    void endpointTooSlowFailsOnlyWhereTheLimitApplies()
    {
        Fixture f;
        ProviderSetupServices services = f.services();
        services.localLatencyLimitSeconds = 0.3;
        LoopbackResponse slow = LoopbackResponse::json(200, chatAnswer("White"));
        slow.delayMs = 800;
        f.server.enqueue(slow);
        f.server.enqueue(slow);
        EndpointConnectionTest test(services);
        QSignalSpy completed(&test, &EndpointConnectionTest::testCompleted);
        test.runTest(f.server.baseUrl(), QStringLiteral("m"), {}, QStringLiteral("lmstudio"), false, true);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, kWait);
        QCOMPARE(test.resultMessage(), EndpointTestRequest::slowMachineMessage());
        test.runTest(f.server.baseUrl(), QStringLiteral("m"), {}, QStringLiteral("custom"), true, false);
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 2, kWait);
        QVERIFY(test.success());
    }

    void endpointRefusesBadOrInsecureAddresses_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("start");
        QTest::newRow("blank") << "   " << "Invalid base URL";
        QTest::newRow("plain http elsewhere") << "http://llm.example.com" << "Refusing to send an API key";
    }
    void endpointRefusesBadOrInsecureAddresses()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, start);
        Fixture f;
        EndpointConnectionTest test(f.services());
        QSignalSpy completed(&test, &EndpointConnectionTest::testCompleted);
        test.runTest(baseURL, QStringLiteral("m"), QStringLiteral("sk"), QStringLiteral("custom"), true, false);
        QCOMPARE(completed.size(), 1);
        QVERIFY2(test.resultMessage().startsWith(start), qPrintable(test.resultMessage()));
        if (baseURL.startsWith("http"))
            QVERIFY(test.resultMessage().contains(QStringLiteral("https")));
    }

    // MARK: Command-line agent

    void agentRuleTable_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("reason"); // empty: passes
        QTest::newRow("sentence ending in 4") << 0 << "The answer is 4" << "" << "";
        QTest::newRow("14 passes") << 0 << "14" << "" << "";
        QTest::newRow("digit on stderr") << 0 << "" << "4" << "";
        QTest::newRow("four spelled out") << 0 << "four" << "" << "unexpected_output";
        QTest::newRow("empty") << 0 << "  " << "" << "empty_response";
        QTest::newRow("login marker any case") << 1 << "" << "Please Run /LOGIN" << "auth_error";
        QTest::newRow("401 on stdout") << 1 << "401 UNAUTHORIZED" << "" << "auth_error";
        QTest::newRow("stderr") << 1 << "" << QString(400, QLatin1Char('x')) << "nonzero_exit_with_stderr";
        QTest::newRow("silent failure") << 1 << "" << "" << "nonzero_exit_no_stderr";
    }
    void agentRuleTable()
    {
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, reason);
        const auto failure = AgentTestRules::failure({out, err, exitCode, {}, {}}, CLITool::claude);
        QCOMPARE(failure ? failure->second : QString(), reason);
        if (reason == QLatin1String("nonzero_exit_with_stderr"))
            QCOMPARE(failure->first, QStringLiteral("CLI error: ") + QString(150, QLatin1Char('x')));
    }

    void agentRunsThroughFakeCLIs_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QByteArray>("exitCode");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("message");
        QTest::newRow("claude says 4") << "claude" << QByteArray("4\n") << QByteArray() << QByteArray("0") << true << "";
        QTest::newRow("codex says 4") << "codex" << QByteArray("4\n") << QByteArray() << QByteArray("0") << true << "";
        QTest::newRow("claude not signed in")
            << "claude" << QByteArray() << QByteArray("Invalid API key · Please run /login\n") << QByteArray("1") << false
            << "Claude CLI is not signed in. Run 'claude login' in a terminal to authenticate.";
        QTest::newRow("exit 127 reads as not installed")
            << "claude" << QByteArray() << QByteArray() << QByteArray("127") << false
            << "claude CLI not found. Please install it and run 'claude login' in a terminal.";
    }
    void agentRunsThroughFakeCLIs()
    {
        QFETCH(QString, tool);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QByteArray, exitCode);
        QFETCH(bool, passed);
        QFETCH(QString, message);
        FakeAgents agents;
        agents.script(1, QStringLiteral("stdout"), out);
        agents.script(1, QStringLiteral("stderr"), err);
        agents.script(1, QStringLiteral("exit"), exitCode);
        Fixture f;
        CodexExecutableResolver resolver;
        ProviderSetupServices services = f.services();
        services.codexResolver = &resolver;
        AgentConnectionTest test(services);
        QSignalSpy completed(&test, &AgentConnectionTest::testCompleted);
        test.runTest(tool);
        QVERIFY(test.isTesting());
        QCOMPARE(test.verdict(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 120000);
        QCOMPARE(completed.first().first().toBool(), passed);
        QCOMPARE(test.success(), passed);
        if (!passed) {
            QVERIFY2(test.resultMessage().compare(message, Qt::CaseInsensitive) == 0, qPrintable(test.resultMessage()));
            QVERIFY(test.debugOutput().startsWith(QStringLiteral("Tool: ")));
        }
        // What a screen reader is told: the line the view shows.
        QCOMPARE(test.verdict(), passed ? QStringLiteral("Test successful.") : test.resultMessage());
        QVERIFY(agents.read("stdin-1").contains("What is 2+2?"));
        QVERIFY(!agents.read("args-1").contains("What is 2+2?"));
        QCOMPARE(f.eventNames().first(), QStringLiteral("chat_cli_test_started"));
        QCOMPARE(f.eventNames().last(), passed ? QStringLiteral("chat_cli_test_succeeded") : QStringLiteral("chat_cli_test_failed"));
    }

    void agentMissingFromThePathIsNotInstalled()
    {
        FakeAgents agents;
        QFile::remove(agents.bin(QStringLiteral("claude")));
        Fixture f;
        AgentConnectionTest test(f.services());
        QSignalSpy completed(&test, &AgentConnectionTest::testCompleted);
        test.runTest(QStringLiteral("claude"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, 120000);
        if (QFileInfo::exists(QStringLiteral("/usr/local/bin/claude")) || QFileInfo::exists(QStringLiteral("/usr/bin/claude")))
            QSKIP("a real claude is installed on this machine");
        QCOMPARE(test.resultMessage(), QStringLiteral("Claude CLI not found. Install it and run 'claude login' in a terminal."));
        QVERIFY(test.debugOutput().endsWith(QStringLiteral("Installations found: none")));
        QCOMPARE(f.analytics.sink->events().last().properties.value("failure_reason").toString(), QStringLiteral("cli_not_found"));

        // Detection says the same.
        const CLIDetectionReport report = CLIDetector::detect(CLITool::claude);
        QCOMPARE(report.state, CLIDetectionState::notFound());
        QVERIFY(!report.resolvedPath);
    }

    void detectionReadsTheVersionLine()
    {
        FakeAgents agents;
        const CLIDetectionReport report = CLIDetector::detect(CLITool::claude);
        QCOMPARE(report.state, CLIDetectionState::installed(QStringLiteral("claude-cli 0.46.0")));
        QCOMPARE(report.resolvedPath, std::optional<QString>("claude"));
        CodexExecutableResolver resolver;
        const CLIDetectionReport codex = CLIDetector::detect(CLITool::codex, &resolver);
        QVERIFY(codex.state.isInstalled());
        QCOMPARE(codex.resolvedPath, std::optional(agents.bin(QStringLiteral("codex"))));
        QVERIFY(!codex.stderr_);
    }

    void copiedDiagnosticsHideCredentials()
    {
        const AgentTestOutput output{QStringLiteral("five\n"), QStringLiteral(" "), 0,
                                     QStringLiteral("claude -p 'What is 2+2?'"),
                                     {{QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-secret-value")},
                                      {QStringLiteral("ANTHROPIC_AUTH_TOKEN"), QStringLiteral("tok-secret")},
                                      {QStringLiteral("CODEX_HOME"), QStringLiteral("/tmp/it's")}}};
        const QString log = AgentTestRules::diagnosticLog(output, CLITool::claude, QStringLiteral("/bin/bash"), QString());
        QCOMPARE(log, QStringLiteral("Tool: Claude\n\nExit code: 0\n\nShell: /bin/bash\n\n"
                                     "Command executed:\nclaude -p 'What is 2+2?'\n\n"
                                     "Environment overrides:\nANTHROPIC_AUTH_TOKEN=<redacted>\nCODEX_HOME='/tmp/it'\\''s'\n"
                                     "OPENAI_API_KEY=<redacted>\n\nstdout:\nfive\n"));
        QVERIFY(!log.contains(QStringLiteral("secret")));
    }

    void terminalCommandIsCopiedAsPlainText()
    {
        Fixture f;
        ProviderSetupServices::install(f.services());
        TerminalCommandCopier copier;
        ProviderSetupServices::reset();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        copier.copy(QStringLiteral("ollama pull qwen3-vl:4b"), QStringLiteral("Run this command:"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ollama pull qwen3-vl:4b"));
        QVERIFY(copier.isCopied());
        QCOMPARE(f.eventNames(), QStringList{"terminal_command_copied"});
        QTRY_VERIFY_WITH_TIMEOUT(!copier.isCopied(), 10000);
    }
};

QTEST_MAIN(TestConnectionTests)
#include "tst_connection_tests.moc"
