#include "Core/AI/Local/OpenAICompatibleProvider.h"

#include "Core/AI/Agents/ChatGPTCardPrompt.h"
#include "Core/AI/Agents/CodexProvider.h"
#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/LLMOutputLanguagePreferences.h"
#include "Core/AI/TimelineOutputSupport.h"
#include "Platform/CancellationToken.h"
#include "Platform/SettingsStore.h"

#include <QJsonArray>

#include <algorithm>

ProviderError openAICompatibleInvalidOutput(const QString& message)
{
    return ProviderError(QStringLiteral("OpenAICompatibleProvider"), 1, message);
}

OpenAICompatibleProvider::OpenAICompatibleProvider(const OpenAICompatibleRuntimeConfiguration& configuration,
                                                   LocalProviderEnvironment environment, Completion completion)
    : m_transport(configuration, environment), m_configuration(configuration), m_env(std::move(environment)),
      m_completion(std::move(completion))
{
}

QList<qsizetype> OpenAICompatibleProvider::samplePositions(qsizetype count)
{
    const qsizetype k = std::min<qsizetype>(count, maxImages);
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < k; ++i)
        positions.append(k == 1 ? 0 : i * (count - 1) / (k - 1));
    return positions;
}

QString OpenAICompatibleProvider::cleanJSON(QString text)
{
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    return text.trimmed();
}

OllamaProvider::ChatRequest OpenAICompatibleProvider::makeRequest(const QList<OllamaProvider::MessageContent>& content) const
{
    OllamaProvider::ChatRequest request;
    request.model = m_configuration.modelID;
    request.messages = {{QStringLiteral("system"),
                         {OllamaProvider::MessageContent::fromText(QStringLiteral("Return only the requested JSON. No commentary."))}},
                        {QStringLiteral("user"), content}};
    request.maxTokens = 8000;
    const QUrl endpoint(m_configuration.endpoint.trimmed());
    if (endpoint.isValid()
        && endpoint.host().toLower() == QUrl(OpenAICompatibleConfiguration::openRouterBaseURL()).host().toLower())
        request.reasoningEffort = QStringLiteral("low");
    return request;
}

QString OpenAICompatibleProvider::complete(const OllamaProvider::ChatRequest& request, const QString& operation,
                                           std::optional<qint64> batchId) const
{
    if (m_completion)
        return m_completion(request, operation, batchId);
    return m_transport.callChatAPI(request, operation, batchId, 1).firstContent();
}

template <typename T>
std::pair<T, LLMCall> OpenAICompatibleProvider::generate(const QString& prompt,
                                                         const QList<OllamaProvider::MessageContent>& images,
                                                         const QString& operation, std::optional<qint64> batchId,
                                                         const std::function<T(const QString&)>& decode) const
{
    const CallTimer timer;
    QString current = prompt;
    for (int attempt = 1;; ++attempt) {
        if (m_env.cancellation && m_env.cancellation->isCancelled())
            throw geminiCancellationError();
        try {
            QList<OllamaProvider::MessageContent> content{OllamaProvider::MessageContent::fromText(current)};
            content += images;
            const QString answer = complete(makeRequest(content), operation, batchId);
            T value = decode(answer);
            return {std::move(value), timer.summary(current, answer)};
        } catch (const ProviderError& error) {
            if (error.domain == QLatin1String("CancellationError") || isInsecureTransportRefusal(error) || attempt >= 3)
                throw;
            current = prompt + QStringLiteral("\n\nPREVIOUS ATTEMPT FAILED. Fix: ") + error.localizedDescription
                      + QStringLiteral("\nReturn the full corrected JSON only.");
            m_env.sleep(double(attempt));
        }
    }
}

