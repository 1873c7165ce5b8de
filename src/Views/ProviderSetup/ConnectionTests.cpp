#include "Views/ProviderSetup/ConnectionTests.h"

#include "Core/AI/Agents/AgentProcessRunner.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Core/AI/Gemini/GeminiModelPreference.h"
#include "Core/AI/Local/LocalEndpointUtilities.h"
#include "Core/AI/Local/OllamaProvider.h"
#include "Core/Storage/ProviderKeyNames.h"
#include "Utilities/SecretScrubber.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TextCounting.h"
#include "Utilities/TextTrimming.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("ConnectionTests", text); }

// What a test that passes or fails found, in the words its view shows:
// none while it runs.
QString passedOrFailure(bool testing, bool passed, const QString& failure)
{
    if (testing)
        return {};
    return passed ? tr("Test successful.") : failure;
}

void putOnClipboard(const QString& text)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
}

} // namespace

// MARK: Shown errors

ShownError ShownError::from(const QString& text)
{
    QString whole = SecretScrubber::scrub(text);
    whole.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    whole.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString trimmed = whole.trimmed();
    QStringList lines;
    for (const QString& line : trimmed.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    bool cut = lines.size() > lineLimit;
    QString summary = lines.mid(0, lineLimit).join(QLatin1Char('\n'));
    if (graphemeCount(summary) > characterLimit) {
        summary = graphemePrefix(summary, characterLimit).trimmed();
        cut = true;
    }
    if (!cut)
        return {summary, QString()};
    return {summary + QStringLiteral("…"), trimmed};
}

// MARK: Gemini

GeminiConnectionTest::GeminiConnectionTest(QObject* parent) : GeminiConnectionTest(ProviderSetupServices::current(), parent) {}

GeminiConnectionTest::GeminiConnectionTest(const ProviderSetupServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
}

void GeminiConnectionTest::finish(bool passed, const QString& message)
{
    m_isTesting = false;
    m_result = std::pair{passed, ShownError::from(message)};
    emit changed();
    emit testCompleted(passed);
}

void GeminiConnectionTest::copyDetails() const
{
    if (m_result && !m_result->second.details.isEmpty())
        putOnClipboard(m_result->second.details);
}

void GeminiConnectionTest::testConnection(const QString& apiKeyOverride, const QString& modelId)
{
    if (m_isTesting)
        return;
    const QString typed = withoutWhitespace(apiKeyOverride);
    if (!typed.isEmpty()) {
        start(typed, modelId);
        return;
    }
    // No key typed: the stored one, read on the keychain queue.
    m_isTesting = true;
    m_result.reset();
    emit changed();
    KeychainManager* keychain = m_services.keychain;
    KeychainQueue::run<QString>(
        this, [keychain] { return withoutWhitespace(keychain->retrieve(ProviderKeyNames::geminiSecret()).value_or(QString())); },
        [this, modelId](const QString& stored) {
            m_isTesting = false;
            start(stored, modelId);
        });
}

void GeminiConnectionTest::start(const QString& key, const QString& modelId)
{
    const GeminiModel model = geminiModelFromID(modelId).value_or(GeminiModel::flash38);
    AnalyticsService* analytics = m_services.analytics;
    const QString provider = QStringLiteral("gemini");
    if (key.isEmpty()) {
        finish(false, tr("No API key found. Enter your API key first."));
        analytics->capture(QStringLiteral("connection_test_failed"),
                           {{QStringLiteral("provider"), provider}, {QStringLiteral("error_code"), QStringLiteral("no_api_key")}});
        return;
    }
    m_isTesting = true;
    m_result.reset();
    emit changed();
    analytics->capture(QStringLiteral("connection_test_started"),
                       {{QStringLiteral("provider"), provider}, {QStringLiteral("model"), geminiModelID(model)}});

    struct Outcome {
        enum class Kind { success, rateLimited, failure } kind = Kind::failure;
        QString message;
        GeminiModel model = GeminiModel::flash38;
        qint64 errorCode = 0;
    };
    GeminiAPIHelper* helper = m_services.gemini;
    m_run.run(
        [helper, key, model]() -> Outcome {
            try {
                const auto result = helper->testConnection(key, GeminiModelPreference{model});
                return {Outcome::Kind::success, {}, result.model, 0};
            } catch (const GeminiAPIHelper::APIError& error) {
                if (error.kind == GeminiAPIHelper::APIError::Kind::rateLimited)
                    return {Outcome::Kind::rateLimited, {}, error.model.value_or(model), 0};
                return {Outcome::Kind::failure, error.localizedDescription(), model, qint64(error.kind)};
            } catch (const ProviderError& error) {
                return {Outcome::Kind::failure, error.localizedDescription, model, error.code};
            } catch (const std::exception& error) {
                return {Outcome::Kind::failure, QString::fromUtf8(error.what()), model, -1};
            }
        },
        [this, analytics, provider](const Outcome& outcome) {
            switch (outcome.kind) {
            case Outcome::Kind::success:
                finish(true, tr("Connection successful."));
                analytics->capture(QStringLiteral("connection_test_succeeded"),
                                   {{QStringLiteral("provider"), provider},
                                    {QStringLiteral("model"), geminiModelID(outcome.model)}});
                break;
            case Outcome::Kind::rateLimited:
                finish(true, tr("API key works, but Gemini is rate limited right now."));
                analytics->capture(QStringLiteral("connection_test_succeeded"),
                                   {{QStringLiteral("provider"), provider},
                                    {QStringLiteral("status"), QStringLiteral("rate_limited")},
                                    {QStringLiteral("model"), geminiModelID(outcome.model)}});
                break;
            case Outcome::Kind::failure:
                finish(false, outcome.message);
                analytics->capture(QStringLiteral("connection_test_failed"),
                                   {{QStringLiteral("provider"), provider},
                                    {QStringLiteral("error_code"), QString::number(outcome.errorCode)}});
                break;
            }
        });
}

// MARK: Endpoint

namespace EndpointTestRequest {

QString prompt() { return tr("What color is this image? Answer with a single word."); }

QString slowMachineMessage()
{
    return tr("It took longer than 30 seconds, so your machine doesn't appear powerful enough to run this model locally.");
}

QString blankImageDataURL()
{
    static const QString url = [] {
        QImage image(1280, 720, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG"))
            return QString();
        return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
    }();
    return url;
}

QJsonObject body(const QString& modelId)
{
    const OllamaProvider::ChatMessage message{
        QStringLiteral("user"),
        {OllamaProvider::MessageContent::fromText(prompt()),
         {QStringLiteral("image_url"), std::nullopt, blankImageDataURL()}}};
    return {{QStringLiteral("model"), modelId},
            {QStringLiteral("messages"), QJsonArray{message.toJson()}},
            {QStringLiteral("max_tokens"), 10}};
}

std::optional<QString> failure(const Exchange& exchange, bool requiresMeaningfulResponse,
                               std::optional<double> latencyLimitSeconds)
{
    if (latencyLimitSeconds && exchange.elapsedSeconds > *latencyLimitSeconds)
        return slowMachineMessage();
    if (exchange.transportFailed)
        return exchange.transportError;
    if (exchange.status != 200) {
        const QString text = QString::fromUtf8(exchange.body);
        const bool valid = text.toUtf8() == exchange.body;
        return QStringLiteral("HTTP %1: %2").arg(exchange.status).arg(valid ? text : QString());
    }
    if (!requiresMeaningfulResponse)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(exchange.body, &error);
    const auto decoded =
        error.error == QJsonParseError::NoError ? OllamaProvider::ChatResponse::fromJson(document) : std::nullopt;
    if (decoded && !decoded->contents.isEmpty() && !decoded->firstContent().trimmed().isEmpty())
        return std::nullopt;
    return tr("The endpoint returned an empty or unsupported response.");
}

} // namespace EndpointTestRequest

EndpointConnectionTest::EndpointConnectionTest(QObject* parent)
    : EndpointConnectionTest(ProviderSetupServices::current(), parent)
{
}

EndpointConnectionTest::EndpointConnectionTest(const ProviderSetupServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
}

void EndpointConnectionTest::setValue(QString& field, const QString& value)
{
    if (field == value)
        return;
    field = value;
    // Whatever was tested, or is being tested, was another set of values.
    m_run.cancel();
    m_isTesting = false;
    m_success = false;
    m_failure.reset();
    emit changed();
}

void EndpointConnectionTest::finish(const std::optional<QString>& failure)
{
    m_isTesting = false;
    m_success = !failure;
    m_failure = failure ? std::optional(ShownError::from(*failure)) : std::nullopt;
    emit changed();
    emit testCompleted(m_success);
}

QString EndpointConnectionTest::verdict() const
{
    return passedOrFailure(m_isTesting, m_success, resultMessage());
}

void EndpointConnectionTest::copyDetails() const
{
    if (m_failure && !m_failure->details.isEmpty())
        putOnClipboard(m_failure->details);
}

void EndpointConnectionTest::runTest(const QString& baseURL, const QString& modelId, const QString& apiKey,
                                     const QString& engine, bool requiresMeaningfulResponse, bool enforcesLocalLatencyLimit)
{
    setBaseURL(baseURL);
    setModelId(modelId);
    setApiKey(apiKey);
    setEngine(engine);
    runTest(requiresMeaningfulResponse, enforcesLocalLatencyLimit);
}

void EndpointConnectionTest::runTest(bool requiresMeaningfulResponse, bool enforcesLocalLatencyLimit)
{
    if (m_isTesting)
        return;
    m_isTesting = true;
    m_success = false;
    m_failure.reset();
    emit changed();

    const std::optional<QUrl> url = LocalEndpointUtilities::chatCompletionsURL(m_baseURL);
    if (!url) {
        finish(tr("Invalid base URL"));
        return;
    }
    // The request carries an image, so it goes over plain http only to this
    // computer or the local network, as the providers' own requests do.
    if (const std::optional<QString> refusal = LocalEndpointUtilities::insecureTransportMessage(*url)) {
        finish(*refusal);
        return;
    }

    const LocalEngine engine = localEngineFromText(m_engine).value_or(LocalEngine::custom);
    HttpRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}};
    const QString key = m_apiKey.trimmed();
    // An endpoint may echo the key in its error page; it is masked there.
    SecretScrubber::registerSecret(key);
    if (engine == LocalEngine::custom && !key.isEmpty())
        request.headers.append({"Authorization", "Bearer " + key.toUtf8()});
    if (engine == LocalEngine::lmstudio) {
        const QString token = m_services.settings->value(OllamaProvider::lmStudioTokenKey()).toString();
        request.headers.append(
            {"Authorization", "Bearer " + (token.isEmpty() ? OllamaProvider::defaultLMStudioToken() : token).toUtf8()});
    }
    request.body = QJsonDocument(EndpointTestRequest::body(m_modelId)).toJson(QJsonDocument::Compact);
    request.timeoutSeconds = 35;
    request.deadlineSeconds = 35;

    const std::optional<double> limit =
        enforcesLocalLatencyLimit ? std::optional(m_services.localLatencyLimitSeconds.value_or(30)) : std::nullopt;
    HttpClient* http = m_services.http;
    m_run.run(
        [http, request] {
            QElapsedTimer timer;
            timer.start();
            const HttpResponse response = http->send(request);
            EndpointTestRequest::Exchange exchange;
            exchange.elapsedSeconds = double(timer.nsecsElapsed()) / 1e9;
            exchange.transportFailed = !response.isCompleted();
            exchange.transportError = response.outcome == HttpResponse::Outcome::timedOut
                                          ? tr("The request timed out.")
                                          : (response.errorString.isEmpty() ? tr("No response") : response.errorString);
            exchange.status = response.status;
            exchange.body = response.body;
            return exchange;
        },
        // A change of the fields cancels the run: its result is not for them.
        [this, requiresMeaningfulResponse, limit](const EndpointTestRequest::Exchange& exchange) {
            finish(EndpointTestRequest::failure(exchange, requiresMeaningfulResponse, limit));
        });
}

