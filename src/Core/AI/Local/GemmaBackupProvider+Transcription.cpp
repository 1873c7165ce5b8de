#include "Core/AI/Local/GemmaBackupProvider.h"

#include "Platform/Logging.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QList<std::pair<qint64, QString>>> decodeFrameEnvelope(const QJsonDocument& document)
{
    const QJsonValue frames = document.object().value(QStringLiteral("frames"));
    if (!document.isObject() || !frames.isArray())
        return std::nullopt;
    QList<std::pair<qint64, QString>> items;
    for (const QJsonValue& item : frames.toArray()) {
        const QJsonValue index = item.toObject().value(QStringLiteral("index"));
        const auto description = JSONReply::requiredString(item.toObject(), QStringLiteral("description"));
        if (!item.isObject() || !index.isDouble() || index.toDouble() != std::floor(index.toDouble()) || !description)
            return std::nullopt;
        items.append({qint64(index.toDouble()), *description});
    }
    return items;
}

std::optional<QList<GemmaBackupProvider::SegmentItem>> decodeSegmentEnvelope(const QJsonDocument& document)
{
    const QJsonValue segments = document.object().value(QStringLiteral("segments"));
    if (!document.isObject() || !segments.isArray())
        return std::nullopt;
    QList<GemmaBackupProvider::SegmentItem> items;
    for (const QJsonValue& value : segments.toArray()) {
        const QJsonObject object = value.toObject();
        const auto start = JSONReply::requiredString(object, QStringLiteral("start"));
        const auto end = JSONReply::requiredString(object, QStringLiteral("end"));
        const auto description = JSONReply::requiredString(object, QStringLiteral("description"));
        if (!value.isObject() || !start || !end || !description)
            return std::nullopt;
        items.append({*start, *end, *description});
    }
    return items;
}

