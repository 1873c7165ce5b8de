#include "Core/AI/Local/OllamaProvider.h"

#include "Core/AI/TimelineOutputSupport.h"
#include "Platform/Logging.h"
#include "System/AnalyticsService.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

// Whole minutes and seconds of a span, minutes unwrapped ("75:00").
QString minutesSeconds(double seconds)
{
    const qint64 whole = std::isfinite(seconds) ? qint64(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

std::optional<OllamaProvider::VideoSegment> decodeSegment(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const auto start = JSONReply::requiredString(object, QStringLiteral("startTimestamp"));
    const auto end = JSONReply::requiredString(object, QStringLiteral("endTimestamp"));
    const auto description = JSONReply::requiredString(object, QStringLiteral("description"));
    if (!value.isObject() || !start || !end || !description)
        return std::nullopt;
    return OllamaProvider::VideoSegment{*start, *end, *description};
}

using Segments = QList<OllamaProvider::VideoSegment>;
using Grouping = std::pair<Segments, QString>;

std::optional<Segments> decodeSegmentArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    Segments segments;
    for (const QJsonValue& item : value.toArray()) {
        const auto segment = decodeSegment(item);
        if (!segment)
            return std::nullopt;
        segments.append(*segment);
    }
    return segments;
}

std::optional<Grouping> decodeGrouping(const QJsonDocument& document)
{
    const auto reasoning = JSONReply::requiredString(document.object(), QStringLiteral("reasoning"));
    const auto segments = decodeSegmentArray(document.object().value(QStringLiteral("segments")));
    if (!document.isObject() || !reasoning || !segments)
        return std::nullopt;
    return Grouping{*segments, *reasoning};
}

std::optional<Grouping> decodeBareArray(const QJsonDocument& document)
{
    const auto segments = document.isArray() ? decodeSegmentArray(document.array()) : std::nullopt;
    if (!segments)
        return std::nullopt;
    return Grouping{*segments, QString()};
}

// Thrown when the grouped segments cover too little of the recording.
struct SegmentCoverageError {
    double coverageRatio = 0;
    QString durationString;

    int percentage() const { return std::clamp(int(coverageRatio * 100), 0, 100); }
    QString description() const
    {
        return QStringLiteral("Segments only cover %1% of video (expected >80%). Video is %2 long. LLM needs to generate "
                              "observations that span the full video duration.")
            .arg(percentage())
            .arg(durationString);
    }
};

} // namespace

QList<qsizetype> OllamaProvider::samplePositions(qsizetype count)
{
    const qsizetype stride = count < 15 ? 1 : count / 15;
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < count; i += stride)
        positions.append(i);
    return positions;
}

QString OllamaProvider::framePrompt()
{
    return QStringLiteral(
        "Describe what you see on this computer screen in 1-2 sentences.\n"
        "Focus on: what application/site is open, what the user is doing, and any relevant details visible.\n"
        "Be specific and factual.\n"
        "\n"
        "GOOD EXAMPLES:\n"
        "✓ \"VS Code open with index.js file, writing a React component for user authentication.\"\n"
        "✓ \"Mail compose window writing to pat.lindqvist@fernwood-studio.com about the project timeline.\"\n"
        "✓ \"Slack conversation in #engineering channel discussing API rate limiting issues.\"\n"
        "\n"
        "BAD EXAMPLES:\n"
        "✗ \"User is coding\" (too vague)\n"
        "✗ \"Looking at a website\" (doesn't identify which site)\n"
        "✗ \"Working on computer\" (completely non-specific)");
}

