#include "Core/AI/Gemini/GeminiDirectProvider.h"

#include "Platform/SettingsStore.h"
#include "Platform/VideoCodec.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int maxTranscribeAttempts = 3;
constexpr int videoMaxHeight = 720;

ProviderError decodingError(qint64 code, const QString& description)
{
    return ProviderError(QStringLiteral("DecodingError"), code, description);
}

// A private folder (0700) for the files of one transcription, removed with
// everything in it when the object goes away.
std::unique_ptr<QTemporaryDir> makePrivateFolder(const QString& configuredRoot)
{
    QString root = configuredRoot;
    if (root.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        root = !runtime.isEmpty() && QDir(runtime).exists()
                   ? runtime
                   : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    }
    QDir().mkpath(root);
    auto folder = std::make_unique<QTemporaryDir>(QDir(root).filePath(QStringLiteral("ombrix-gemini-XXXXXX")));
    if (!folder->isValid())
        return nullptr;
    QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QImage fitted(const QImage& image, const QSize& canvasSize)
{
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const QImage scaled = image.scaled(canvasSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage((canvasSize.width() - scaled.width()) / 2, (canvasSize.height() - scaled.height()) / 2, scaled);
    return canvas;
}

} // namespace

QString GeminiDirectProvider::renderVideo(const QList<Screenshot>& screenshots, const QString& path,
                                          qint64* framesWritten) const
{
    *framesWritten = 0;
    {
        QFile placeholder(path); // owner-only from the start
        if (!placeholder.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return placeholder.errorString();
    }
    std::unique_ptr<VideoWriter> writer;
    QSize canvasSize;
    for (const Screenshot& screenshot : screenshots) {
        checkCancelled();
        const std::optional<QImage> image = m_env.loadImage ? m_env.loadImage(screenshot) : std::nullopt;
        if (!image || image->isNull())
            continue;
        if (!writer) {
            const int height = std::max(2, std::min(image->height(), videoMaxHeight)) & ~1;
            const int width = std::max(2, int(std::lround(double(image->width()) * height / image->height()))) & ~1;
            canvasSize = QSize(width, height);
            VideoWriterSettings settings;
            settings.codec = VideoWriterSettings::Codec::H264;
            settings.profile = QStringLiteral("high");
            settings.width = width;
            settings.height = height;
            settings.averageBitRate = 1'200'000;
            settings.maxKeyFrameInterval = 10;
            settings.frameRate = 1;
            settings.crashSafe = false;
            QString error;
            writer = VideoWriter::open(path, settings, &error);
            if (!writer)
                return error.isEmpty() ? QStringLiteral("the video writer could not be started") : error;
        }
        if (!writer->append(fitted(*image, canvasSize), *framesWritten))
            return writer->lastError();
        ++*framesWritten;
    }
    if (!writer)
        return QStringLiteral("no screenshot could be decoded");
    if (!writer->finish())
        return writer->lastError().isEmpty() ? QStringLiteral("the video could not be completed") : writer->lastError();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}

TranscriptionResult GeminiDirectProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                                const QDateTime& batchStartTime,
                                                                std::optional<qint64> batchId)
{
    if (screenshots.isEmpty())
        throw ProviderError(QStringLiteral("GeminiDirectProvider"), 11, QStringLiteral("No screenshots to transcribe"));
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    const qint64 realSpan = sorted.last().capturedAt - sorted.first().capturedAt;

    const auto compositeFailure = [this](const QString& description) {
        say(QStringLiteral("[Gemini] Failed to composite screenshots into video: ") + description);
        return ProviderError(QStringLiteral("GeminiDirectProvider"), 10,
                             QStringLiteral("Failed to composite screenshots into video: ") + description);
    };
    const std::unique_ptr<QTemporaryDir> folder = makePrivateFolder(m_env.temporaryRoot);
    if (!folder)
        throw compositeFailure(QStringLiteral("no private temporary folder could be made"));
    const QString videoPath = folder->filePath(QStringLiteral("gemini_batch_%1_%2.mp4")
                                                   .arg(batchId.value_or(0))
                                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    qint64 frames = 0;
    if (const QString error = renderVideo(sorted, videoPath, &frames); !error.isEmpty())
        throw compositeFailure(error);

    // The video shows one written frame per second; undecodable captures were
    // left out, so the timing follows the frames actually written.
    double factor = 0;
    if (frames > 1 && realSpan >= 1) {
        factor = double(realSpan) / double(frames - 1);
    } else {
        const std::optional<double> interval =
            m_env.settings ? m_env.settings->doubleValue(QStringLiteral("screenshotIntervalSeconds")) : std::nullopt;
        factor = interval && *interval > 0 ? *interval : 10.0;
    }
    say(QStringLiteral("[Gemini] Timeline compression: %1s real → %2s video (%3x)")
            .arg(realSpan)
            .arg(frames)
            .arg(qint64(factor)));

    QFile file(videoPath);
    if (!file.open(QIODevice::ReadOnly))
        throw ProviderError(QStringLiteral("OmbrixDataError"), 260, file.errorString());
    const QByteArray video = file.readAll();
    file.close();
    say(QStringLiteral("[Gemini] Composited %1 screenshots into compressed video (%2KB)")
            .arg(frames)
            .arg(video.size() / 1024));
    return transcribeVideoData(video, QStringLiteral("video/mp4"), batchStartTime, double(frames), double(realSpan),
                               factor, batchId);
}

TranscriptionResult GeminiDirectProvider::transcribeVideoData(const QByteArray& video, const QString& mimeType,
                                                              const QDateTime& batchStartTime, double videoDuration,
                                                              double /*realDuration*/, double compressionFactor,
                                                              std::optional<qint64> batchId)
{
    const CallStart started = callStart();
    const UploadResult upload = uploadAndAwait(video, mimeType, 180);

    const QString prompt = transcriptionPrompt(videoDuration);
    const QList<GeminiModel> chain = m_preference.orderedModels();
    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    qsizetype modelIndex = 0;
    std::optional<ProviderError> lastError;
    const QJsonObject generationConfig{{QStringLiteral("maxOutputTokens"), 65536},
                                       {QStringLiteral("mediaResolution"), QStringLiteral("MEDIA_RESOLUTION_HIGH")},
                                       {QStringLiteral("responseMimeType"), QStringLiteral("application/json")},
                                       {QStringLiteral("responseSchema"), transcriptResponseSchema()},
                                       {QStringLiteral("thinkingConfig"),
                                        QJsonObject{{QStringLiteral("thinkingLevel"), QStringLiteral("high")}}}};
    const QJsonObject body{
        {QStringLiteral("contents"),
         QJsonArray{QJsonObject{{QStringLiteral("parts"),
                                 QJsonArray{QJsonObject{{QStringLiteral("file_data"),
                                                         QJsonObject{{QStringLiteral("mime_type"), mimeType},
                                                                     {QStringLiteral("file_uri"), upload.fileURI}}}},
                                            QJsonObject{{QStringLiteral("text"), prompt}}}}}}},
        {QStringLiteral("generationConfig"), generationConfig}};

    for (int attemptIndex = 0; attemptIndex < maxTranscribeAttempts; ++attemptIndex) {
        const int attempt = attemptIndex + 1;
        const GeminiModel model = chain.at(std::min(modelIndex, chain.size() - 1));
        say(QStringLiteral("Video transcribe attempt %1/%2").arg(attempt).arg(maxTranscribeAttempts));
        try {
            const QString answer =
                generateContent(RequestOperation::transcribe, body, batchId, groupId, model, attempt);
            const QList<Observation> observations = convertTranscript(answer, batchStartTime, videoDuration,
                                                                      compressionFactor, attempt, geminiModelID(model), batchId);
            say(QStringLiteral("Video transcription succeeded on attempt %1").arg(attempt));
            return {observations, callSummary(started, prompt, answer)};
        } catch (const ProviderError& error) {
            if (error == geminiCancellationError())
                throw;
            lastError = error;
            say(QStringLiteral("Attempt %1 failed: ").arg(attempt) + error.localizedDescription);
            if (!prepareRetry(error, QStringLiteral("transcribe"), chain, modelIndex, attemptIndex, maxTranscribeAttempts, batchId))
                throw;
        }
    }
    if (lastError)
        throw *lastError;
    throw ProviderError(QStringLiteral("GeminiProvider"), 102, QStringLiteral("Video transcription failed after 3 attempts"));
}

QList<GeminiDirectProvider::VideoTranscriptChunk> GeminiDirectProvider::parseTranscripts(const QString& text)
{
    const auto fail = [&text](const ProviderError& error) {
        sayDecodeFailure(QStringLiteral("parseTranscripts"), error, text);
        return error;
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw fail(decodingError(3, QStringLiteral("The given data was not valid JSON.")));
    if (!document.isArray())
        throw fail(decodingError(0, QStringLiteral("Expected to decode an array of segments.")));
    QList<VideoTranscriptChunk> chunks;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            throw fail(decodingError(0, QStringLiteral("Expected a segment object.")));
        const QJsonObject object = value.toObject();
        VideoTranscriptChunk chunk;
        for (auto [key, field] : {std::pair{"startTimestamp", &chunk.startTimestamp},
                                  std::pair{"endTimestamp", &chunk.endTimestamp},
                                  std::pair{"description", &chunk.description}}) {
            const QJsonValue member = object.value(QLatin1String(key));
            if (member.isUndefined())
                throw fail(decodingError(2, QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key))));
            if (!member.isString())
                throw fail(decodingError(0, QStringLiteral("Expected a string for key \"%1\".").arg(QLatin1String(key))));
            *field = member.toString();
        }
        chunks.append(chunk);
    }
    return chunks;
}

