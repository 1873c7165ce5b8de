#pragma once

#include "Core/AI/TimelineProvider.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/AI/Local/OllamaProvider.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The backup provider: an open model that the Gemini API serves on the
// user's own Gemini key. It takes over a batch when the Gemini provider
// fails on it: still frames described one request at a time and merged into
// one segment per span, cards built from small separate JSON answers. The key
// travels only in the "x-goog-api-key" header. Immutable after construction;
// every operation blocks the calling worker thread and throws ProviderError.
class GemmaBackupProvider : public TimelineProvider {
public:
    // One encoded frame: its 1-based place in the sample, the JPEG in base64
    // and the seconds from the batch's first capture.
    struct FrameData {
        int index = 0;
        QByteArray base64Image;
        double timestamp = 0;
    };
    using FrameDescription = OllamaProvider::FrameDescription;
    struct SegmentItem {
        QString start;
        QString end;
        QString description;
    };

    GemmaBackupProvider(const QString& apiKey, QString model,
                        LocalProviderEnvironment environment = LocalProviderEnvironment::standard());

    const QString& apiKey() const { return m_apiKey; }
    const QString& model() const { return m_model; }
    const QString& baseURL() const { return m_baseURL; } // <Gemini API base>/v1beta/models
    static constexpr double screenshotInterval = 10;

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;

    // MARK: Request layer

    // One generateContent request, logged as a call of its own (attempt 1).
    QString callGenerateContent(const QJsonArray& parts, const QString& operation, std::optional<qint64> batchId,
                                double temperature, int maxOutputTokens, bool logRequestBody) const;
    static QString extractErrorMessage(const QByteArray& body, const QString& fallback);
    static QString segmentPrompt(const QList<FrameDescription>& frames, const QString& durationString,
                                 int targetSegments);
    // Whole seconds of "MM:SS" or "HH:MM:SS"; a piece that does not read counts as 0.
    static qint64 parseVideoTimestamp(const QString& text);

    // MARK: Frames and segments

    static QString frameDescriptionPrompt(int count);
    QList<FrameDescription> describeFramesInSingleBatch(const QList<FrameData>& frames, std::optional<qint64> batchId) const;
    QList<FrameDescription> describeFramesInBatches(const QList<FrameData>& frames, int batchSize,
                                                    std::optional<qint64> batchId) const;
    // Items matched to the request's frames by position; every frame with an
    // empty text when none matched.
    static QList<FrameDescription> mapFrameDescriptions(const QList<std::pair<qint64, QString>>& items,
                                                        const QList<FrameData>& frames);
    std::pair<QList<Observation>, double> convertSegmentsToObservations(const QList<SegmentItem>& segments,
                                                                        const QDateTime& batchStartTime,
                                                                        double videoDuration,
                                                                        const QString& durationString,
                                                                        double timeOffset, int expectedSegments) const;
    QList<Observation> observationsFromFrames(const QList<FrameDescription>& frames, const QDateTime& batchStartTime,
                                              double videoDuration, double timeOffset) const;

    // MARK: Cards

    struct TitleSummaryPayload {
        QString title;
        QString summary;
        QString category;
        std::optional<AppSites> appSites;
    };
    QString summaryPrompt(const QList<Observation>& observations, const QList<LLMCategoryDescriptor>& categories) const;
    static QString titlePrompt(const QString& summary);
    static QString mergeCheckPrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard);
    static QString mergePrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard);
    std::pair<TitleSummaryPayload, QString> generateTitleAndSummary(const QList<Observation>& observations,
                                                                    const QList<LLMCategoryDescriptor>& categories,
                                                                    std::optional<qint64> batchId) const;
    std::pair<bool, QString> checkShouldMerge(const ActivityCardData& previousCard, const ActivityCardData& newCard,
                                              std::optional<qint64> batchId) const;
    std::pair<ActivityCardData, QString> mergeTwoCards(const ActivityCardData& previousCard,
                                                       const ActivityCardData& newCard,
                                                       std::optional<qint64> batchId) const;

private:
    QList<FrameDescription> describeFrames(const QList<FrameData>& frames, std::optional<qint64> batchId) const;
    void appendCard(const QList<Observation>& run, QList<ActivityCardData>& cards,
                    const QList<LLMCategoryDescriptor>& categories, std::optional<qint64> batchId,
                    QStringList& logs) const;
    // Up to three requests; each retry sends the base prompt with `suffix`.
    template <typename T>
    std::pair<T, QString> jsonRequest(const QString& basePrompt, const QString& suffix, const QString& operation,
                                      double temperature, int maxOutputTokens,
                                      const std::function<std::optional<T>(const QJsonDocument&)>& decode,
                                      std::optional<qint64> batchId) const;

    QString m_apiKey;
    QString m_model;
    QString m_baseURL;
    LocalProviderEnvironment m_env;
};

ProviderError gemmaError(qint64 code, const QString& description);
