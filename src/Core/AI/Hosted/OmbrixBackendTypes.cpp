#include "Core/AI/Hosted/OmbrixBackendTypes.h"

#include "Utilities/JsonFields.h"

#include <QJsonArray>
#include <QStringDecoder>

#include <limits>

namespace OmbrixJson {

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    constexpr qint64 low = std::numeric_limits<qint64>::min();
    const qint64 read = value.toInteger(low);
    if (read == low && value.toInteger(0) == 0)
        return std::nullopt; // not integral
    return read;
}

bool readOptionalInteger(const QJsonObject& object, QLatin1String key, std::optional<qint64>& field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    field = integer(value);
    return field.has_value();
}

QString bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    return decoder.hasError() ? QString() : text;
}

} // namespace OmbrixJson

namespace {

using JsonFields::readOptionalText;
using JsonFields::readText;
using JsonFields::writeOptionalText;

bool readInteger(const QJsonObject& object, QLatin1String key, qint64& field)
{
    const std::optional<qint64> value = OmbrixJson::integer(object.value(key));
    field = value.value_or(0);
    return value.has_value();
}

template <typename T, typename Read>
std::optional<QList<T>> readList(const QJsonValue& value, Read read)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue item : value.toArray()) {
        std::optional<T> element = read(item);
        if (!element)
            return std::nullopt;
        list.append(*std::move(element));
    }
    return list;
}

std::optional<QStringList> readTexts(const QJsonValue& value)
{
    const auto list = readList<QString>(value, [](const QJsonValue& item) -> std::optional<QString> {
        return item.isString() ? std::optional(item.toString()) : std::nullopt;
    });
    return list ? std::optional(QStringList(*list)) : std::nullopt;
}

template <typename T>
QJsonArray writeList(const QList<T>& list)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(element.toJson());
    return array;
}

// The three keys every model answer shares besides its list.
bool readAnswerTail(const QJsonObject& object, QString& provider, QString& model, OmbrixLLMCallResponse& log)
{
    const std::optional<OmbrixLLMCallResponse> call = OmbrixLLMCallResponse::fromJson(object.value(QLatin1String("log")));
    if (!call)
        return false;
    log = *call;
    return readText(object, QLatin1String("provider"), provider) && readText(object, QLatin1String("model"), model);
}

} // namespace

QJsonObject OmbrixScreenshotPayload::toJson() const
{
    return {{QStringLiteral("captured_at"), capturedAt}, {QStringLiteral("image_base64"), imageBase64}};
}

QJsonObject OmbrixTranscribeRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("screenshots"), writeList(screenshots)},
                       {QStringLiteral("batch_start_time"), batchStartTime}};
    if (batchId)
        object.insert(QStringLiteral("batch_id"), *batchId);
    return object;
}

QJsonObject OmbrixObservationPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("start_ts"), startTs},
                       {QStringLiteral("end_ts"), endTs},
                       {QStringLiteral("observation"), observation}};
    writeOptionalText(object, QLatin1String("metadata"), metadata);
    writeOptionalText(object, QLatin1String("llm_model"), llmModel);
    if (batchId)
        object.insert(QStringLiteral("batch_id"), *batchId);
    return object;
}

std::optional<OmbrixObservationPayload> OmbrixObservationPayload::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixObservationPayload payload;
    const bool ok = readInteger(object, QLatin1String("start_ts"), payload.startTs)
        && readInteger(object, QLatin1String("end_ts"), payload.endTs)
        && readText(object, QLatin1String("observation"), payload.observation)
        && readOptionalText(object, QLatin1String("metadata"), payload.metadata)
        && readOptionalText(object, QLatin1String("llm_model"), payload.llmModel)
        && OmbrixJson::readOptionalInteger(object, QLatin1String("batch_id"), payload.batchId);
    return ok ? std::optional(payload) : std::nullopt;
}

