#pragma once

#include "Core/AI/Gemini/GeminiModelPreference.h"
#include "Core/AI/LLMLogger.h"
#include "Core/AI/ChatStreamingProviders.h"
#include "Core/AI/Gemini/GeminiDashboardTools.h"
#include "Core/AI/TimelineProvider.h"
#include "Core/AI/TimelineOutputSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsService;
class CancellationToken;
class HttpClient;
class SettingsStore;
struct HttpResponse;

// The API base of every Gemini endpoint: the constant, or the value of the
// environment variable OMBRIX_GEMINI_API_BASE when set (tests point it at a
// server on 127.0.0.1).
QString geminiAPIBase();

// The error of a request that did not produce an HTTP reply, in the URL
// loading domain "NSURLErrorDomain" (-1001 timed out, -999 cancelled, -1003
// host not found, -1004 cannot connect, -1005 connection lost, -1009 offline).
ProviderError geminiTransportError(const HttpResponse& response);

// What a Gemini provider is built from; standard() gives the process's own
// services. Tests hand in their own logger, analytics, sleeper and clock.
struct GeminiEnvironment {
    SettingsStore* settings = nullptr;
    LLMLogger* logger = nullptr;
    AnalyticsService* analytics = nullptr;
    HttpClient* http = nullptr;
    QString apiBase;
    // Waits between attempts; throws the cancellation error when the wait is
    // cancelled.
    std::function<void(double seconds)> sleep;
    // Seconds of a monotonic clock (processing waits are measured with it).
    std::function<double()> monotonicSeconds;
    // The picture of a capture for the transcription video; none when it
    // cannot be decoded.
    std::function<std::optional<QImage>(const Screenshot&)> loadImage;
    // Where the private temporary folder of a transcription is made; empty
    // for $XDG_RUNTIME_DIR, else the cache folder.
    QString temporaryRoot;
    std::shared_ptr<CancellationToken> cancellation;
    // What the dashboard chat's tools read; none reads the process's storage.
    std::shared_ptr<DashboardJournalReading> journal;

    // The process's services; the requests and waits end when
    // `cancellation` (a fresh token when none) is cancelled.
    static GeminiEnvironment standard(std::shared_ptr<CancellationToken> cancellation = nullptr);
};

// The Gemini API client with the user's own key: transcription of a batch's
// captures through an uploaded video, timeline cards, plain text. Immutable
// after construction; every operation blocks the calling worker thread and
// throws ProviderError. The key travels only in the "x-goog-api-key" header
// and never reaches a console line, a URL or a log row.
class GeminiDirectProvider : public TimelineProvider, public GeminiDashboardChatting {
public:
    enum class RetryStrategy { immediate, shortBackoff, longBackoff, enhancedPrompt, noRetry };

    GeminiDirectProvider(const QString& apiKey, GeminiModelPreference preference,
                         GeminiEnvironment environment = GeminiEnvironment::standard());

    const QString& apiKey() const { return m_apiKey; }
    const QString& fileEndpoint() const { return m_fileEndpoint; }
    const GeminiModelPreference& modelPreference() const { return m_preference; }
    const GeminiEnvironment& environment() const { return m_env; }

    static const QSet<qint64>& capacityErrorCodes(); // 403, 404, 429, 503
    QUrl endpointForModel(GeminiModel model) const;  // <base>/v1beta/models/<id>:generateContent

    // MARK: Operations

    TranscriptionResult transcribeScreenshots(const QList<Screenshot>& screenshots, const QDateTime& batchStartTime,
                                              std::optional<qint64> batchId) override;
    CardGenerationResult generateActivityCards(const QList<Observation>& observations,
                                               const ActivityGenerationContext& context,
                                               std::optional<qint64> batchId) override;
    struct TextResult {
        QString text;
        LLMCall log;
    };
    TextResult generateText(const QString& prompt, int maxOutputTokens);

    // MARK: Dashboard chat
    // The tool-calling conversation runs on a thread of its own as the
    // returned stream is read; cancelling the stream stops it between steps
    // and abandons a request in flight.
    std::shared_ptr<ChatEventStream> generateDashboardChatStreaming(const QString& systemInstruction,
                                                                    const QList<DashboardChatTurn>& history) override;

