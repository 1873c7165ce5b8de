#include "Core/AI/Agents/AgentCLIProvider.h"

#include "Core/AI/Agents/AgentOutputParsing.h"
#include "Core/AI/ChatEventStream.h"
#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Core/AI/Agents/LoginShellRunner.h"
#include "Utilities/SecretScrubber.h"
#include "Core/AI/TimelineOutputSupport.h"
#include "Core/Recording/FrameStore.h"
#include "Platform/AppPaths.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "Utilities/TelemetryErrorSanitizer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

QString uuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QList<ActivityCardData>> cardsFromEnvelope(const QJsonDocument& document)
{
    if (!document.isObject())
        return std::nullopt;
    const std::optional<AgentCLICardsEnvelope> envelope = AgentCLICardsEnvelope::fromJson(document.object());
    if (!envelope)
        return std::nullopt;
    QList<ActivityCardData> cards;
    for (const AgentCLICardsEnvelope::Item& item : envelope->cards) {
        const std::optional<QString> start = item.normalizedStart();
        const std::optional<QString> end = item.normalizedEnd();
        if (!start || !end)
            continue;
        cards.append({*start, *end, item.category, item.subcategory, item.title, item.summary,
                      item.detailedSummary.value_or(item.summary), item.distractions, item.appSites});
    }
    if (cards.isEmpty())
        return std::nullopt;
    return cards;
}

std::optional<QList<ActivityCardData>> cardsFromArray(const QJsonDocument& document)
{
    if (!document.isArray())
        return std::nullopt;
    QList<ActivityCardData> cards;
    for (const QJsonValue& value : document.array()) {
        const std::optional<ActivityCardData> card = ActivityCardData::fromJson(value);
        if (!card)
            return std::nullopt;
        cards.append(*card);
    }
    return cards;
}

QJsonDocument parse(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8());
}