TranscriptionResult OllamaProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                          const QDateTime& batchStartTime,
                                                          std::optional<qint64> batchId)
{
    if (screenshots.isEmpty())
        throw ollamaError(12, QStringLiteral("No screenshots to transcribe"));
    const CallTimer timer;
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    QList<Screenshot> sampled;
    for (const qsizetype position : samplePositions(sorted.size()))
        sampled.append(sorted.at(position));
    const qint64 first = sampled.first().capturedAt;
    const double videoDuration = double(sampled.last().capturedAt - first);

    QList<FrameDescription> frames;
    for (const Screenshot& screenshot : sampled) {
        checkCancelled();
        const std::optional<QByteArray> jpeg = m_env.jpegData ? m_env.jpegData(screenshot, 720, 0.85) : std::nullopt;
        if (!jpeg) {
            qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] Failed to load screenshot: ") + screenshot.filePath;
            continue;
        }
        const double timestamp = double(screenshot.capturedAt - first);
        if (const std::optional<QString> description = getSimpleFrameDescription(jpeg->toBase64(), timestamp, batchId))
            frames.append({timestamp, *description});
    }
    if (frames.isEmpty())
        throw ollamaError(11, QStringLiteral("Failed to describe any screenshots. Please check that Ollama/LMStudio is running."));

    const QList<Observation> observations = mergeFrameDescriptions(frames, batchStartTime, videoDuration, batchId);
    const double latency = timer.seconds();
    return {observations,
            {timer.startedAt, latency,
             QStringLiteral("Screenshot transcription: %1 screenshots → %2 observations")
                 .arg(screenshots.size())
                 .arg(observations.size()),
             QStringLiteral("Processed %1 screenshots in ").arg(screenshots.size()) + QString::asprintf("%.2f", latency)
                 + QLatin1Char('s')}};
}

std::optional<QString> OllamaProvider::getSimpleFrameDescription(const QByteArray& base64Jpeg, double timestamp,
                                                                 std::optional<qint64> batchId) const
{
    ChatRequest request;
    request.model = savedModelId();
    request.messages = {{QStringLiteral("user"),
                         {MessageContent::fromText(framePrompt()), MessageContent::jpegImage(base64Jpeg)}}};
    try {
        return callChatAPI(request, QStringLiteral("describe_frame"), batchId, 1).firstContent().trimmed();
    } catch (const ProviderError& error) {
        // A refused plain-http address fails every frame alike: its reason is
        // the one the user needs to read.
        if (error.domain == QLatin1String("CancellationError") || error == ollamaError(17, {}))
            throw;
        qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] describe_frame failed at %1s — skipping frame: ")
                                                .arg(QString::number(timestamp, 'f', 1))
                                            + error.localizedDescription;
        return std::nullopt;
    }
}

QString OllamaProvider::segmentPrompt(const QList<FrameDescription>& frames, double videoDuration) const
{
    QString list;
    for (const FrameDescription& frame : frames)
        list += QLatin1Char('[') + minutesSeconds(frame.timestamp) + QStringLiteral("] ") + frame.description
                + QLatin1Char('\n');
    const QString d = minutesSeconds(videoDuration);
    return QStringLiteral("You have ") + QString::number(frames.size()) + QStringLiteral(" snapshots from a ") + d
           + QStringLiteral(" screen recording.\n\nCRITICAL TASK: Group these snapshots into EXACTLY 2-5 coherent "
                            "segments that collectively explain ")
           + d
           + QStringLiteral(
               " of activity. Brief interruptions (< 2 minutes) should be absorbed into the surrounding segment.\n\n"
               "<thinking>\nDraft how you'll group the snapshots before you answer. Decide where the natural breaks "
               "occur and ensure the full video is covered.\n</thinking>\n\nHere are the snapshots (timestamp → "
               "description):\n")
           + list
           + QStringLiteral(
               "\n\nRespond with a JSON object using this exact shape:\n{\n  \"reasoning\": \"Use this space to think "
               "through how you're going to construct the segments\",\n  \"segments\": [\n    {\n      "
               "\"startTimestamp\": \"MM:SS\",\n      \"endTimestamp\": \"MM:SS\",\n      \"description\": \"Natural "
               "language summary of what happened\"\n    }\n  ]\n}\n\nHARD REQUIREMENTS:\n- \"segments\" MUST contain "
               "between 2 and 5 items.\n- Every timestamp must stay within 00:00 and ")
           + d
           + QStringLiteral(".\n- Segments should cover at least 80% of the video (ideally 100%) without inventing "
                            "events.\n- Merge small gaps instead of creating tiny standalone segments.\n- Never output "
                            "additional text outside the JSON object.");
}