QString minutesSeconds(double seconds)
{
    const qint64 whole = std::isfinite(seconds) ? qint64(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

} // namespace

// MARK: Frame descriptions

QString GemmaBackupProvider::frameDescriptionPrompt(int count)
{
    return QStringLiteral(
               "You are a precise activity logger analyzing screenshots from a screen recording. For each screenshot, "
               "describe EXACTLY what the user is doing with hyper-specific detail.\n"
               "\n"
               "REQUIRED DETAILS FOR EACH FRAME:\n"
               "1. EXACT APP/SITE: Name the specific application (e.g., \"VS Code\", \"Xcode\", \"Firefox on "
               "reddit.com/r/programming\", \"Terminal running npm\")\n"
               "2. SPECIFIC ACTION: What is the user actively doing? (e.g., \"typing code\", \"reading article\", "
               "\"scrolling feed\", \"debugging error\", \"running command\")\n"
               "3. VISIBLE CONTENT: What specific content is shown? (e.g., \"function parseConfig() in config.ts\", "
               "\"Growth dashboard showing a daily active users chart\", \"Google search for 'ramen near Lyon'\")\n"
               "4. UI STATE: Any relevant UI details (e.g., \"error dialog visible\", \"loading spinner\", \"dropdown "
               "menu open\", \"cursor in search bar\")\n"
               "\n"
               "BAD (too vague): \"User is using a code editor\"\n"
               "GOOD (specific): \"VS Code with src/storage.ts open, cursor on line 84 inside saveBatch(), yellow "
               "warning shown on line 91\"\n"
               "\n"
               "BAD: \"User is browsing the web\"\n"
               "GOOD: \"Firefox on a restaurant review site, reading reviews of Maison Ardoise, scrolling the reviews "
               "section, 4.5-star rating visible\"\n"
               "\n"
               "Output ONLY valid JSON:\n"
               "{\n"
               "  \"frames\": [\n"
               "    {\"index\": 1, \"description\": \"Hyper-specific description\"},\n"
               "    {\"index\": 2, \"description\": \"Hyper-specific description\"}\n"
               "  ]\n"
               "}\n"
               "\n"
               "Analyze these ")
           + QString::number(count) + QStringLiteral(" screenshots with maximum specificity:");
}

QList<GemmaBackupProvider::FrameDescription>
GemmaBackupProvider::mapFrameDescriptions(const QList<std::pair<qint64, QString>>& items, const QList<FrameData>& frames)
{
    QHash<qint64, QString> byIndex;
    for (const auto& [index, description] : items)
        byIndex.insert(index, description.trimmed()); // a repeated index: the last one wins
    QList<FrameDescription> described;
    for (qsizetype p = 0; p < frames.size(); ++p) {
        const QString description = byIndex.value(p + 1);
        if (!description.isEmpty())
            described.append({frames.at(p).timestamp, description});
    }
    if (described.isEmpty()) {
        for (const FrameData& frame : frames)
            described.append({frame.timestamp, QString()});
    }
    return described;
}

QList<GemmaBackupProvider::FrameDescription> GemmaBackupProvider::describeFrames(const QList<FrameData>& frames,
                                                                                 std::optional<qint64> batchId) const
{
    QJsonArray parts{QJsonObject{{QStringLiteral("text"), frameDescriptionPrompt(int(frames.size()))}}};
    for (const FrameData& frame : frames)
        parts.append(QJsonObject{{QStringLiteral("inline_data"),
                                  QJsonObject{{QStringLiteral("mime_type"), QStringLiteral("image/jpeg")},
                                              {QStringLiteral("data"), QString::fromLatin1(frame.base64Image)}}}});
    const QString text = callGenerateContent(parts, QStringLiteral("gemma.describe_frames"), batchId, 0.2, 2048, false);
    return mapFrameDescriptions(
        JSONReply::parse<QList<std::pair<qint64, QString>>>(text.toUtf8(), decodeFrameEnvelope), frames);
}

QList<GemmaBackupProvider::FrameDescription>
GemmaBackupProvider::describeFramesInSingleBatch(const QList<FrameData>& frames, std::optional<qint64> batchId) const
{
    return describeFrames(frames, batchId);
}

QList<GemmaBackupProvider::FrameDescription>
GemmaBackupProvider::describeFramesInBatches(const QList<FrameData>& frames, int batchSize,
                                             std::optional<qint64> batchId) const
{
    QList<FrameDescription> described;
    const qsizetype size = std::max(batchSize, 1);
    for (qsizetype from = 0; from < frames.size(); from += size)
        described += describeFrames(frames.mid(from, size), batchId);
    return described;
}

// MARK: Segments

std::pair<QList<Observation>, double>
GemmaBackupProvider::convertSegmentsToObservations(const QList<SegmentItem>& segments, const QDateTime& batchStartTime,
                                                   double videoDuration, const QString& durationString,
                                                   double timeOffset, int expectedSegments) const
{
    const double base = double(batchStartTime.toSecsSinceEpoch()) + timeOffset;
    QList<Observation> observations;
    double covered = 0;
    std::optional<qint64> previousEnd;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const SegmentItem& segment = segments.at(i);
        const qint64 s = parseVideoTimestamp(segment.start);
        const qint64 e = parseVideoTimestamp(segment.end);
        if (s < -5 || double(e) > videoDuration + 5) {
            qCWarning(lcProviders).noquote() << QStringLiteral("[GEMMA] Segment %1 exceeds video duration: ").arg(i + 1) + segment.start
                                                + QLatin1Char('-') + segment.end + QStringLiteral(" (video is ") + durationString
                                                + QLatin1Char(')');
            continue;
        }
        if (previousEnd && s - *previousEnd > 60)
            qCWarning(lcProviders).noquote() << QStringLiteral("[GEMMA] Gap of %1s between segments").arg(s - *previousEnd);
        Observation observation;
        observation.startTs = qint64(base + double(s));
        observation.endTs = qint64(base + double(e));
        observation.observation = segment.description;
        observation.llmModel = m_model;
        observation.createdAt = QDateTime::currentDateTime();
        observations.append(observation);
        covered += double(std::max<qint64>(e - s, 0));
        previousEnd = e;
    }
    if (observations.isEmpty())
        throw gemmaError(6, QStringLiteral("Gemma segmentation produced no observations"));
    if (observations.size() != expectedSegments)
        throw gemmaError(7, QStringLiteral("Generated %1 observations, expected %2").arg(observations.size()).arg(expectedSegments));
    return {observations, videoDuration > 0 ? covered / videoDuration : 0};
}