    struct DashboardTurnResult {
        QString text;
        QList<DashboardFunctionCall> functionCalls;
        QList<QJsonObject> modelFunctionCallParts;
    };
    static const QList<GeminiModel>& dashboardChatModels();
    static QJsonArray dashboardChatContents(const QList<DashboardChatTurn>& history);
    static QJsonObject dashboardChatRequestBody(const QString& systemInstruction, const QJsonArray& contents,
                                                bool includeThinkingConfig);
    static QString describeDashboardFunctionCall(const DashboardFunctionCall& call);
    static QString dashboardFunctionCallFingerprint(const DashboardFunctionCall& call);
    static bool shouldRetryDashboardWithoutThinkingConfig(const ProviderError& error);
    static QList<QJsonObject> decodeDashboardSSEChunkObjects(const QString& payload);
    static QStringList extractJSONObjectStrings(const QString& text);
    static std::optional<DashboardFunctionCall> parseDashboardFunctionCall(const QJsonObject& part);
    static DashboardTurnResult parseDashboardResponseData(const QByteArray& data);
    static std::optional<QString> extractGeminiErrorMessage(const QByteArray& data);

    // MARK: Retry rules and diagnostics

    static RetryStrategy classifyError(const ProviderError& error);
    static QString retryStrategyName(RetryStrategy strategy);
    // The wait after the failed attempt of 0-based index `attemptIndex`.
    static double retryDelay(RetryStrategy strategy, int attemptIndex);
    static QString fallbackReason(qint64 status);
    static void logCallDuration(const QString& operation, double seconds, std::optional<int> status);
    // `text` cut to `max` characters + "…(truncated)" while "geminiDebugClipLogs" is on.
    QString truncate(const QString& text, int max) const;
    static std::optional<QString> extractFirstJSONObject(const QString& text);
    static std::optional<QString> recover503CandidateText(const QByteArray& body);

    // MARK: Upload

    struct UploadResult {
        qint64 fileSize = 0;
        QString fileURI;
    };
    UploadResult uploadAndAwait(const QByteArray& bytes, const QString& mimeType, double maxWaitTime);
    QString uploadResumable(const QByteArray& bytes, const QString& mimeType);
    QString getFileStatus(const QString& fileURI);
    static bool shouldRetryUpload(const ProviderError& error);
    // Whether an address the service handed back may receive the key: https
    // on the API's host, or the API base's own scheme, host and port.
    bool isTrustedServiceURL(const QUrl& url) const;

    // MARK: Transcription pieces

    struct VideoTranscriptChunk {
        QString startTimestamp;
        QString endTimestamp;
        QString description;
    };
    static QList<VideoTranscriptChunk> parseTranscripts(const QString& text);
    // Whole seconds of a trimmed "MM:SS" or "H:MM:SS"; none when unreadable.
    static std::optional<qint64> parseVideoTimestamp(const QString& text);
    static QString formatTimestampForPrompt(qint64 unixSeconds);
    static QString durationText(double seconds); // "%02d:%02d"
    static QString transcriptionPrompt(double videoDurationSeconds);
    static QJsonObject transcriptResponseSchema();
    TranscriptionResult transcribeVideoData(const QByteArray& video, const QString& mimeType,
                                            const QDateTime& batchStartTime, double videoDuration, double realDuration,
                                            double compressionFactor, std::optional<qint64> batchId);
    // The observations of one answer, or the answer's rejection.
    QList<Observation> convertTranscript(const QString& text, const QDateTime& batchStartTime, double videoDuration,
                                         double compressionFactor, qint64 attempt, const QString& modelId,
                                         std::optional<qint64> batchId) const;

    // MARK: Card pieces

