#include "Core/AI/Agents/CodexProvider.h"

#include "Core/AI/Agents/AgentOutputParsing.h"
#include "Core/AI/Agents/ChatGPTCardPrompt.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/TimelineOutputSupport.h"
#include "Core/Recording/FrameStore.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Platform/AppPaths.h"
#include "Platform/Logging.h"
#include "Platform/SettingsStore.h"

#include <QDir>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

CodexProvider::CodexProvider(AgentCLIEnvironment environment, AgentProcessRunner runner)
    : AgentCLIProvider(LLMProviderID::chatGPT, AgentTool::codex, CommandLineChatRun::codex(), std::move(environment), runner)
{
}

// MARK: Cards

CardGenerationResult CodexProvider::generateActivityCards(const QList<Observation>& observations,
                                                          const ActivityGenerationContext& context,
                                                          std::optional<qint64> batchId)
{
    const QDateTime startedAt = QDateTime::currentDateTime();
    const QString basePrompt = buildCardsPrompt(observations, context, std::nullopt,
                                                m_env.settings ? *m_env.settings : SettingsStore::standard(),
                                                LLMOutputLanguagePreferences::applicationLocalization());
    const QString model = cardModel();
    QString prompt = basePrompt;
    std::optional<QString> sessionId;
    std::optional<AgentRunResult> lastRun;
    QString lastOutput;
    std::optional<ProviderError> lastError;
    AgentErrorInfo lastErrorInfo;

    for (qint64 attempt = 1; attempt <= 3; ++attempt) {
        try {
            const CollectedRun collected = runStreamingAndCollect(prompt, model, reasoningEffort(), sessionId);
            const AgentRunResult& run = collected.run;
            lastRun = run;
            lastOutput = run.stdout_;
            QList<ActivityCardData> cards = parseCards(run.stdout_, run.stderr_);
            if (cards.isEmpty())
                throw ProviderError(QStringLiteral("CodexProvider"), 2, QStringLiteral("No cards returned."));
            cards = TimelineOutputSupport::normalizeCards(cards, context.categories);
            const TimelineOutputSupport::ValidationResult coverage =
                TimelineOutputSupport::validateTimeCoverage(context.existingCards, cards);
            const TimelineOutputSupport::ValidationResult timeline = TimelineOutputSupport::validateTimeline(cards);
            if (coverage.isValid && timeline.isValid) {
                logSuccess(makeCtx(batchId, QStringLiteral("generate_cards"), model, startedAt, attempt), run.finishedAt,
                           run.stdout_, run.stderr_, tokenHeaders(run.usage));
                return {cards, makeLLMCall(startedAt, run.finishedAt, prompt, run.stdout_)};
            }
            QStringList messages;
            if (!coverage.isValid && coverage.error) {
                reportValidationFailure(QStringLiteral("generate_activity_cards"), QStringLiteral("time_coverage"), attempt,
                                        model, batchId, *coverage.error);
                messages.append(*coverage.error);
            }
            if (!timeline.isValid && timeline.error) {
                reportValidationFailure(QStringLiteral("generate_activity_cards"), QStringLiteral("duration"), attempt,
                                        model, batchId, *timeline.error);
                messages.append(*timeline.error);
            }
            const QString details = messages.join(QStringLiteral("\n\n"));
            qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] generate_cards validation failed (attempt %1): ").arg(attempt) + details;
            lastError = ProviderError(QStringLiteral("CodexProvider"), 1, details);
            lastErrorInfo = {};
            if (collected.sessionId) {
                sessionId = collected.sessionId;
                prompt = QStringLiteral(
                             "The previous JSON output has validation errors. Fix the existing output using the context from our ongoing conversation.\n\nIssues:\n")
                         + details
                         + QStringLiteral(
                             "\n\nRequirements:\n- Return the FULL corrected JSON output (not a diff).\n- Preserve the same overall time coverage: no gaps or overlaps.\n- Each card must be 10-60 minutes, except the final card may be shorter.\n- If a mid-card is too short, merge it with an adjacent card and update title/summary accordingly.\n- Output JSON only. No code fences or extra text.");
            } else {
                sessionId.reset();
                prompt = basePrompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED - CRITICAL REQUIREMENTS NOT MET:\n\n") + details
                         + QStringLiteral("\n\nPlease fix these issues and ensure your output meets all requirements.");
            }
        } catch (const ProviderError& error) {
            const AgentErrorInfo info = agentErrorInfo(error);
            if (info.partialStdout && !info.partialStdout->isEmpty())
                lastOutput = *info.partialStdout;
            lastError = error;
            lastErrorInfo = info;
            if (attempt < 3)
                qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] generate_cards attempt %1 failed: ").arg(attempt)
                                                 + error.localizedDescription + QStringLiteral(" — retrying");
            prompt = basePrompt;
            sessionId.reset();
        }
    }

    const QDateTime finishedAt = lastRun ? lastRun->finishedAt : QDateTime::currentDateTime();
    const std::optional<QString> stderrText = lastRun ? std::optional<QString>(lastRun->stderr_) : lastErrorInfo.partialStderr;
    std::optional<AgentRunResult> record = lastRun;
    if (!record && lastErrorInfo.shellCommand) {
        AgentRunResult madeUp;
        madeUp.exitCode = -1;
        madeUp.stdout_ = lastOutput;
        madeUp.rawStdout = lastOutput;
        madeUp.stderr_ = stderrText.value_or(QString());
        madeUp.shellCommand = lastErrorInfo.shellCommand;
        madeUp.environmentOverrides = lastErrorInfo.environmentOverrides.value_or(EnvironmentMap());
        madeUp.startedAt = startedAt;
        madeUp.finishedAt = finishedAt;
        record = madeUp;
    }
    logFailure(makeCtx(batchId, QStringLiteral("generate_cards"), model, startedAt, 3), finishedAt, *lastError, lastOutput,
               stderrText, record, std::nullopt);
    throw AgentRunError(lastError->domain, lastError->code, lastError->localizedDescription, lastErrorInfo);
}