QList<Observation> OllamaProvider::mergeFrameDescriptions(const QList<FrameDescription>& frames,
                                                          const QDateTime& batchStartTime, double videoDuration,
                                                          std::optional<qint64> batchId) const
{
    const QString d = minutesSeconds(videoDuration);
    const QString basePrompt = segmentPrompt(frames, videoDuration);
    QString prompt = basePrompt;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        std::optional<SegmentCoverageError> coverageError;
        std::optional<ProviderError> error;
        try {
            const QString text = callTextAPI(prompt, QStringLiteral("segment_video_activity"), true, batchId, 3, 4000);
            const auto [segments, reasoning] = decodeSegmentResponse(text);
            const auto [observations, coverage] =
                convertSegmentsToObservations(segments, batchStartTime, videoDuration, d, savedModelId());
            if (coverage >= 0.8)
                return observations;
            coverageError = SegmentCoverageError{coverage, d};
        } catch (const ProviderError& failure) {
            if (failure.domain == QLatin1String("CancellationError"))
                throw;
            error = failure;
        }

        if (coverageError && m_env.analytics)
            m_env.analytics->captureValidationFailure(
                localEngine(), llmProviderIDText(providerID()), QStringLiteral("segment_video_activity"),
                QStringLiteral("coverage"), attempt, savedModelId(), batchId,
                QStringLiteral("Coverage only %1% (expected >80%)").arg(coverageError->percentage()));
        if (attempt == 2) {
            qCWarning(lcProviders).noquote() << (coverageError ? QStringLiteral("[OLLAMA] segment_video_activity retries exhausted (coverage) — "
                                                                               "returning raw frame observations")
                                                              : QStringLiteral("[OLLAMA] segment_video_activity retries exhausted (error: ")
                                                                    + error->localizedDescription
                                                                    + QStringLiteral(") — returning raw frame observations"));
            break;
        }
        if (coverageError) {
            qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] Segment coverage attempt %1 only reached %2% — retrying")
                                                    .arg(attempt)
                                                    .arg(coverageError->percentage());
            prompt = basePrompt
                     + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — Your segments only covered %1% of the %2 video.\n"
                                      "Merge adjacent snapshots or extend segment boundaries so the segments cover at "
                                      "least 80% of the runtime without inventing events.")
                           .arg(coverageError->percentage())
                           .arg(d);
        } else {
            qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] segment_video_activity attempt %1 failed: ").arg(attempt)
                                                + error->localizedDescription;
            prompt = basePrompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED — The response was invalid (error: ")
                     + error->localizedDescription
                     + QStringLiteral(").\nRespond with ONLY the JSON object described above. Ensure it contains a "
                                      "\"reasoning\" string and a \"segments\" array with 2-5 items covering at least "
                                      "80% of the video.");
        }
    }
    return observationsFromFrames(frames, batchStartTime, videoDuration);
}

std::pair<QList<OllamaProvider::VideoSegment>, QString> OllamaProvider::decodeSegmentResponse(const QString& text)
{
    const QByteArray data = text.toUtf8();
    const auto tryParse = [](const QByteArray& bytes,
                             const std::function<std::optional<Grouping>(const QJsonDocument&)>& decode)
        -> std::optional<Grouping> {
        try {
            return JSONReply::parse<Grouping>(bytes, decode);
        } catch (const ProviderError&) {
            return std::nullopt;
        }
    };
    if (auto grouping = tryParse(data, decodeGrouping))
        return *grouping;
    if (auto grouping = tryParse(data, decodeBareArray))
        return *grouping;
    const auto span = [&text](QChar open, QChar close) -> std::optional<QByteArray> {
        const qsizetype from = text.indexOf(open);
        const qsizetype to = text.lastIndexOf(close);
        if (from < 0 || to < from)
            return std::nullopt;
        return text.mid(from, to - from + 1).toUtf8();
    };
    if (const auto objectSpan = span(QLatin1Char('{'), QLatin1Char('}'))) {
        if (auto grouping = tryParse(*objectSpan, decodeGrouping))
            return *grouping;
    }
    if (const auto arraySpan = span(QLatin1Char('['), QLatin1Char(']'))) {
        if (auto grouping = tryParse(*arraySpan, decodeBareArray))
            return *grouping;
    }
    throw ollamaError(9, QStringLiteral("Could not parse segment response as JSON"));
}

