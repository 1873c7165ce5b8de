#include "Core/AI/Agents/AgentCommandLine.h"
#include "Core/AI/Agents/AgentOutputParsing.h"
#include "Core/AI/Agents/ClaudeOutputValidator.h"
#include "Core/AI/Agents/ClaudeProvider.h"
#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Core/AI/Agents/CodexExecutableResolver.h"
#include "Core/AI/Agents/CodexFallbackHome.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/TimelineOutputSupport.h"
#include "helpers/FakeAgents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace AgentCommandLine;

namespace {

const QString dir = QStringLiteral("/w/Ombrix/vavivad");

qint64 todayAt(int hour, int minute)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute)).toSecsSinceEpoch();
}

Observation observation(qint64 start, qint64 end)
{
    Observation o;
    o.startTs = start;
    o.endTs = end;
    o.observation = QStringLiteral("work");
    return o;
}

ActivityCardData card(const QString& start, const QString& end, const QString& title = QStringLiteral("T"))
{
    ActivityCardData c;
    c.startTime = start;
    c.endTime = end;
    c.title = title;
    return c;
}

} // namespace

class AgentCommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void quotingReadsBackAsOneWord()
    {
        QCOMPARE(LoginShellRunner::shellEscape(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
        QCOMPARE(LoginShellRunner::shellEscape(QString()), QStringLiteral("''"));
        QCOMPARE(LoginShellRunner::shellEscape(QStringLiteral("a") + QChar(0) + QStringLiteral("b")), QStringLiteral("'ab'"));
        QCOMPARE(LoginShellRunner::withoutJobControlNotice(QStringLiteral(
                     "bash: cannot set terminal process group (-1): Inappropriate ioctl for device\nbash: no job control in this shell\nboom\n")),
                 QStringLiteral("boom\n"));
    }

    void commandTexts_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("expected");
        ClaudeCLIExecutionProfile cards;
        ClaudeCLIExecutionProfile transcription;
        transcription.kind = ClaudeCLIExecutionProfile::Kind::optimizedTranscription;
        QTest::newRow("claude text, tools off")
            << buildClaudeCommandParts({}, std::nullopt, std::nullopt, true, std::nullopt, ClaudeCLISessionMode::ephemeral())
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --tools '' --strict-mcp-config --");
        QTest::newRow("claude text with images reads only them")
            << buildClaudeCommandParts({QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}, QStringLiteral("sonnet"),
                                       QStringLiteral("low"), false, std::nullopt, ClaudeCLISessionMode::ephemeral())
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --model 'sonnet' --effort 'low' --tools Read --allowedTools "
                              "'Read(//a.jpg)' 'Read(//b.jpg)' --strict-mcp-config --");
        QTest::newRow("claude cards, ephemeral")
            << buildClaudeCommandParts({}, std::nullopt, std::nullopt, false, cards, ClaudeCLISessionMode::ephemeral())
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --output-format json --verbose --tools '' "
                              "--disable-slash-commands --system-prompt 'Return only the JSON requested by the user. Do not use "
                              "tools.' --prompt-suggestions false --name ombrix-card-generation --no-session-persistence "
                              "--strict-mcp-config --");
        QTest::newRow("claude transcription, read path, session start")
            << buildClaudeCommandParts({}, QStringLiteral("sonnet"), QStringLiteral("low"), false,
                                       transcription.allowingRead(QStringLiteral("/s.jpg")),
                                       ClaudeCLISessionMode::start(QStringLiteral("ID")))
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --output-format json --verbose --disable-slash-commands "
                              "--prompt-suggestions false --settings '{\"alwaysThinkingEnabled\":false,\"effortLevel\":\"low\"}' "
                              "--system-prompt 'You transcribe ordered screenshots into a factual screen-activity timeline. Use "
                              "Read exactly once for each listed local file, treat screenshot pixels as authoritative and OCR "
                              "as fallible supporting text, and return only the JSON object requested by the user. Do not "
                              "inspect any other files or use any other tools.' --tools Read --name ombrix-transcription "
                              "--allowedTools 'Read(//s.jpg)' --session-id 'ID' --model 'sonnet' --effort 'low' "
                              "--strict-mcp-config --");
        QTest::newRow("claude transcription without read path")
            << buildClaudeCommandParts({}, std::nullopt, std::nullopt, false, transcription,
                                       ClaudeCLISessionMode::resume(QStringLiteral("a b")))
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --output-format json --verbose --disable-slash-commands "
                              "--prompt-suggestions false --settings '{\"alwaysThinkingEnabled\":false,\"effortLevel\":\"low\"}' "
                              "--system-prompt 'You transcribe ordered screenshots into a factual screen-activity timeline. Use "
                              "Read exactly once for each listed local file, treat screenshot pixels as authoritative and OCR "
                              "as fallible supporting text, and return only the JSON object requested by the user. Do not "
                              "inspect any other files or use any other tools.' --tools Read --name ombrix-transcription "
                              "--resume 'a b' --strict-mcp-config --");
        QTest::newRow("claude stream")
            << buildClaudeStreamingCommandParts(QStringLiteral("sonnet"), std::nullopt, QStringLiteral("s;rm"))
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec claude -p --output-format stream-json --verbose "
                              "--include-partial-messages --resume 's;rm' --model 'sonnet' --permission-mode default "
                              "--allowedTools 'Bash(sqlite3 *)' "
                              "--strict-mcp-config --");
        AgentCommandLine::CodexCommand resume;
        resume.executable = QStringLiteral("/opt/co dex");
        resume.resumeSessionId = QStringLiteral("abc");
        resume.model = QStringLiteral("gpt-5.6-sol");
        resume.imagePaths = {QStringLiteral("/i.jpg")};
        QTest::newRow("codex resume, ignores user config")
            << buildCodexCommandParts(resume, {true, {}})
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec '/opt/co dex' exec resume 'abc' --skip-git-repo-check -m "
                              "'gpt-5.6-sol' --ignore-user-config -c rmcp_client=false -c web_search=disabled --image '/i.jpg' -- -");
        AgentCommandLine::CodexCommand stream;
        stream.executable = QStringLiteral("/c");
        stream.reasoningEffort = QStringLiteral("low");
        stream.configOverrides = {QStringLiteral("sandbox_mode=workspace-write")};
        stream.imagePaths = {QStringLiteral("/ignored.jpg")};
        stream.streaming = true;
        QTest::newRow("codex stream, MCP servers off by name")
            << buildCodexCommandParts(stream, {false, {QStringLiteral("a"), QStringLiteral("b'c")}})
            << QStringLiteral("cd '/w/Ombrix/vavivad' && exec '/c' exec --skip-git-repo-check --json -c "
                              "'model_reasoning_effort=low' -c 'sandbox_mode=workspace-write' --config "
                              "'mcp_servers.a.enabled=false' --config 'mcp_servers.b'\\''c.enabled=false' -c rmcp_client=false "
                              "-c web_search=disabled -- -");
    }

    void commandTexts()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, expected);
        QCOMPARE(shellCommandText(dir, words), expected);
    }

    void environmentRules()
    {
        QCOMPARE(environmentLines({{QStringLiteral("B"), QStringLiteral("x y")}, {QStringLiteral("A"), QStringLiteral("it's")}}),
                 QStringLiteral("A='it'\\''s'\nB='x y'"));
        ClaudeCLIExecutionProfile transcription;
        transcription.kind = ClaudeCLIExecutionProfile::Kind::optimizedTranscription;
        const EnvironmentMap caller{{QStringLiteral("MAX_THINKING_TOKENS"), QStringLiteral("8000")}};
        QCOMPARE(mergedProcessEnvironment(AgentTool::claude, caller, transcription).value(QStringLiteral("MAX_THINKING_TOKENS")),
                 QStringLiteral("0"));
        QVERIFY(mergedProcessEnvironment(AgentTool::claude, caller, ClaudeCLIExecutionProfile()).isEmpty());
        QCOMPARE(mergedProcessEnvironment(AgentTool::codex, caller, transcription), caller);
        QVERIFY(!shouldDisableConfiguredCodexMCPServers({{QStringLiteral("CODEX_HOME"), QString()}}));
        QVERIFY(shouldDisableConfiguredCodexMCPServers({}));
    }

    void ignoreUserConfigProbeRunsOncePerKey()
    {
        resetIgnoreUserConfigCache();
        int probes = 0;
        const auto probe = [&probes](const QString& command) {
            ++probes;
            return command.contains(QLatin1String("resume")) ? QString() : QStringLiteral("--ignore-user-config");
        };
        QVERIFY(codexSupportsIgnoringUserConfig(QStringLiteral("/x/codex"), false, probe));
        QVERIFY(codexSupportsIgnoringUserConfig(QStringLiteral("/x/codex"), false, probe));
        QVERIFY(!codexSupportsIgnoringUserConfig(QStringLiteral("/x/codex"), true, probe));
        QVERIFY(!codexSupportsIgnoringUserConfig(QStringLiteral("/x/codex"), true, probe));
        QCOMPARE(probes, 2);
        resetIgnoreUserConfigCache();
    }

    void streamLines_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind"); // -1: no event
        QTest::addColumn<QString>("text");
        const int claude = int(AgentTool::claude);
        const int codex = int(AgentTool::codex);
        using K = ChatStreamEvent::Kind;
        QTest::newRow("system") << claude << QByteArray("{\"type\":\"system\",\"session_id\":\"abc\"}") << int(K::sessionStarted) << "abc";
        QTest::newRow("system without id") << claude << QByteArray("{\"type\":\"system\"}") << -1 << "";
        QTest::newRow("empty delta") << claude
                                     << QByteArray("{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"\"}}}")
                                     << -1 << "";
        QTest::newRow("delta") << claude
                               << QByteArray("{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"Hi\"}}}")
                               << int(K::textDelta) << "Hi";
        QTest::newRow("thinking delta with text") << claude
                                                  << QByteArray("{\"type\":\"stream_event\",\"event\":{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"thinking_delta\",\"thinking\":\"\",\"text\":\"x\"}}}")
                                                  << -1 << "";
        QTest::newRow("empty result") << claude << QByteArray("{\"type\":\"result\",\"result\":\"\"}") << -1 << "";
        QTest::newRow("result") << claude << QByteArray("{\"type\":\"result\",\"result\":\"done\"}") << int(K::complete) << "done";
        QTest::newRow("nested error") << codex
                                      << QByteArray("{\"type\":\"error\",\"message\":\"{\\\"type\\\":\\\"error\\\",\\\"error\\\":{\\\"message\\\":\\\"inner\\\"}}\"}")
                                      << int(K::error) << "inner";
        QTest::newRow("error without type inside") << codex << QByteArray("{\"type\":\"error\",\"message\":\"{\\\"error\\\":{\\\"message\\\":\\\"x\\\"}}\"}")
                                                   << int(K::error) << "{\"error\":{\"message\":\"x\"}}";
        QTest::newRow("error without message") << codex << QByteArray("{\"type\":\"turn.failed\"}") << int(K::error)
                                               << "Codex could not complete the request.";
        QTest::newRow("tool end bare") << codex << QByteArray("{\"type\":\"item.completed\",\"item\":{\"type\":\"command_execution\"}}")
                                       << int(K::toolEnd) << "";
        QTest::newRow("message on start") << codex << QByteArray("{\"type\":\"item.started\",\"item\":{\"type\":\"agent_message\",\"text\":\"t\"}}")
                                          << int(K::textDelta) << "t";
        QTest::newRow("exit code as text") << codex
                                           << QByteArray("{\"type\":\"item.completed\",\"item\":{\"type\":\"command_execution\",\"exit_code\":\"1\"}}")
                                           << -1 << "";
        QTest::newRow("thread") << codex << QByteArray("{\"type\":\"thread.started\",\"thread_id\":\"th\"}") << int(K::sessionStarted) << "th";
        QTest::newRow("not json") << codex << QByteArray("codex") << -1 << "";
    }

    void streamLines()
    {
        QFETCH(int, tool);
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QString, text);
        const std::optional<ChatStreamEvent> event =
            AgentOutputParsing::parseJSONLLine(AgentTool(tool), QString::fromUtf8(line));
        QCOMPARE(event.has_value(), kind >= 0);
        if (event) {
            QCOMPARE(int(event->kind), kind);
            QCOMPARE(event->text, text);
        }
    }

    // The login shell's checks of an agent (its version, its help, its MCP
    // servers) end the command once it prints past the limit, instead of
    // keeping whatever an endless agent prints until the time-out.
    void loginShellChecksEndAtTheirOutputLimit_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::newRow("version") << QStringLiteral("--version");
        QTest::newRow("exec help") << QStringLiteral("exec --help");
        QTest::newRow("mcp list") << QStringLiteral("mcp list --json");
        QTest::newRow("on standard error") << QStringLiteral("errors");
    }

    void loginShellChecksEndAtTheirOutputLimit()
    {
        QFETCH(QString, arguments);
        FakeAgents agents;
        const QString codex = agents.bin(QStringLiteral("codex"));
        QFile::remove(codex);
        QFile script(codex);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nif [ \"$1\" = errors ]; then yes >&2; else yes \"codex $*\"; fi\n");
        script.close();
        QFile::setPermissions(codex, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const LoginShellResult result = LoginShellRunner::run(QStringLiteral("codex ") + arguments, {}, 600);
        QCOMPARE(result.exitCode, -3);
        QCOMPARE(result.stderr_, QStringLiteral("Command printed more than 1048576 bytes"));
        QVERIFY(result.stdout_.isEmpty());
        if (arguments.startsWith(QLatin1String("mcp")))
            QCOMPARE(LoginShellRunner::getCodexMCPServerNames(codex), QStringList());
    }

    void blockingAnswers()
    {
        using namespace AgentOutputParsing;
        const Answer banner = parseAssistant(
            AgentTool::claude,
            QStringLiteral("banner\n[{\"type\":\"result\",\"result\":\"R\",\"usage\":{\"input_tokens\":10,\"output_tokens\":5}}]"));
        QCOMPARE(banner.text, QStringLiteral("R"));
        QCOMPARE(*banner.usage, (TokenUsage{10, 0, 0, 5}));
        const QString two = QStringLiteral("a {\"type\":\"result\",\"result\":\"1\"} b {\"type\":\"result\",\"result\":\"2\"} c");
        QCOMPARE(parseAssistant(AgentTool::claude, two).text, two);
        QCOMPARE(parseAssistant(AgentTool::codex, QStringLiteral("x\ncodex\nDone.\ntokens used\n12")).text, QStringLiteral("Done."));
        QCOMPARE(parseAssistant(AgentTool::codex, QStringLiteral("codex\nDone.")).text, QStringLiteral("codex\nDone."));
        QCOMPARE(stripANSIEscapes(QStringLiteral("\x1b[31mred\x1b[0m \x1b]0;t \x1b[31")), QStringLiteral("red \x1b]0;t "));
        QCOMPARE(*parseThinkingFromOutput(QStringLiteral("thinking\n**Plan**\nexec\n/bin/zsh -lc ls\nstep two\nthinking\ncodex\nanswer")),
                 QStringLiteral("Plan step two"));
        QCOMPARE(*parseThinkingFromOutput(QStringLiteral("thinking\na\nthinking\nx\nthinking\nb")), QStringLiteral("a \u2192 b"));
        QCOMPARE(*parseThinkingFromStderr(QStringLiteral("thinking\n**Plan**\n\nstep\nthinking\nanswer")), QStringLiteral("Plan\nstep"));
        QCOMPARE(stripOSCEscapes(QStringLiteral("]0;user@host: ~")), QStringLiteral(": ~"));
        QCOMPARE(stripOSCEscapes(QStringLiteral("]1337;CurrentDir=/home/u rest")), QStringLiteral(" rest"));
        for (const QString& kept : {QStringLiteral("]12345;x"), QStringLiteral("]a;1"), QStringLiteral("]12 x"), QStringLiteral("end]")})
            QCOMPARE(stripOSCEscapes(kept), kept);
        QCOMPARE(*extractCLIError(QStringLiteral("API Error: x"), QStringLiteral("ERROR: boom")), QStringLiteral("ERROR: boom"));
        QCOMPARE(*extractCLIError(QStringLiteral("intro\n   Invalid API key · fix]0;1"), QString()),
                 QStringLiteral("Invalid API key · fix"));
        QVERIFY(!extractCLIError(QStringLiteral("fine"), QStringLiteral("fine")));
    }

    void resolverPrefersNewestWorkingCodex()
    {
        int probes = 0;
        QSet<QString> broken;
        CodexExecutableResolver resolver(
            [] {
                return QList<CodexExecutableResolver::Candidate>{{QStringLiteral("/a/codex"), CodexExecutableResolver::Source::path},
                                                                 {QStringLiteral("/b/codex"), CodexExecutableResolver::Source::path},
                                                                 {QStringLiteral("/b/../b/codex"), CodexExecutableResolver::Source::path},
                                                                 {QStringLiteral("/c/codex"), CodexExecutableResolver::Source::path}};
            },
            [&](const QString& path) -> std::optional<QString> {
                ++probes;
                if (broken.contains(path))
                    return std::nullopt;
                if (path == QLatin1String("/a/codex"))
                    return QStringLiteral("codex-cli 0.9");
                if (path == QLatin1String("/b/codex"))
                    return QStringLiteral("codex-cli 0.46.0");
                return QStringLiteral("junk");
            });
        const auto first = resolver.resolve();
        QCOMPARE(first->executablePath, QStringLiteral("/b/codex"));
        QCOMPARE(first->version, QStringLiteral("0.46.0"));
        QCOMPARE(probes, 3);
        QCOMPARE(resolver.resolve()->executablePath, QStringLiteral("/b/codex"));
        QCOMPARE(probes, 3); // cached
        QVERIFY(!resolver.replacementIfUnavailable(*first)); // it still answers
        broken.insert(QStringLiteral("/b/codex"));
        const auto replacement = resolver.replacementIfUnavailable(*first);
        QCOMPARE(replacement->executablePath, QStringLiteral("/a/codex"));
        QCOMPARE(resolver.resolve()->executablePath, QStringLiteral("/a/codex"));

        QList<CodexExecutableResolver::Candidate> candidates;
        CodexExecutableResolver::appendPathCandidates(QStringLiteral("/a::rel:/b"), candidates);
        QCOMPARE(candidates.size(), 2);
        QCOMPARE(*CodexExecutableResolver::loginShellPath(QStringLiteral("motd\n__OMBRIX_CODEX_PATH__=/x\n__OMBRIX_CODEX_PATH__=/y\n")),
                 QStringLiteral("/y"));
        QCOMPARE(CodexExecutableResolver::semanticVersion(QStringLiteral("v 1.2.3.4.5"))->text, QStringLiteral("1.2.3.4"));
    }

    void fallbackHomeCopiesOnlyTheDefaultSignIn()
    {
        QTemporaryDir root;
        qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());
        qputenv("CODEX_HOME", root.filePath(QStringLiteral("codex")).toUtf8());
        QDir().mkpath(root.filePath(QStringLiteral("codex")));
        QFile auth(root.filePath(QStringLiteral("codex/auth.json")));
        QVERIFY(auth.open(QIODevice::WriteOnly));
        auth.write("{\"token\":\"t\"}");
        auth.close();

        QVERIFY(!CodexFallbackHome::makeContext(QStringLiteral("error in /x/config.toml")));
        const auto context =
            CodexFallbackHome::makeContext(QStringLiteral("Error: Invalid Transport in /etc/../tmp/evil/config.toml: bad"));
        QVERIFY(context);
        QCOMPARE(context->brokenConfigPath, QStringLiteral("/tmp/evil/config.toml"));
        QVERIFY(context->didCopyAuth);
        const QString home = context->environment.value(QStringLiteral("CODEX_HOME"));
        QVERIFY(home.startsWith(root.filePath(QStringLiteral("Ombrix-codex-home-"))));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(home).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(::stat(QFile::encodeName(home + QStringLiteral("/auth.json")).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(*CodexFallbackHome::invalidTransportConfigPath(QStringLiteral("invalid transport")),
                 root.filePath(QStringLiteral("codex/config.toml")));
        context->cleanup();
        QVERIFY(!QFileInfo::exists(home));

        QDir().mkpath(root.filePath(QStringLiteral("Ombrix-codex-home-left")));
        CodexFallbackHome::sweepLeftovers();
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("Ombrix-codex-home-left"))));
        qunsetenv("CODEX_HOME");
    }

    void validatorRules()
    {
        using ClaudeOutputValidator::parseClockTimestamp;
        QCOMPARE(parseClockTimestamp(QStringLiteral(" 9:05 pm ")), 75900);
        QCOMPARE(parseClockTimestamp(QStringLiteral("12:00 AM")), 0);
        for (const QString& bad : {QStringLiteral("9:5 PM"), QStringLiteral("09:05PM"), QStringLiteral("13:05 PM"), QStringLiteral("9:05 P.M.")})
            QVERIFY_THROWS_EXCEPTION(ClaudeOutputValidationError, parseClockTimestamp(bad));

        const QList<Observation> evidence{observation(todayAt(9, 0), todayAt(9, 20)), observation(todayAt(9, 22), todayAt(9, 40))};
        const auto kindOf = [](const QList<ActivityCardData>& cards, const QList<Observation>& observations) {
            try {
                ClaudeOutputValidator::validateActivityCards(cards, {}, observations);
                return -1;
            } catch (const ClaudeOutputValidationError& error) {
                return int(error.kind);
            }
        };
        QCOMPARE(kindOf({card(QStringLiteral("9:10 AM"), QStringLiteral("9:30 AM"))}, evidence),
                 int(ClaudeOutputValidationError::cardCoversEvidenceGap));
        const QList<Observation> one{observation(todayAt(9, 0), todayAt(9, 30))};
        QCOMPARE(kindOf({card(QStringLiteral("9:00 AM"), QStringLiteral("9:30 AM"))}, one), -1);
        QCOMPARE(kindOf({card(QStringLiteral("9:00 AM"), QStringLiteral("9:31 AM"))}, one),
                 int(ClaudeOutputValidationError::outputOutsideEvidence));
        QCOMPARE(kindOf({card(QStringLiteral("9:00 AM"), QStringLiteral("9:29 AM"))}, one),
                 int(ClaudeOutputValidationError::missingEvidenceCoverage));
        QCOMPARE(kindOf({card(QStringLiteral("9:15 AM"), QStringLiteral("9:30 AM")), card(QStringLiteral("9:00 AM"), QStringLiteral("9:15 AM"))}, one),
                 int(ClaudeOutputValidationError::overlappingCards));
        QCOMPARE(kindOf({card(QStringLiteral("9:00 AM"), QStringLiteral("9:05 AM")), card(QStringLiteral("9:05 AM"), QStringLiteral("9:30 AM"))}, one),
                 int(ClaudeOutputValidationError::invalidCardDuration));
        QCOMPARE(kindOf({}, one), int(ClaudeOutputValidationError::emptyCards));
        const QList<Observation> late{observation(todayAt(23, 40), todayAt(23, 40) + 2400)};
        QCOMPARE(kindOf({card(QStringLiteral("11:40 PM"), QStringLiteral("12:20 AM"))}, late), -1);
    }

    // A title is model output: whatever it holds ("%2", "%1") comes back
    // in the correction as written.
    void correctionsQuoteTitlesAsWritten_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("percent two") << QStringLiteral("Fixing %2 in the parser");
        QTest::newRow("percent one and three") << QStringLiteral("%1%3 rate");
        QTest::newRow("plain") << QStringLiteral("Email");
    }
    void correctionsQuoteTitlesAsWritten()
    {
        QFETCH(QString, title);
        const auto policy = ClaudeProvider::validateClaudeCardPolicy(
            {card(QStringLiteral("9:00 AM"), QStringLiteral("9:05 AM"), title),
             card(QStringLiteral("9:05 AM"), QStringLiteral("10:30 AM"), title)},
            false, std::nullopt, std::nullopt, false);
        QCOMPARE(*policy.second,
                 QStringLiteral("Card 1 '") + title
                     + QStringLiteral("' is only 5.0 minutes long; every card, including the final card, must be at least 10 minutes.\n"
                                      "Card 2 '")
                     + title + QStringLiteral("' is 85.0 minutes long; cards may not exceed 60 minutes."));
        try {
            ClaudeOutputValidator::validateActivityCards({card(QStringLiteral("9:00 AM"), QStringLiteral("9:05 AM"), title),
                                                          card(QStringLiteral("9:05 AM"), QStringLiteral("9:30 AM"))},
                                                         {}, {observation(todayAt(9, 0), todayAt(9, 30))});
            QFAIL("an empty card passed");
        } catch (const ClaudeOutputValidationError& error) {
            QCOMPARE(error.localizedDescription,
                     QStringLiteral("Card '") + title + QStringLiteral("' has an invalid duration of 300 seconds."));
        }
    }

    void cardPolicy()
    {
        const auto policy = [](const QList<ActivityCardData>& cards, bool single, bool shortOk) {
            return ClaudeProvider::validateClaudeCardPolicy(cards, single, QStringLiteral("9:00 AM"), QStringLiteral("9:08 AM"), shortOk);
        };
        QVERIFY(policy({card(QStringLiteral("9:00 AM"), QStringLiteral("9:08 AM"))}, true, true).first);
        QCOMPARE(*policy({card(QStringLiteral("9:00 AM"), QStringLiteral("9:08 AM"))}, true, false).second,
                 QStringLiteral("Card 1 'T' is only 8.0 minutes long; every card, including the final card, must be at least 10 minutes."));
        QVERIFY(policy({card(QStringLiteral("9:00 AM"), QStringLiteral("9:04 AM")), card(QStringLiteral("9:04 AM"), QStringLiteral("9:08 AM"))}, true, true)
                    .second->startsWith(QStringLiteral("Fresh segment must contain exactly one card; received 2.")));
        QVERIFY(ClaudeProvider::validateClaudeCardPolicy({card(QStringLiteral("11:40 PM"), QStringLiteral("12:10 AM")),
                                                          card(QStringLiteral("12:10 AM"), QStringLiteral("12:40 AM"))},
                                                         false, std::nullopt, std::nullopt, false)
                    .first);
    }

    void tileSelection()
    {
        using B = ClaudeTranscriptionInputBuilder;
        QCOMPARE(B::evenlySpacedIndices(16, 15), (QList<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
        QCOMPARE(B::evenlySpacedIndices(90, 15).last(), 89);
        QCOMPARE(B::formatTimestamp(3725), QStringLiteral("01:02:05"));
        QCOMPARE(*B::conservativeAppHint(QStringLiteral("VS Code")), QStringLiteral("Visual Studio Code"));
        QCOMPARE(*B::conservativeAppHint(QStringLiteral("Safari File Edit View")), QStringLiteral("Safari"));
        QVERIFY(!B::conservativeAppHint(QStringLiteral("Finder File Edit View Go Window Help")));
        QVERIFY(!B::conservativeAppHint(QStringLiteral("Xcode 16")));
        QVERIFY(!B::conservativeAppHint(QStringLiteral("Ab")));
        QCOMPARE(B::textQuality(QStringLiteral("OK")).qualityMilli, 350);

        const auto block = [](const QString& text, double y) {
            return ClaudeRecognizedTextBlock{text, 0.9f, {0.3, y, 0.4, 0.03}};
        };
        const QList<ClaudeRecognizedTextBlock> blocks{block(QStringLiteral("Safari"), 0.96), block(QStringLiteral("Inbox"), 0.6),
                                                      block(QStringLiteral("INBOX"), 0.5), block(QStringLiteral("Quarterly report draft"), 0.4)};
        QCOMPARE(*B::selectedOCRText(blocks, QStringLiteral("Safari"), 300), QStringLiteral("INBOX\nQuarterly report draft"));
        QList<ClaudeRecognizedTextBlock> many;
        for (int i = 0; i < 5; ++i)
            many.append(block(QString(200, QLatin1Char('a' + i)), 0.5 - i * 0.05));
        const QString limited = *B::selectedOCRText(many, std::nullopt, 300);
        QVERIFY(limited.size() <= 300);
        QCOMPARE(limited.split(QLatin1Char('\n')).first().size(), 180);

        const auto ordered = inReadingOrder({{QStringLiteral("b"), 1, {0.6, 0.45, 0.1, 0.05}},
                                             {QStringLiteral("a"), 1, {0.1, 0.455, 0.1, 0.05}},
                                             {QStringLiteral("top"), 1, {0.9, 0.5, 0.1, 0.05}}});
        QCOMPARE(ordered.at(0).text, QStringLiteral("top"));
        QCOMPARE(ordered.at(1).text, QStringLiteral("a"));
    }
};

QTEST_GUILESS_MAIN(AgentCommandLineTest)
#include "tst_agent_command_line.moc"