std::optional<OmbrixLLMCallResponse> OmbrixLLMCallResponse::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixLLMCallResponse call;
    const QJsonValue latency = object.value(QLatin1String("latency_seconds"));
    if (!latency.isDouble())
        return std::nullopt;
    call.latencySeconds = latency.toDouble();
    const bool ok = readText(object, QLatin1String("timestamp"), call.timestamp)
        && readOptionalText(object, QLatin1String("input"), call.input)
        && readOptionalText(object, QLatin1String("output"), call.output);
    return ok ? std::optional(call) : std::nullopt;
}

LLMCall OmbrixLLMCallResponse::toLLMCall(const QDateTime& handledAt) const
{
    QDateTime at = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(timestamp, Qt::ISODate);
    return {at.isValid() ? at : handledAt, latencySeconds, input, output};
}

std::optional<OmbrixTranscribeResponse> OmbrixTranscribeResponse::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixTranscribeResponse response;
    const auto observations =
        readList<OmbrixObservationPayload>(object.value(QLatin1String("observations")), OmbrixObservationPayload::fromJson);
    if (!observations || !readAnswerTail(object, response.provider, response.model, response.log))
        return std::nullopt;
    response.observations = *observations;
    return response;
}

QJsonObject OmbrixCategoryDescriptorPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("is_idle"), isIdle}};
    writeOptionalText(object, QLatin1String("description"), description);
    return object;
}

QJsonObject OmbrixGenerateCardsRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("observations"), writeList(observations)},
                       {QStringLiteral("existing_cards"), writeList(existingCards)},
                       {QStringLiteral("categories"), writeList(categories)},
                       {QStringLiteral("timezone"), timezone}};
    if (batchId)
        object.insert(QStringLiteral("batch_id"), *batchId);
    writeOptionalText(object, QLatin1String("preferred_output_language"), preferredOutputLanguage);
    return object;
}

std::optional<OmbrixGenerateCardsResponse> OmbrixGenerateCardsResponse::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixGenerateCardsResponse response;
    const auto cards = readList<ActivityCardData>(object.value(QLatin1String("cards")), ActivityCardData::fromJson);
    if (!cards || !readAnswerTail(object, response.provider, response.model, response.log))
        return std::nullopt;
    response.cards = *cards;
    return response;
}

QJsonObject OmbrixDailyGenerationRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("day"), day},
                       {QStringLiteral("cards_text"), cardsText},
                       {QStringLiteral("observations_text"), observationsText},
                       {QStringLiteral("prior_daily_text"), priorDailyText},
                       {QStringLiteral("preferences_text"), preferencesText}};
    writeOptionalText(object, QLatin1String("preferred_output_language"), preferredOutputLanguage);
    return object;
}

std::optional<OmbrixDailyGenerationRequest> OmbrixDailyGenerationRequest::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixDailyGenerationRequest request;
    const bool ok = readText(object, QLatin1String("day"), request.day)
        && readText(object, QLatin1String("cards_text"), request.cardsText)
        && readText(object, QLatin1String("observations_text"), request.observationsText)
        && readText(object, QLatin1String("prior_daily_text"), request.priorDailyText)
        && readText(object, QLatin1String("preferences_text"), request.preferencesText)
        && readOptionalText(object, QLatin1String("preferred_output_language"), request.preferredOutputLanguage);
    return ok ? std::optional(request) : std::nullopt;
}

QJsonObject OmbrixDailyGenerationResponse::toJson() const
{
    return {{QStringLiteral("day"), day},
            {QStringLiteral("highlights"), QJsonArray::fromStringList(highlights)},
            {QStringLiteral("unfinished"), QJsonArray::fromStringList(unfinished)},
            {QStringLiteral("blockers"), QJsonArray::fromStringList(blockers)}};
}

std::optional<OmbrixDailyGenerationResponse> OmbrixDailyGenerationResponse::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    OmbrixDailyGenerationResponse response;
    const auto highlights = readTexts(object.value(QLatin1String("highlights")));
    const auto unfinished = readTexts(object.value(QLatin1String("unfinished")));
    const auto blockers = readTexts(object.value(QLatin1String("blockers")));
    if (!readText(object, QLatin1String("day"), response.day) || !highlights || !unfinished || !blockers)
        return std::nullopt;
    response.highlights = *highlights;
    response.unfinished = *unfinished;
    response.blockers = *blockers;
    return response;
}