QList<Observation> GemmaBackupProvider::observationsFromFrames(const QList<FrameDescription>& frames,
                                                               const QDateTime& batchStartTime, double videoDuration,
                                                               double timeOffset) const
{
    if (frames.isEmpty())
        throw gemmaError(8, QStringLiteral("No frame descriptions to fall back on"));
    return OllamaProvider::observationsFromFrames(frames, batchStartTime, videoDuration, timeOffset, m_model);
}

// MARK: Transcription

TranscriptionResult GemmaBackupProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                               const QDateTime& batchStartTime,
                                                               std::optional<qint64> batchId)
{
    if (screenshots.isEmpty())
        throw gemmaError(1, QStringLiteral("No screenshots to transcribe"));
    const CallTimer timer;
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    const qint64 first = sorted.first().capturedAt;
    const double videoDuration = double(sorted.last().capturedAt - first);

    QList<FrameData> frames;
    int index = 0;
    for (const qsizetype position : OllamaProvider::samplePositions(sorted.size())) {
        ++index;
        const Screenshot& screenshot = sorted.at(position);
        const std::optional<QByteArray> jpeg = m_env.jpegData ? m_env.jpegData(screenshot, 720, 0.7) : std::nullopt;
        if (jpeg)
            frames.append({index, jpeg->toBase64(), double(screenshot.capturedAt - first)});
    }
    if (frames.isEmpty())
        throw gemmaError(2, QStringLiteral("Failed to load any screenshots for Gemma fallback"));

    QList<FrameDescription> descriptions;
    try {
        descriptions = describeFramesInSingleBatch(frames, batchId);
    } catch (const ProviderError& error) {
        if (error.domain == QLatin1String("CancellationError"))
            throw;
        descriptions = describeFramesInBatches(frames, 5, batchId);
    }

    struct Span {
        QList<FrameDescription> frames;
        double duration = 0;
        double offset = 0;
    };
    QList<Span> spans{{descriptions, videoDuration, 0}};
    if (videoDuration > 1200) {
        const double mid = videoDuration * 0.5;
        QList<FrameDescription> firstHalf;
        QList<FrameDescription> secondHalf;
        for (const FrameDescription& description : descriptions) {
            if (description.timestamp <= mid)
                firstHalf.append(description);
            else
                secondHalf.append({description.timestamp - mid, description.description});
        }
        if (!firstHalf.isEmpty() && !secondHalf.isEmpty())
            spans = {{firstHalf, mid, 0}, {secondHalf, videoDuration - mid, mid}};
    }

    QList<Observation> observations;
    for (const Span& span : spans) {
        const QString durationString = minutesSeconds(span.duration);
        const QJsonArray parts{QJsonObject{{QStringLiteral("text"), segmentPrompt(span.frames, durationString, 1)}}};
        std::optional<QList<Observation>> merged;
        for (int attempt = 0; attempt < 2 && !merged; ++attempt) {
            try {
                const QString text =
                    callGenerateContent(parts, QStringLiteral("gemma.segment_frames"), batchId, 0.2, 2048, true);
                const auto segments = JSONReply::parse<QList<SegmentItem>>(text.toUtf8(), decodeSegmentEnvelope);
                const auto [converted, coverage] = convertSegmentsToObservations(segments, batchStartTime, span.duration,
                                                                                 durationString, span.offset, 1);
                if (coverage >= 0.8)
                    merged = converted;
            } catch (const ProviderError& error) {
                if (error.domain == QLatin1String("CancellationError"))
                    throw;
            }
        }
        observations += merged ? *merged : observationsFromFrames(span.frames, batchStartTime, span.duration, span.offset);
    }

    return {observations,
            timer.summary(QStringLiteral("Gemma fallback transcription"),
                          QStringLiteral("Generated %1 observations from %2 frames")
                              .arg(observations.size())
                              .arg(descriptions.size()))};
}
