#pragma once

#include "Core/AI/TimelineProvider.h"
#include "Core/AI/Local/LocalProviderEnvironment.h"
#include "Core/AI/Local/OllamaPromptPreferences.h"
#include "Core/AI/Local/OpenAICompatibleConfiguration.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// The provider for a model server on the user's machine (Ollama, LM Studio)
// or a custom server, over the chat-completions protocol; also the transport
// of the OpenAI-compatible provider, which builds it from a runtime
// configuration. Its configuration (model, engine, credential) is read afresh
// at every call, so a changed setting applies to the next request. Every
// operation blocks the calling worker thread and throws ProviderError.
class OllamaProvider : public TimelineProvider {
public:
    // MARK: Chat-completions records

    struct MessageContent {
        QString type; // "text" or "image_url"
        std::optional<QString> text;
        std::optional<QString> imageURL; // a data URL

        static MessageContent fromText(const QString& text) { return {QStringLiteral("text"), text, std::nullopt}; }
        static MessageContent jpegImage(const QByteArray& base64)
        {
            return {QStringLiteral("image_url"), std::nullopt,
                    QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(base64)};
        }
        QJsonObject toJson() const;
    };
    struct ChatMessage {
        QString role; // "system" or "user"
        QList<MessageContent> content;
        QJsonObject toJson() const;
    };
    struct ChatRequest {
        QString model;
        QList<ChatMessage> messages;
        double temperature = 0.7;
        int maxTokens = 4000;
        bool stream = false;
        std::optional<QString> reasoningEffort;

        QJsonObject toJson() const;
        QByteArray encoded() const;
        bool carriesImages() const;
    };
    // The contents of the reply's choices, in order.
    struct ChatResponse {
        QList<QString> contents;
        // The first choice's content, "" without choices.
        QString firstContent() const { return contents.isEmpty() ? QString() : contents.first(); }
        static std::optional<ChatResponse> fromJson(const QJsonDocument& document);
    };
    struct TextResult {
        QString text;
        LLMCall log;
    };

    // MARK: Construction and configuration

    // The local provider on the given base address.
    explicit OllamaProvider(QString endpoint, LocalProviderEnvironment environment = LocalProviderEnvironment::standard());
    // The transport of a compatible endpoint.
    explicit OllamaProvider(const OpenAICompatibleRuntimeConfiguration& configuration,
                            LocalProviderEnvironment environment = LocalProviderEnvironment::standard());

    static QString lmStudioTokenKey() { return QStringLiteral("llmLocalLMStudioToken"); }
    static QString defaultLMStudioToken() { return QStringLiteral("qp-harbor"); }
    static constexpr double screenshotInterval = 10;

    const QString& endpoint() const { return m_endpoint; }
    const std::optional<OpenAICompatibleRuntimeConfiguration>& injectedRuntimeConfiguration() const
    {
        return m_configuration;
    }
    const LocalProviderEnvironment& environment() const { return m_env; }

    QString savedModelId() const;
    QString localEngine() const; // the provider label of log rows
    bool isLMStudio() const;
    bool isCustomEngine() const;
    std::optional<QString> customAPIKey() const;
    std::optional<QString> authorizationBearerToken() const;
    LLMProviderID providerID() const;
    OllamaPromptOverrides promptOverrides() const;

    void logCallDuration(const QString& operation, double seconds, std::optional<int> status) const;

    // MARK: Requests

    // One call of up to `maxRetries` attempts (at least one), 2·2^i s apart,
    // each logged as a model-call row of one call group. Fails before any
    // attempt when the base address gives no endpoint (code 15) or when it
    // would send a key or captures over plain http off this network (code 17).
    ChatResponse callChatAPI(const ChatRequest& request, const QString& operation, std::optional<qint64> batchId,
                             int maxRetries) const;
    // One prompt after a system sentence; the first answer as received.
    QString callTextAPI(const QString& prompt, const QString& operation, bool expectJSON, std::optional<qint64> batchId,
                        int maxRetries, int maxTokens) const;
    // The trimmed answer to one prompt.
    TextResult generateText(const QString& prompt, int maxTokens) const;

    // MARK: TimelineProvider

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;

    // MARK: Cards