std::pair<QList<Observation>, double>
OllamaProvider::convertSegmentsToObservations(const QList<VideoSegment>& segments, const QDateTime& batchStartTime,
                                              double videoDuration, const QString& durationString, const QString& model)
{
    const qint64 base = batchStartTime.toSecsSinceEpoch();
    QList<Observation> observations;
    double covered = 0;
    std::optional<qint64> previousEnd;
    for (qsizetype n = 0; n < segments.size(); ++n) {
        const VideoSegment& segment = segments.at(n);
        const qint64 start = TimelineOutputSupport::parseVideoTimestamp(segment.startTimestamp);
        const qint64 end = TimelineOutputSupport::parseVideoTimestamp(segment.endTimestamp);
        if (start < -30 || double(end) > videoDuration + 30) {
            qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] Segment %1 exceeds video duration: ").arg(n + 1)
                                                + segment.startTimestamp + QLatin1Char('-') + segment.endTimestamp
                                                + QStringLiteral(" (video is ") + durationString + QLatin1Char(')');
            continue;
        }
        if (previousEnd && start - *previousEnd > 60)
            qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] Gap of %1s between segments at ").arg(start - *previousEnd)
                                                + minutesSeconds(double(*previousEnd));
        Observation observation;
        observation.startTs = base + start;
        observation.endTs = base + end;
        observation.observation = segment.description;
        observation.llmModel = model;
        observation.createdAt = QDateTime::currentDateTime();
        observations.append(observation);
        covered += double(std::max<qint64>(0, end - start));
        previousEnd = end;
    }
    if (observations.isEmpty())
        throw ollamaError(11, QStringLiteral("Screenshots failed to process - check Ollama/LMStudio logs or report a bug."));
    if (observations.size() >= 6)
        throw ollamaError(13, QStringLiteral("Generated %1 observations, but expected 2-5. The LLM must follow the "
                                             "instruction to create EXACTLY 2-5 segments.")
                                  .arg(observations.size()));
    const double coverage = videoDuration > 0 ? covered / videoDuration : 0;
    if (coverage > 1.2)
        qCWarning(lcProviders).noquote() << QStringLiteral("[OLLAMA] Segments exceed video duration by %1%").arg(qint64((coverage - 1) * 100));
    return {observations, coverage};
}

QList<Observation> OllamaProvider::observationsFromFrames(const QList<FrameDescription>& frames,
                                                          const QDateTime& batchStartTime, double videoDuration,
                                                          double timeOffset, const std::optional<QString>& model)
{
    QList<FrameDescription> sorted = frames;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FrameDescription& a, const FrameDescription& b) { return a.timestamp < b.timestamp; });
    const qint64 base = batchStartTime.toSecsSinceEpoch();
    QList<Observation> observations;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const double start = timeOffset + std::max(0.0, sorted.at(i).timestamp);
        double end = start + 10;
        if (i + 1 < sorted.size())
            end = std::min(end, timeOffset + sorted.at(i + 1).timestamp);
        if (videoDuration > 0) {
            const double cap = timeOffset + videoDuration;
            end = std::min(end, cap);
            if (end <= start)
                end = std::min(cap, start + 10);
        } else if (end <= start) {
            end = start + 10;
        }
        Observation observation;
        observation.startTs = base + qint64(start);
        observation.endTs = base + qint64(end);
        observation.observation = sorted.at(i).description;
        observation.llmModel = model;
        observation.createdAt = QDateTime::currentDateTime();
        observations.append(observation);
    }
    return observations;
}