// MARK: Transcription

QString CodexProvider::buildScreenshotTranscriptionPrompt(int numFrames, const QString& duration, const QString& startTime,
                                                          const QString& endTime, const QString& frameTiming)
{
    const QStringList instructions{
        QString(),
        QString(),
        QStringLiteral("Create an activity log detailed enough that someone could reconstruct what"),
        QStringLiteral("the user did."),
        QString(),
        QStringLiteral("For each segment, ask yourself: \"What EXACTLY did they do? What SPECIFIC"),
        QStringLiteral("things can I see?\""),
        QString(),
        QStringLiteral("Capture from screenshots:"),
        QStringLiteral("- Exact app/site names visible"),
        QStringLiteral("- Exact file names, URLs, page titles"),
        QStringLiteral("- Exact usernames, search queries, messages"),
        QStringLiteral("- Exact numbers, stats, prices shown"),
        QString(),
        QStringLiteral("Bad: \"Checked email\""),
        QStringLiteral("Good: \"Gmail: Read email from dana.whitfield@northwind-supply.com 'RE: Budget approval' - replied 'Looks good'\""),
        QString(),
        QStringLiteral("Bad: \"Browsing Twitter\""),
        QStringLiteral("Good: \"Twitter/X: Scrolled feed - viewed posts by @quorlin about AI, @tessvar thread on GPT-5 (12 tweets)\""),
        QString(),
        QStringLiteral("Bad: \"Working on code\""),
        QStringLiteral("Good: \"VS Code: Editing StorageManager - fixed type error on line 47, changed String to String?\""),
        QString(),
        QStringLiteral("3-8 segments total."),
        QStringLiteral("Exception: You may use 1 segment only if the user appears idle for most of the recording."),
        QStringLiteral("Group by GOAL not app (debugging across IDE+Terminal+Browser = 1 segment)."),
        QString(),
        QStringLiteral("Timestamps must start at ")};
    return QStringLiteral("Analyze these %1 screenshots from a ").arg(numFrames) + duration
           + QStringLiteral(" screen recording\n(") + startTime + QStringLiteral(" to ") + endTime + QStringLiteral("). ")
           + frameTiming + instructions.join(QLatin1Char('\n')) + startTime + QStringLiteral(" and end at ") + endTime
           + QStringLiteral(". No gaps.\n\nReturn JSON only:\n{\"segments\":[{\"start\":\"HH:MM:SS\",\"end\":\"HH:MM:SS\",\"description\":\"...\"}]}");
}