    struct TitleSummary {
        QString reasoning;
        QString title;
        QString summary;
        QString category;
        std::optional<AppSites> appSites;
    };
    std::pair<TitleSummary, QString> generateTitleAndSummary(const QList<Observation>& observations,
                                                             const QList<LLMCategoryDescriptor>& categories,
                                                             std::optional<qint64> batchId) const;
    std::pair<bool, QString> checkShouldMerge(const ActivityCardData& previousCard, const ActivityCardData& newCard,
                                              std::optional<qint64> batchId) const;
    std::pair<ActivityCardData, QString> mergeTwoCards(const ActivityCardData& previousCard,
                                                       const ActivityCardData& newCard,
                                                       std::optional<qint64> batchId) const;

    QString summaryPrompt(const QList<Observation>& observations, const QList<LLMCategoryDescriptor>& categories) const;
    QString titlePrompt(const QList<Observation>& observations) const;
    static QString mergeCheckPrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard);
    QString mergePrompt(const ActivityCardData& previousCard, const ActivityCardData& newCard) const;

    static QString normalizeTitleText(const QString& text);
    static std::optional<AppSites> buildAppSites(const std::optional<AppSites>& raw);
    static QString stripUserReferences(QString text);
    static QString formatTimestampForPrompt(qint64 unixSeconds);
    // Whole minutes from one "h:mm a" text to the next, across midnight; 0
    // when either does not read.
    static qint64 calculateDurationInMinutes(const QString& from, const QString& to);
    // The category name the model's text stands for.
    static QString normalizeCategory(const QString& text, const QList<LLMCategoryDescriptor>& categories);

    // MARK: Transcription

    struct FrameDescription {
        double timestamp = 0;
        QString description;
    };
    struct VideoSegment {
        QString startTimestamp;
        QString endTimestamp;
        QString description;
    };
    // Positions of the captures a batch describes: every one below 30, else
    // every (count / 15)-th.
    static QList<qsizetype> samplePositions(qsizetype count);
    static QString framePrompt();
    // One vision request; none when it fails.
    std::optional<QString> getSimpleFrameDescription(const QByteArray& base64Jpeg, double timestamp,
                                                     std::optional<qint64> batchId) const;
    QString segmentPrompt(const QList<FrameDescription>& frames, double videoDuration) const;
    QList<Observation> mergeFrameDescriptions(const QList<FrameDescription>& frames, const QDateTime& batchStartTime,
                                              double videoDuration, std::optional<qint64> batchId) const;
    static std::pair<QList<VideoSegment>, QString> decodeSegmentResponse(const QString& text);
    static std::pair<QList<Observation>, double> convertSegmentsToObservations(const QList<VideoSegment>& segments,
                                                                               const QDateTime& batchStartTime,
                                                                               double videoDuration,
                                                                               const QString& durationString,
                                                                               const QString& model);
    // One short observation per described frame: up to 10 s, ending no later
    // than the next frame and never past the span (`timeOffset` +
    // `videoDuration` when that is positive).
    static QList<Observation> observationsFromFrames(const QList<FrameDescription>& frames,
                                                     const QDateTime& batchStartTime, double videoDuration,
                                                     double timeOffset = 0,
                                                     const std::optional<QString>& model = std::nullopt);

private:
    void checkCancelled() const;
    // The corrective loop of the card passes: up to three requests, each
    // after the first carrying the reason the previous answer was refused.
    template <typename T>
    std::pair<T, QString> correctiveRequest(const QString& basePrompt, bool expectJSON, const QString& operation,
                                            const QString& label, const QString& closing,
                                            const std::function<T(const QString&)>& examine,
                                            std::optional<qint64> batchId) const;

    QString m_endpoint;
    std::optional<OpenAICompatibleRuntimeConfiguration> m_configuration;
    LocalProviderEnvironment m_env;
};

// The errors of the local provider's own, domain "OllamaProvider".
ProviderError ollamaError(qint64 code, const QString& description);
// The code of the refusal to send a key or captures over plain http to a
// host off this network; asking again cannot help.
constexpr qint64 ollamaInsecureTransportCode = 17;
inline bool isInsecureTransportRefusal(const ProviderError& error)
{
    return error.domain == QLatin1String("OllamaProvider") && error.code == ollamaInsecureTransportCode;
}