// The text from the "[" that balances the last "]" through that "]".
std::optional<QString> lastBracketedArray(const QString& text)
{
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    int depth = 0;
    for (qsizetype i = close; i >= 0; --i) {
        if (text.at(i) == QLatin1Char(']')) {
            ++depth;
        } else if (text.at(i) == QLatin1Char('[')) {
            if (depth == 1) {
                QString candidate = text.mid(i, close - i + 1);
                candidate.remove(QStringLiteral("```json"));
                candidate.remove(QStringLiteral("```"));
                return candidate.trimmed();
            }
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<QList<SegmentMergeResponse::Segment>> segmentsFromObject(const QString& text)
{
    const QJsonDocument document = parse(text);
    if (!document.isObject())
        return std::nullopt;
    const std::optional<SegmentMergeResponse> response = SegmentMergeResponse::fromJson(document.object());
    if (!response || response->segments.isEmpty())
        return std::nullopt;
    return response->segments;
}

std::optional<QString> betweenBraces(const QString& text)
{
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || first >= last)
        return std::nullopt;
    return text.mid(first, last - first + 1);
}

} // namespace

AgentCLIEnvironment AgentCLIEnvironment::standard(std::shared_ptr<CancellationToken> cancellation)
{
    AgentCLIEnvironment environment;
    environment.settings = &SettingsStore::standard();
    environment.logger = &LLMLogger::shared();
    environment.analytics = &AnalyticsService::shared();
    environment.loadImage = [](const Screenshot& screenshot) { return FrameStore::shared().image(screenshot); };
    environment.workingDirectory = AgentCommandLine::workingDirectory();
    environment.recognizer = std::make_shared<TesseractFrameTextRecognizer>(true, cancellation);
    if (cancellation) {
        environment.sleep = [cancellation](double seconds) {
            if (!cancellation->waitFor(seconds))
                throw AgentErrors::cancelled();
        };
    } else {
        environment.sleep = [](double seconds) { QThread::msleep(qint64(seconds * 1000)); };
    }
    environment.cancellation = std::move(cancellation);
    return environment;
}

AgentCLIProvider::AgentCLIProvider(LLMProviderID providerID, AgentTool tool, CommandLineChatRun chat,
                                   AgentCLIEnvironment environment, AgentProcessRunner runner)
    : m_providerID(providerID), m_tool(tool), m_chat(std::move(chat)), m_env(std::move(environment)), m_runner(runner)
{
    if (m_env.workingDirectory.isEmpty())
        m_env.workingDirectory = AgentCommandLine::workingDirectory();
    if (!QFileInfo::exists(m_env.workingDirectory))
        QDir().mkpath(m_env.workingDirectory);
}

// MARK: Images

void AgentCLIProvider::resizeImage(const QString& source, const QString& destination)
{
    QImageReader reader(source);
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull())
        throw ProviderError(AgentErrors::domain(), -41, QStringLiteral("Failed to load image at ") + source);
    if (image.height() <= 720) {
        QFile::remove(destination);
        if (!QFile::copy(source, destination))
            throw ProviderError(QStringLiteral("OmbrixDataError"), 640,
                                QStringLiteral("The file could not be copied to ") + destination);
        return;
    }
    const int width = qMax(2, int(std::lround(720.0 / image.height() * image.width())));
    const QImage scaled = image.convertToFormat(QImage::Format_RGB32)
                              .scaled(width, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw ProviderError(AgentErrors::domain(), -42, QStringLiteral("Failed to create bitmap for ") + source);
    QSaveFile file(destination);
    if (!file.open(QIODevice::WriteOnly) || !scaled.save(&file, "JPEG", 85))
        throw ProviderError(AgentErrors::domain(), -44, QStringLiteral("Failed to encode resized image for ") + source);
    if (!file.commit())
        throw ProviderError(QStringLiteral("OmbrixDataError"), 642, file.errorString());
}

AgentCLIProvider::PreparedImages AgentCLIProvider::prepareImagesForCLI(const QStringList& imagePaths) const
{
    if (imagePaths.isEmpty())
        return {{}, [] {}};
    const QString folder = QDir(m_env.workingDirectory).filePath(QStringLiteral("tmp_images_") + uuidText());
    if (!QDir().mkpath(folder))
        throw ProviderError(QStringLiteral("OmbrixDataError"), 513, QStringLiteral("Could not create ") + folder);
    const auto cleanup = [folder] { QDir(folder).removeRecursively(); };
    QStringList paths;
    try {
        for (qsizetype i = 0; i < imagePaths.size(); ++i) {
            const QString destination = QDir(folder).filePath(QString::asprintf("%02d.jpg", int(i)));
            resizeImage(imagePaths.at(i), destination);
            paths.append(destination);
        }
    } catch (...) {
        cleanup();
        throw;
    }
    return {paths, cleanup};
}

// MARK: Runs

AgentRunResult AgentCLIProvider::runAndScrub(const QString& prompt, const QStringList& imagePaths,
                                             const std::optional<QString>& model,
                                             const std::optional<QString>& reasoningEffort, bool disableTools,
                                             const TextRunOptions& options) const
{
    const PreparedImages images = prepareImagesForCLI(imagePaths);
    AgentRunRequest request;
    request.tool = m_tool;
    request.prompt = prompt;
    request.workingDirectory = m_env.workingDirectory;
    request.imagePaths = images.paths;
    request.model = model;
    request.reasoningEffort = reasoningEffort;
    request.disableTools = disableTools;
    request.timeoutSeconds = 300;
    request.cancellation = options.cancellation ? options.cancellation : m_env.cancellation;
    if (m_tool == AgentTool::codex)
        request.codexSandbox = options.codexSandbox;
    try {
        AgentRunResult result = m_runner.run(request);
        images.cleanup();
        return result;
    } catch (...) {
        images.cleanup();
        throw;
    }
}

AgentCLIProvider::CollectedRun AgentCLIProvider::runStreamingAndCollect(const QString& prompt,
                                                                        const std::optional<QString>& model,
                                                                        const std::optional<QString>& reasoningEffort,
                                                                        const std::optional<QString>& sessionId) const
{
    const QDateTime startedAt = QDateTime::currentDateTime();
    QString collected;
    bool deltaSeen = false;
    std::optional<QString> session = sessionId;
    struct Sink {
        QMutex mutex;
        std::optional<QString> shellCommand;
        EnvironmentMap environment;
    };
    auto sink = std::make_shared<Sink>();

    AgentStreamRequest request;
    request.tool = m_tool;
    request.prompt = prompt;
    request.workingDirectory = m_env.workingDirectory;
    request.model = model;
    request.reasoningEffort = reasoningEffort;
    request.sessionId = sessionId;
    request.onProcessStart = [sink](const QString& command, const EnvironmentMap& environment) {
        QMutexLocker locker(&sink->mutex);
        sink->shellCommand = command;
        sink->environment = environment;
    };
    const std::shared_ptr<ChatEventStream> stream = m_runner.runStreaming(request);
    const auto snapshot = [sink] {
        QMutexLocker locker(&sink->mutex);
        return std::make_pair(sink->shellCommand, sink->environment);
    };
    while (const std::optional<ChatStreamEvent> event = stream->next()) {
        switch (event->kind) {
        case ChatStreamEvent::Kind::sessionStarted: session = event->text; break;
        case ChatStreamEvent::Kind::textDelta:
            collected += event->text;
            deltaSeen = true;
            break;
        case ChatStreamEvent::Kind::complete:
            if (!deltaSeen)
                collected = event->text;
            break;
        case ChatStreamEvent::Kind::error: {
            const auto [command, environment] = snapshot();
            stream->cancel();
            throw AgentRunError(AgentErrors::domain(), -4, event->text,
                                AgentErrorInfo{collected, event->text, command, environment});
        }
        default: break;
        }
    }
    const auto [command, environment] = snapshot();
    AgentRunResult result;
    result.exitCode = 0;
    result.stdout_ = collected;
    result.rawStdout = collected;
    result.shellCommand = command;
    result.environmentOverrides = environment;
    result.startedAt = startedAt;
    result.finishedAt = QDateTime::currentDateTime();
    return {result, session};
}

std::shared_ptr<ChatEventStream> AgentCLIProvider::generateChatStreaming(const QString& prompt,
                                                                         const std::optional<QString>& sessionId)
{
    AgentStreamRequest request;
    request.tool = m_tool;
    request.prompt = prompt;
    request.workingDirectory = m_env.workingDirectory;
    request.model = m_chat.model;
    request.reasoningEffort = m_chat.reasoningEffort;
    request.sessionId = sessionId;
    request.readOnlyDatabase = QDir(AppPaths::applicationFolder()).filePath(QStringLiteral("chunks.sqlite"));
    return m_runner.runStreaming(request);
}

AgentCLIProvider::TextResult AgentCLIProvider::generateText(const QString& prompt, const std::optional<QString>& model,
                                                            const std::optional<QString>& reasoningEffort,
                                                            bool disableTools)
{
    return generateText(prompt, model, reasoningEffort, disableTools, TextRunOptions());
}

AgentCLIProvider::TextResult AgentCLIProvider::generateText(const QString& prompt, const std::optional<QString>& model,
                                                            const std::optional<QString>& reasoningEffort,
                                                            bool disableTools, const TextRunOptions& options)
{
    const QString errorDomain = m_tool == AgentTool::claude ? QStringLiteral("ClaudeProvider") : QStringLiteral("CodexProvider");
    const QDateTime startedAt = QDateTime::currentDateTime();
    const LLMCallContext ctx = makeCtx(std::nullopt, QStringLiteral("generateText"), model, startedAt, 1);
    AgentRunResult run;
    try {
        run = runAndScrub(prompt, {}, model, reasoningEffort, disableTools, options);
    } catch (const ProviderError& error) {
        const AgentErrorInfo info = agentErrorInfo(error);
        logFailure(ctx, QDateTime::currentDateTime(), error, info.partialStdout, info.partialStderr, std::nullopt,
                   std::nullopt);
        throw;
    }
    if (run.exitCode != 0) {
        const ProviderError error(errorDomain, run.exitCode,
                                  run.stderr_.isEmpty() ? QStringLiteral("CLI exited with code %1").arg(run.exitCode)
                                                        : run.stderr_);
        logFailure(ctx, run.finishedAt, error, run.stdout_, run.stderr_, run, std::nullopt);
        throw error;
    }
    logSuccess(ctx, run.finishedAt, run.stdout_, run.stderr_, tokenHeaders(run.usage));
    const std::optional<QString> reasoning = m_tool == AgentTool::claude
                                                 ? AgentOutputParsing::parseThinkingFromStderr(run.stderr_)
                                                 : AgentOutputParsing::parseThinkingFromOutput(run.rawStdout);
    const LLMCall log = makeLLMCall(startedAt, run.finishedAt, prompt, run.stdout_);
    const QString answer = run.stdout_.trimmed();
    if (reasoning && !reasoning->isEmpty())
        return {QStringLiteral("---THINKING---\n") + *reasoning + QStringLiteral("\n---END_THINKING---\n") + answer, log};
    return {answer, log};
}

// MARK: Reading answers

QList<ActivityCardData> AgentCLIProvider::parseCards(const QString& stdoutText, const QString& stderrText) const
{
    const QJsonDocument whole = parse(stdoutText);
    if (std::optional<QList<ActivityCardData>> cards = cardsFromEnvelope(whole))
        return *cards;
    if (std::optional<QList<ActivityCardData>> cards = cardsFromArray(whole))
        return *cards;
    if (const std::optional<QString> candidate = lastBracketedArray(stdoutText)) {
        const QJsonDocument document = parse(*candidate);
        if (std::optional<QList<ActivityCardData>> cards = cardsFromEnvelope(document))
            return *cards;
        if (std::optional<QList<ActivityCardData>> cards = cardsFromArray(document))
            return *cards;
    }
    if (const std::optional<QString> candidate = lastBracketedArray(AgentOutputParsing::stripOSCEscapes(stdoutText))) {
        if (std::optional<QList<ActivityCardData>> cards = cardsFromArray(parse(*candidate)))
            return *cards;
    }
    reportDecodeFailure(QStringLiteral("parse_cards"), stdoutText, stderrText, std::nullopt);
    if (const std::optional<QString> message = AgentOutputParsing::extractCLIError(stdoutText, stderrText))
        throw ProviderError(AgentErrors::domain(), -33, *message);
    throw ProviderError(AgentErrors::domain(), -32, QStringLiteral("Failed to decode activity cards"));
}

QList<SegmentMergeResponse::Segment> AgentCLIProvider::parseSegments(const QString& stdoutText,
                                                                     const QString& stderrText) const
{
    QString cleaned = stdoutText;
    cleaned.remove(QStringLiteral("```json"));
    cleaned.remove(QStringLiteral("```"));
    cleaned = cleaned.trimmed();

    if (std::optional<QList<SegmentMergeResponse::Segment>> segments = segmentsFromObject(cleaned))
        return *segments;
    if (const QJsonDocument document = parse(cleaned); document.isArray()) {
        QList<SegmentMergeResponse::Segment> segments;
        bool ok = true;
        for (const QJsonValue& value : document.array()) {
            const std::optional<SegmentMergeResponse::Segment> segment = SegmentMergeResponse::Segment::fromJson(value);
            if (!segment) {
                ok = false;
                break;
            }
            segments.append(*segment);
        }
        if (ok && !segments.isEmpty())
            return segments;
    }
    if (const std::optional<QString> object = betweenBraces(cleaned)) {
        if (std::optional<QList<SegmentMergeResponse::Segment>> segments = segmentsFromObject(*object))
            return *segments;
    }
    const std::optional<QString> stripped = betweenBraces(AgentOutputParsing::stripOSCEscapes(cleaned));
    if (stripped) {
        if (std::optional<QList<SegmentMergeResponse::Segment>> segments = segmentsFromObject(*stripped))
            return *segments;
    }
    const QString reason = stdoutText.trimmed().isEmpty() ? QStringLiteral("empty_output")
                           : !stripped                    ? QStringLiteral("missing_json_object")
                                                          : QStringLiteral("invalid_json");
    reportDecodeFailure(QStringLiteral("parse_segments"), stdoutText, stderrText, reason);
    if (const std::optional<QString> message = AgentOutputParsing::extractCLIError(stdoutText, stderrText))
        throw ProviderError(AgentErrors::domain(), -33, *message);
    throw ProviderError(AgentErrors::domain(), -31, QStringLiteral("Failed to decode segments JSON"));
}

QList<Observation> AgentCLIProvider::observationsFromSegments(QList<SegmentMergeResponse::Segment> segments,
                                                              const QDateTime& batchStartTime, qint64 durationSeconds,
                                                              std::optional<qint64> batchId, const QString& llmModel)
{
    std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
        return TimelineOutputSupport::parseVideoTimestamp(a.start) < TimelineOutputSupport::parseVideoTimestamp(b.start);
    });
    QList<Observation> observations;
    const qint64 base = batchStartTime.toSecsSinceEpoch();
    for (const SegmentMergeResponse::Segment& segment : segments) {
        const qint64 start = std::max<qint64>(0, TimelineOutputSupport::parseVideoTimestamp(segment.start));
        qint64 end = TimelineOutputSupport::parseVideoTimestamp(segment.end);
        if (durationSeconds > 0)
            end = std::min(end, durationSeconds);
        if (start >= end)
            continue;
        const QString text = segment.description.trimmed();
        if (text.isEmpty())
            continue;
        Observation observation;
        observation.batchId = batchId.value_or(-1);
        observation.startTs = base + start;
        observation.endTs = std::max(base + end, observation.startTs + 1);
        observation.observation = text;
        observation.llmModel = llmModel;
        observation.createdAt = QDateTime::currentDateTime();
        observations.append(observation);
    }
    return observations;
}