// MARK: Command-line agent

namespace AgentTestRules {

QString prompt() { return tr("What is 2+2? Answer with just the number."); }

bool parseForSuccess(const AgentTestOutput& output)
{
    return (output.stdout_ + QLatin1Char(' ') + output.stderr_).contains(QLatin1Char('4'));
}

std::optional<QString> detectAuthError(const AgentTestOutput& output, CLITool tool)
{
    const QString text = (output.stdout_ + QLatin1Char(' ') + output.stderr_).toLower();
    static const char* const markers[] = {"invalid api key",  "please run /login", "401 unauthorized",
                                          "not logged in",    "codex auth",        "claude login",
                                          "authentication required", "unauthorized"};
    for (const char* marker : markers) {
        if (text.contains(QLatin1String(marker))) {
            return tool == CLITool::claude
                       ? tr("Claude CLI is not signed in. Run 'claude login' in a terminal to authenticate.")
                       : tr("Codex CLI is not signed in. Run 'codex auth' in a terminal to authenticate.");
        }
    }
    return std::nullopt;
}

std::optional<std::pair<QString, QString>> failure(const AgentTestOutput& output, CLITool tool)
{
    if (output.exitCode != 0) {
        if (const auto auth = detectAuthError(output, tool))
            return std::pair{*auth, QStringLiteral("auth_error")};
        const QString stderrText = output.stderr_.trimmed();
        if (!stderrText.isEmpty())
            return std::pair{tr("CLI error: ") + stderrText.left(150), QStringLiteral("nonzero_exit_with_stderr")};
        return std::pair{tool == CLITool::codex
                             ? tr("Codex CLI returned an error. You may need to sign in — run 'codex auth' in a terminal.")
                             : tr("Claude CLI returned an error. You may need to sign in — run 'claude login' in a terminal."),
                         QStringLiteral("nonzero_exit_no_stderr")};
    }
    if (parseForSuccess(output))
        return std::nullopt;
    if (!output.stdout_.trimmed().isEmpty())
        return std::pair{QStringLiteral("Got: \"") + output.stdout_.left(100) + QStringLiteral("\" — expected '4'"),
                         QStringLiteral("unexpected_output")};
    return std::pair{tr("CLI returned empty response. Make sure you're signed in."), QStringLiteral("empty_response")};
}

bool looksLikeCredential(const QString& name)
{
    const QString upper = name.toUpper();
    static const char* const parts[] = {"KEY", "TOKEN", "SECRET", "PASSWORD", "PASSWD", "CREDENTIAL", "AUTH", "COOKIE", "SESSION"};
    for (const char* part : parts) {
        if (upper.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

QString diagnosticLog(const AgentTestOutput& output, CLITool tool, const QString& shell,
                      const std::optional<QString>& installations)
{
    QStringList lines{QStringLiteral("Tool: ") + cliToolShortName(tool),
                      QStringLiteral("Exit code: ") + QString::number(output.exitCode), QStringLiteral("Shell: ") + shell};
    if (output.shellCommand)
        lines << QStringLiteral("Command executed:\n") + *output.shellCommand;
    if (!output.environmentOverrides.isEmpty()) {
        QStringList entries;
        for (auto it = output.environmentOverrides.cbegin(); it != output.environmentOverrides.cend(); ++it) {
            // A credential handed to the agent stays out of a log meant to be pasted elsewhere.
            const QString value = looksLikeCredential(it.key()) ? QStringLiteral("<redacted>")
                                                                : LoginShellRunner::shellEscape(it.value());
            entries << it.key() + QLatin1Char('=') + value;
        }
        lines << QStringLiteral("Environment overrides:\n") + entries.join(QLatin1Char('\n'));
    }
    if (installations && !installations->isEmpty())
        lines << QStringLiteral("Installations found:\n") + *installations;
    if (!output.stdout_.trimmed().isEmpty())
        lines << QStringLiteral("stdout:\n") + output.stdout_;
    if (!output.stderr_.trimmed().isEmpty())
        lines << QStringLiteral("stderr:\n") + output.stderr_;
    return lines.join(QStringLiteral("\n\n"));
}

} // namespace AgentTestRules

namespace {

// "which -a <tool>" in the login shell: the lines found, empty when it ran
// and found nothing, none when it failed.
std::optional<QString> installationsFound(CLITool tool)
{
    const LoginShellResult which =
        LoginShellRunner::run(QStringLiteral("which -a ") + cliToolExecutableName(tool), {}, 5);
    if (which.exitCode != 0)
        return std::nullopt;
    return which.stdout_.trimmed();
}

struct AgentRunOutcome {
    std::optional<AgentTestOutput> output;
    std::optional<ProviderError> error;
    std::optional<QString> installations; // the "which -a" lines
    bool whichFailed = false;
    qint64 durationMs = 0;
};

} // namespace

AgentConnectionTest::AgentConnectionTest(QObject* parent) : AgentConnectionTest(ProviderSetupServices::current(), parent) {}

AgentConnectionTest::AgentConnectionTest(const ProviderSetupServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
}

QVariantMap AgentConnectionTest::baseProperties(CLITool tool) const
{
    return {{QStringLiteral("provider"), QStringLiteral("chat_cli")},
            {QStringLiteral("provider_id"), tool == CLITool::codex ? QStringLiteral("chatgpt") : QStringLiteral("claude")},
            {QStringLiteral("tool"), cliToolRawValue(tool)},
            {QStringLiteral("setup_step"), QStringLiteral("test")}};
}

void AgentConnectionTest::runTest(const QString& toolText)
{
    if (m_isTesting)
        return;
    const std::optional<CLITool> chosen = cliToolFromRawValue(toolText);
    if (!chosen) {
        m_resultMessage = tr("Pick ChatGPT or Claude first.");
        emit changed();
        return;
    }
    const CLITool tool = *chosen;
    m_isTesting = true;
    m_success = false;
    m_resultMessage.reset();
    m_debugOutput.reset();
    emit changed();
    AnalyticsService* analytics = m_services.analytics;
    analytics->capture(QStringLiteral("chat_cli_test_started"), baseProperties(tool));

    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    CodexExecutableResolver* resolver = m_services.codexResolver;
    m_run.run(
        [tool, resolver]() -> AgentRunOutcome {
            AgentRunOutcome outcome;
            try {
                if (!CLIDetector::isInstalled(tool, resolver)) {
                    throw ProviderError(QStringLiteral("VaviVADTest"), 1,
                                        cliToolShortName(tool) + tr(" CLI not found. Install it and run '")
                                            + cliToolSignInCommand(tool) + tr("' in a terminal."));
                }
                AgentRunRequest request;
                request.tool = tool == CLITool::codex ? AgentTool::codex : AgentTool::claude;
                request.prompt = AgentTestRules::prompt();
                request.workingDirectory = QDir::tempPath();
                if (tool == CLITool::codex)
                    request.reasoningEffort = QStringLiteral("low");
                request.disableTools = true;
                request.claudeSessionMode = ClaudeCLISessionMode::ephemeral();
                request.timeoutSeconds = 300;
                const AgentRunResult result = AgentProcessRunner(resolver).run(request);
                outcome.output = AgentTestOutput{result.stdout_, result.stderr_, result.exitCode, result.shellCommand,
                                                 result.environmentOverrides};
            } catch (const ProviderError& error) {
                outcome.error = error;
            }
            outcome.installations = installationsFound(tool);
            outcome.whichFailed = !outcome.installations;
            return outcome;
        },
        [this, tool, analytics, started](const AgentRunOutcome& outcome) {
            m_isTesting = false;
            const qint64 durationMs = started->elapsed();
            QStringList lines{QStringLiteral("Tool: ") + cliToolShortName(tool)};
            QVariantMap properties = baseProperties(tool);
            properties.insert(QStringLiteral("duration_ms"), durationMs);
            if (outcome.error) {
                const ProviderError& error = *outcome.error;
                m_success = false;
                m_resultMessage = ShownError::from(error.localizedDescription).summary;
                lines << QStringLiteral("Error: ") + error.localizedDescription
                      << QStringLiteral("Shell: ") + LoginShellRunner::userLoginShell();
                if (outcome.whichFailed)
                    lines << QStringLiteral("Installations found: none");
                else if (!outcome.installations->isEmpty())
                    lines << QStringLiteral("Installations found:\n") + *outcome.installations;
                m_debugOutput = SecretScrubber::scrub(lines.join(QStringLiteral("\n\n")));
                properties.insert(QStringLiteral("failure_reason"),
                                  error.domain == QLatin1String("VaviVADTest") && error.code == 1
                                      ? QStringLiteral("cli_not_found")
                                      : QStringLiteral("execution_error"));
                properties.insert(QStringLiteral("error_code"), error.code);
                properties.insert(QStringLiteral("error_domain"), error.domain);
                emit changed();
                analytics->capture(QStringLiteral("chat_cli_test_failed"), properties);
                emit testCompleted(false);
                return;
            }
            const AgentTestOutput& output = *outcome.output;
            m_debugOutput = SecretScrubber::scrub(AgentTestRules::diagnosticLog(
                output, tool, LoginShellRunner::userLoginShell(), outcome.installations));
            properties.insert(QStringLiteral("exit_code"), output.exitCode);
            const auto failure = AgentTestRules::failure(output, tool);
            m_success = !failure;
            m_resultMessage = failure ? std::optional(ShownError::from(failure->first).summary) : std::nullopt;
            emit changed();
            if (failure) {
                properties.insert(QStringLiteral("failure_reason"), failure->second);
                analytics->capture(QStringLiteral("chat_cli_test_failed"), properties);
            } else {
                analytics->capture(QStringLiteral("chat_cli_test_succeeded"), properties);
            }
            emit testCompleted(m_success);
        });
}

QString AgentConnectionTest::verdict() const
{
    return passedOrFailure(m_isTesting, m_success, resultMessage());
}

void AgentConnectionTest::copyDebugLogs() const
{
    if (m_debugOutput)
        putOnClipboard(*m_debugOutput);
}

// MARK: Terminal command

TerminalCommandCopier::TerminalCommandCopier(QObject* parent)
    : QObject(parent), m_services(ProviderSetupServices::current())
{
}

void TerminalCommandCopier::copy(const QString& command, const QString& title)
{
    putOnClipboard(command);
    m_services.analytics->capture(QStringLiteral("terminal_command_copied"), {{QStringLiteral("title"), title}});
    m_isCopied = true;
    emit changed();
    const int generation = ++m_generation;
    QTimer::singleShot(2000, this, [this, generation] {
        if (generation != m_generation)
            return;
        m_isCopied = false;
        emit changed();
    });
}