std::optional<qint64> GeminiDirectProvider::parseVideoTimestamp(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,12}$"));
    const QStringList pieces = text.trimmed().split(QLatin1Char(':'));
    if (pieces.size() != 2 && pieces.size() != 3)
        return std::nullopt;
    qint64 total = 0;
    for (const QString& piece : pieces) {
        if (!integer.match(piece).hasMatch())
            return std::nullopt;
        total = total * 60 + piece.toLongLong();
    }
    return total;
}

QString GeminiDirectProvider::durationText(double seconds)
{
    const qint64 whole = std::isfinite(seconds) ? qint64(seconds) : 0;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

QList<Observation> GeminiDirectProvider::convertTranscript(const QString& text, const QDateTime& batchStartTime,
                                                           double videoDuration, double compressionFactor,
                                                           qint64 attempt, const QString& modelId,
                                                           std::optional<qint64> batchId) const
{
    const QList<VideoTranscriptChunk> chunks = parseTranscripts(text);
    const QString duration = durationText(videoDuration);
    const double batchStart = double(batchStartTime.toMSecsSinceEpoch()) / 1000.0;
    const QDateTime now = QDateTime::currentDateTime();
    bool exceeded = false;
    bool unreadable = false;
    QList<Observation> observations;
    for (const VideoTranscriptChunk& chunk : chunks) {
        const std::optional<qint64> start = parseVideoTimestamp(chunk.startTimestamp);
        const std::optional<qint64> end = parseVideoTimestamp(chunk.endTimestamp);
        if (!start || !end || *end < *start) {
            say(QStringLiteral("VALIDATION ERROR: Observation timestamps (") + chunk.startTimestamp + QStringLiteral(" - ")
                + chunk.endTimestamp + QStringLiteral(") are unreadable or reversed!"));
            unreadable = true;
            continue;
        }
        if (*start < -10 || double(*end) > videoDuration + 10) {
            say(QStringLiteral("VALIDATION ERROR: Observation timestamps (") + chunk.startTimestamp + QStringLiteral(" - ")
                + chunk.endTimestamp + QStringLiteral(") exceed video duration ") + duration + QStringLiteral("!"));
            exceeded = true;
            continue;
        }
        const double startOffset = double(*start) * compressionFactor;
        const double endOffset = double(*end) * compressionFactor;
        say(QStringLiteral("Timestamp expansion: %1-%2 → %3s-%4s real")
                .arg(chunk.startTimestamp, chunk.endTimestamp, QString::number(qint64(startOffset)),
                     QString::number(qint64(endOffset))));
        Observation observation;
        observation.batchId = 0;
        observation.startTs = qint64(batchStart + startOffset);
        observation.endTs = qint64(batchStart + endOffset);
        observation.observation = chunk.description;
        observation.llmModel = modelId;
        observation.createdAt = now;
        observations.append(observation);
    }
    if (exceeded) {
        reportValidationFailure(QStringLiteral("transcribe"), QStringLiteral("timestamp_exceeds_duration"), attempt, modelId,
                                batchId, QStringLiteral("Observations exceeded video duration ") + duration);
        throw ProviderError(QStringLiteral("GeminiProvider"), 100,
                            QStringLiteral("Gemini generated observations with timestamps exceeding video duration. Video is ")
                                + duration + QStringLiteral(" long but observations extended beyond this."));
    }
    if (unreadable) {
        reportValidationFailure(QStringLiteral("transcribe"), QStringLiteral("invalid_timestamps"), attempt, modelId,
                                batchId, QStringLiteral("Observations had unreadable or reversed timestamps"));
        throw ProviderError(QStringLiteral("GeminiProvider"), 100,
                            QStringLiteral("Gemini generated observations with unreadable or reversed timestamps."));
    }
    if (observations.isEmpty()) {
        reportValidationFailure(QStringLiteral("transcribe"), QStringLiteral("empty_observations"), attempt, modelId,
                                batchId, QStringLiteral("No valid observations after filtering"));
        throw ProviderError(QStringLiteral("GeminiProvider"), 101,
                            QStringLiteral("No valid observations generated after filtering out invalid timestamps"));
    }
    return observations;
}