// MARK: Logging

LLMCallContext AgentCLIProvider::makeCtx(std::optional<qint64> batchId, const QString& operation,
                                         const std::optional<QString>& model, const QDateTime& startedAt,
                                         qint64 attempt) const
{
    LLMCallContext ctx;
    ctx.batchId = batchId;
    ctx.attempt = attempt;
    ctx.provider = QStringLiteral("chat_cli");
    ctx.providerID = llmProviderIDText(m_providerID);
    ctx.model = model;
    ctx.operation = operation;
    ctx.startedAt = startedAt;
    return ctx;
}

void AgentCLIProvider::logSuccess(const LLMCallContext& ctx, const QDateTime& finishedAt, const QString& stdoutText,
                                  const QString& stderrText, const std::optional<LLMHeaderMap>& responseHeaders) const
{
    if (!m_env.logger)
        return;
    QString body = stdoutText;
    if (!stdoutText.isEmpty() && !stderrText.isEmpty())
        body += QStringLiteral("\n\n[stderr]\n");
    body += stderrText;
    m_env.logger->logSuccess(ctx, LLMHTTPInfo{std::nullopt, responseHeaders, body.toUtf8()}, finishedAt);
}

std::optional<LLMHeaderMap> AgentCLIProvider::tokenHeaders(const std::optional<TokenUsage>& usage)
{
    if (!usage)
        return std::nullopt;
    return LLMHeaderMap{{QStringLiteral("x-usage-input"), QString::number(usage->input)},
                        {QStringLiteral("x-usage-cached-input"), QString::number(usage->cachedInput)},
                        {QStringLiteral("x-usage-cache-creation-input"), QString::number(usage->cacheCreationInput)},
                        {QStringLiteral("x-usage-output"), QString::number(usage->output)}};
}