TranscriptionResult CodexProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                         const QDateTime& batchStartTime, std::optional<qint64> batchId)
{
    if (screenshots.isEmpty())
        throw ProviderError(AgentErrors::domain(), -96, QStringLiteral("No screenshots to transcribe"));
    const QDateTime startedAt = QDateTime::currentDateTime();
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    const qsizetype step = sorted.size() < 15 ? 1 : sorted.size() / 15;
    const qint64 duration = sorted.last().capturedAt - sorted.first().capturedAt;
    const QString durationText = TimelineOutputSupport::formatSeconds(double(duration));

    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("OmbrixCodexFrames-")
                                                           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (!AppPaths::ensurePrivateFolder(folder))
        throw ProviderError(QStringLiteral("OmbrixDataError"), 513, QStringLiteral("Could not create ") + folder);
    struct FolderRemoval {
        QString path;
        ~FolderRemoval() { QDir(path).removeRecursively(); }
    } removal{folder};

    QStringList framePaths;
    for (qsizetype position = 0, i = 0; position < sorted.size(); position += step, ++i) {
        const Screenshot& screenshot = sorted.at(position);
        const QString path = QDir(folder).filePath(QString::asprintf("frame_%02d.jpg", int(i)));
        std::optional<QImage> image = m_env.loadImage ? m_env.loadImage(screenshot) : std::nullopt;
        std::optional<QByteArray> jpeg;
        if (image && !image->isNull()) {
            const QImage scaled = image->height() > 720 ? image->scaledToHeight(720, Qt::SmoothTransformation) : *image;
            jpeg = ScreenshotImageLoading::encodeJPEG(scaled, 0.85);
        }
        QSaveFile file(path);
        if (!jpeg || !file.open(QIODevice::WriteOnly) || file.write(*jpeg) != jpeg->size() || !file.commit()) {
            qCWarning(lcProviders).noquote() << (QStringLiteral("[VaviVAD] Could not decode screenshot %1: ").arg(screenshot.id)
                                                + (jpeg ? file.errorString() : QStringLiteral("the image could not be decoded")));
            continue;
        }
        framePaths.append(path);
    }
    if (framePaths.isEmpty())
        throw ProviderError(AgentErrors::domain(), -97, QStringLiteral("No valid screenshot files found"));

    const QString model = transcriptionModel();
    const QString basePrompt = buildScreenshotTranscriptionPrompt(int(framePaths.size()), durationText,
                                                                  QStringLiteral("00:00:00"), durationText,
                                                                  QStringLiteral("They are 1 min apart and in order."));
    QString prompt = basePrompt;
    std::optional<AgentRunResult> lastRun;
    std::optional<ProviderError> lastError;
    const QString operation = QStringLiteral("transcribe_screenshots");
    const auto wait = [this](qint64 attempt) {
        if (m_env.sleep)
            m_env.sleep(double(qint64(1) << attempt));
    };
    for (qint64 attempt = 1; attempt <= 3; ++attempt) {
        AgentRunResult run;
        QList<SegmentMergeResponse::Segment> segments;
        try {
            run = runAndScrub(prompt, framePaths, model, reasoningEffort(), false);
            lastRun = run;
            segments = parseSegments(run.stdout_, run.stderr_);
        } catch (const ProviderError& error) {
            lastError = error;
            if (attempt < 3) {
                qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Screenshot transcribe attempt %1 failed: ").arg(attempt)
                                                 + error.localizedDescription + QStringLiteral(" — retrying");
                wait(attempt);
            }
            continue;
        }
        if (const std::optional<QString> problem = TimelineOutputSupport::validateSegments(segments, double(duration))) {
            reportValidationFailure(operation, QStringLiteral("timeline"), attempt, model, batchId, *problem);
            lastError = ProviderError(AgentErrors::domain(), -98, *problem);
            prompt = basePrompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED - FIX THE FOLLOWING:\n") + *problem
                     + QStringLiteral("\n\nReturn JSON only.");
            if (attempt < 3) {
                qCInfo(lcProviders).noquote() << QStringLiteral("[VaviVAD] Screenshot transcribe validation failed (attempt %1): ").arg(attempt)
                                                 + *problem;
                wait(attempt);
            }
            continue;
        }
        const QList<Observation> observations =
            observationsFromSegments(segments, batchStartTime, duration, batchId, QStringLiteral("codex"));
        if (observations.isEmpty()) {
            lastError = ProviderError(AgentErrors::domain(), -99, QStringLiteral("No observations could be created from segments."));
            if (attempt < 3)
                wait(attempt);
            continue;
        }
        logSuccess(makeCtx(batchId, operation, model, startedAt, attempt), run.finishedAt, run.stdout_, run.stderr_,
                   tokenHeaders(run.usage));
        return {observations, makeLLMCall(startedAt, run.finishedAt, prompt, run.stdout_)};
    }
    logFailure(makeCtx(batchId, operation, model, startedAt, 3), lastRun ? lastRun->finishedAt : QDateTime::currentDateTime(),
               *lastError, std::nullopt, std::nullopt, lastRun, std::nullopt);
    throw *lastError;
}