    QString buildCardsPrompt(const QList<Observation>& observations, const ActivityGenerationContext& context) const;
    static QJsonObject cardsResponseSchema();
    static QList<ActivityCardData> parseActivityCards(const QString& text);
    // Minutes after midnight of a card clock text ("9:05 AM") or a video
    // timestamp; none when unreadable.
    static std::optional<double> timeToMinutes(const QString& text);
    // `anchorMinutes` places the batch window: clock times are read within
    // 12 hours of it, so a span across midnight stays one span. Without an
    // anchor the first input card's start is used.
    static TimelineOutputSupport::ValidationResult validateTimeCoverage(const QList<ActivityCardData>& existingCards,
                                                                        const QList<ActivityCardData>& newCards,
                                                                        std::optional<double> anchorMinutes = {});
    static TimelineOutputSupport::ValidationResult validateTimeline(const QList<ActivityCardData>& cards,
                                                                    std::optional<double> anchorMinutes = {});

private:
    void runDashboardChatLoop(const QString& systemInstruction, const QList<DashboardChatTurn>& history,
                              ChatEventStream& stream);
    DashboardTurnResult runDashboardTurnWithFallback(const QString& systemInstruction, const QJsonArray& contents,
                                                     ChatEventStream& stream);
    DashboardTurnResult runDashboardTurn(GeminiModel model, const QString& systemInstruction, const QJsonArray& contents,
                                         ChatEventStream& stream);
    DashboardTurnResult streamDashboardTurn(GeminiModel model, const QString& systemInstruction,
                                            const QJsonArray& contents, bool includeThinkingConfig,
                                            ChatEventStream& stream);
    DashboardTurnResult generateDashboardTurnNonStreaming(GeminiModel model, const QString& systemInstruction,
                                                          const QJsonArray& contents, bool includeThinkingConfig);
    enum class RequestOperation { transcribe, cards };
    // One generateContent exchange with its model-call row and diagnostics.
    QString generateContent(RequestOperation operation, const QJsonObject& body, std::optional<qint64> batchId,
                            const QString& groupId, GeminiModel model, qint64 attempt);
    // `timeout` is the idle time-out; `deadline` bounds the whole exchange
    // (none: the client's default).
    HttpResponse send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                      const QList<QPair<QByteArray, QByteArray>>& headers, double timeout,
                      std::optional<double> deadline = std::nullopt);
    QString renderVideo(const QList<Screenshot>& screenshots, const QString& path, qint64* framesWritten) const;
    void announceFallback(const QString& operation, GeminiModel from, GeminiModel to, qint64 code,
                          std::optional<qint64> batchId, bool withBatchId) const;
    void reportValidationFailure(const QString& operation, const QString& type, qint64 attempt, const QString& model,
                                 std::optional<qint64> batchId, const QString& detail) const;
    void waitBeforeRetry(RetryStrategy strategy, int attemptIndex) const;
    // After attempt `attemptIndex` of `operation` failed: moves on to the next
    // model of the chain on a capacity error, or waits out the error's back-off.
    // False when the error must reach the caller.
    bool prepareRetry(const ProviderError& error, const QString& operation, const QList<GeminiModel>& chain,
                      qsizetype& modelIndex, int attemptIndex, int maxAttempts, std::optional<qint64> batchId) const;
    // When an operation began, for the summary of its successful call.
    struct CallStart {
        QDateTime at;
        double monotonic = 0;
    };
    CallStart callStart() const { return {QDateTime::currentDateTime(), m_env.monotonicSeconds()}; }
    LLMCall callSummary(const CallStart& start, const QString& input, const QString& output) const;
    void checkCancelled() const;
    void say(const QString& line) const; // a console line, with the key masked
    // A reply body after `prefix` on the console, clipped at `max`. A body
    // that may carry the model's answer (screen content) shows only its size
    // there, and whole only under the content logging rule.
    void sayReplyBody(const QString& prefix, const HttpResponse& response, int max) const;
    static bool mayCarryModelOutput(const HttpResponse& response);
    // The line of an answer that did not decode: its length on the console,
    // the answer itself only under the content logging rule.
    static void sayDecodeFailure(const QString& function, const ProviderError& error, const QString& answer);
    void logGeminiFailure(const QString& context, std::optional<qint64> attempt, const HttpResponse* response,
                          const std::optional<ProviderError>& error) const;

    QString m_apiKey;
    QString m_apiBase;
    QString m_fileEndpoint;
    GeminiModelPreference m_preference;
    GeminiEnvironment m_env;
};

// The error a cancelled wait or operation ends with.
ProviderError geminiCancellationError();