QString AgentCLIProvider::cliCommandDebugText(const std::optional<AgentRunResult>& run)
{
    if (!run)
        return {};
    QStringList sections;
    if (run->shellCommand && !run->shellCommand->isEmpty())
        sections.append(QStringLiteral("[command]\n") + *run->shellCommand);
    if (!run->environmentOverrides.isEmpty())
        sections.append(QStringLiteral("[environment]\n") + AgentCommandLine::environmentLines(run->environmentOverrides));
    return sections.join(QStringLiteral("\n\n"));
}

void AgentCLIProvider::logFailure(const LLMCallContext& ctx, const QDateTime& finishedAt, const ProviderError& error,
                                  const std::optional<QString>& stdoutText, const std::optional<QString>& stderrText,
                                  const std::optional<AgentRunResult>& run, const std::optional<TokenUsage>& usage) const
{
    if (!m_env.logger)
        return;
    const QString out = stdoutText.value_or(QString());
    const QString err = stderrText.value_or(QString());
    const QString debug = cliCommandDebugText(run);
    const std::optional<LLMHeaderMap> headers = tokenHeaders(usage ? usage : (run ? run->usage : std::nullopt));
    std::optional<LLMHTTPInfo> http;
    if (!out.isEmpty() || !err.isEmpty() || !debug.isEmpty() || headers) {
        QStringList parts;
        if (!out.isEmpty())
            parts.append(out);
        if (!err.isEmpty())
            parts.append(QStringLiteral("[stderr]\n") + err);
        if (!debug.isEmpty())
            parts.append(debug);
        http = LLMHTTPInfo{std::nullopt, headers,
                           parts.isEmpty() ? std::nullopt : std::optional<QByteArray>(parts.join(QStringLiteral("\n\n")).toUtf8())};
    }
    m_env.logger->logFailure(ctx, http, finishedAt, AgentErrors::domain(), error.code, error.localizedDescription,
                             stdoutText, stderrText);
}