TranscriptionResult OpenAICompatibleProvider::transcribeScreenshots(const QList<Screenshot>& screenshots,
                                                                    const QDateTime& batchStartTime,
                                                                    std::optional<qint64> batchId)
{
    QList<Screenshot> sorted = screenshots;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Screenshot& a, const Screenshot& b) { return a.capturedAt < b.capturedAt; });
    if (sorted.isEmpty())
        throw openAICompatibleInvalidOutput(QStringLiteral("No screenshots to transcribe."));
    const qint64 first = sorted.first().capturedAt;
    const double duration = std::max(double(sorted.last().capturedAt - first), 1.0);

    QList<OllamaProvider::MessageContent> images;
    int usable = 0;
    for (const qsizetype position : samplePositions(sorted.size())) {
        const Screenshot& screenshot = sorted.at(position);
        const std::optional<QByteArray> jpeg = m_env.jpegData ? m_env.jpegData(screenshot, 720, 0.85) : std::nullopt;
        if (!jpeg)
            continue;
        ++usable;
        images.append(OllamaProvider::MessageContent::fromText(
            QStringLiteral("Screenshot at ") + TimelineOutputSupport::formatSeconds(double(screenshot.capturedAt - first))
            + QLatin1Char(':')));
        images.append(OllamaProvider::MessageContent::jpegImage(jpeg->toBase64()));
    }
    if (usable == 0)
        throw openAICompatibleInvalidOutput(QStringLiteral("No readable screenshots to transcribe."));

    const QString f = TimelineOutputSupport::formatSeconds(duration);
    const QString prompt = CodexProvider::buildScreenshotTranscriptionPrompt(
        usable, f, QStringLiteral("00:00:00"), f,
        QStringLiteral("They are in chronological order, each labeled with its actual timestamp."));
    const qint64 base = batchStartTime.toSecsSinceEpoch();
    const QString model = m_configuration.modelID;

    const auto decode = std::function<QList<Observation>(const QString&)>([=](const QString& answer) {
        const SegmentMergeResponse response = JSONReply::parse<SegmentMergeResponse>(
            cleanJSON(answer).toUtf8(),
            [](const QJsonDocument& document) { return SegmentMergeResponse::fromJson(document.object()); });
        if (const std::optional<QString> message = TimelineOutputSupport::validateSegments(response.segments, duration))
            throw openAICompatibleInvalidOutput(*message);
        QList<SegmentMergeResponse::Segment> segments = response.segments;
        std::stable_sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) {
            return TimelineOutputSupport::parseVideoTimestamp(a.start) < TimelineOutputSupport::parseVideoTimestamp(b.start);
        });
        QList<Observation> observations;
        for (const SegmentMergeResponse::Segment& segment : segments) {
            const QString description = segment.description.trimmed();
            if (description.isEmpty())
                throw openAICompatibleInvalidOutput(QStringLiteral("Segment description is empty."));
            const qint64 start = std::max<qint64>(0, TimelineOutputSupport::parseVideoTimestamp(segment.start));
            const qint64 end = std::min<qint64>(TimelineOutputSupport::parseVideoTimestamp(segment.end), qint64(duration));
            if (start >= end)
                throw openAICompatibleInvalidOutput(QStringLiteral("Segment has no duration."));
            Observation observation;
            observation.batchId = batchId.value_or(-1);
            observation.startTs = base + start;
            observation.endTs = base + end;
            observation.observation = description;
            observation.llmModel = model;
            observation.createdAt = QDateTime::currentDateTime();
            observations.append(observation);
        }
        return observations;
    });
    auto [observations, log] = generate<QList<Observation>>(prompt, images, QStringLiteral("transcribe_screenshots"),
                                                            batchId, decode);
    return {observations, log};
}

CardGenerationResult OpenAICompatibleProvider::generateActivityCards(const QList<Observation>& observations,
                                                                     const ActivityGenerationContext& context,
                                                                     std::optional<qint64> batchId)
{
    const QString prompt = buildCardsPrompt(observations, context, std::nullopt, *m_env.settings,
                                            LLMOutputLanguagePreferences::applicationLocalization());
    const auto decode = std::function<QList<ActivityCardData>(const QString&)>([&context](const QString& answer) {
        QList<ActivityCardData> cards = JSONReply::parse<QList<ActivityCardData>>(
            cleanJSON(answer).toUtf8(), [](const QJsonDocument& document) -> std::optional<QList<ActivityCardData>> {
                if (!document.isArray())
                    return std::nullopt;
                QList<ActivityCardData> list;
                for (const QJsonValue& value : document.array()) {
                    const std::optional<ActivityCardData> card = ActivityCardData::fromJson(value);
                    if (!card)
                        return std::nullopt;
                    list.append(*card);
                }
                return list;
            });
        if (cards.isEmpty())
            throw openAICompatibleInvalidOutput(QStringLiteral("No cards returned."));
        cards = TimelineOutputSupport::normalizeCards(cards, context.categories);
        const auto coverage = TimelineOutputSupport::validateTimeCoverage(context.existingCards, cards);
        const auto timeline = TimelineOutputSupport::validateTimeline(cards);
        if (coverage.isValid && timeline.isValid)
            return cards;
        QStringList errors;
        if (coverage.error)
            errors.append(*coverage.error);
        if (timeline.error)
            errors.append(*timeline.error);
        throw openAICompatibleInvalidOutput(errors.join(QLatin1Char('\n')));
    });
    auto [cards, log] = generate<QList<ActivityCardData>>(prompt, {}, QStringLiteral("generate_cards"), batchId, decode);
    return {cards, log};
}