LLMCall AgentCLIProvider::makeLLMCall(const QDateTime& start, const QDateTime& end, const std::optional<QString>& input,
                                      const std::optional<QString>& output)
{
    return LLMCall{end, double(start.msecsTo(end)) / 1000.0, input, output};
}

// MARK: Analytics

void AgentCLIProvider::reportValidationFailure(const QString& operation, const QString& validationType, qint64 attempt,
                                               const QString& model, std::optional<qint64> batchId,
                                               const QString& detail) const
{
    if (!m_env.analytics)
        return;
    m_env.analytics->captureValidationFailure(QStringLiteral("chat_cli"), llmProviderIDText(m_providerID), operation,
                                              validationType, attempt, model, batchId, SecretScrubber::scrub(detail));
}

void AgentCLIProvider::reportDecodeFailure(const QString& operation, const QString& stdoutText,
                                           const QString& stderrText, const std::optional<QString>& failureReason) const
{
    if (!m_env.analytics)
        return;
    QVariantMap properties{{QStringLiteral("provider"), QStringLiteral("chat_cli")},
                           {QStringLiteral("provider_id"), llmProviderIDText(m_providerID)},
                           {QStringLiteral("operation"), operation},
                           {QStringLiteral("tool"), agentToolName(m_tool)}};
    if (failureReason)
        properties.insert(QStringLiteral("failure_reason"), *failureReason);
    properties.insert(TelemetryErrorSanitizer::failureOutputProperties(SecretScrubber::scrub(stdoutText),
                                                                       QStringLiteral("output")));
    properties.insert(TelemetryErrorSanitizer::failureOutputProperties(SecretScrubber::scrub(stderrText),
                                                                       QStringLiteral("stderr")));
    m_env.analytics->capture(QStringLiteral("llm_decode_failed"), properties);
}
