#include "Core/Surveys/SurveyModels.h"

#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"
#include "Platform/SettingsStore.h"
#include "Utilities/TextCounting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

// MARK: - JSON values

std::optional<SurveyJSONValue> SurveyJSONValue::fromJson(const QJsonValue& json)
{
    if (json.isBool())
        return boolean(json.toBool());
    if (json.isDouble()) {
        const double value = json.toDouble();
        if (std::trunc(value) != value || std::abs(value) > 9.0e15)
            return std::nullopt;
        return integer(qint64(value));
    }
    if (json.isString())
        return string(json.toString());
    if (!json.isArray())
        return std::nullopt;
    std::vector<SurveyJSONValue> values;
    for (const QJsonValue& item : json.toArray()) {
        auto value = fromJson(item);
        if (!value)
            return std::nullopt;
        values.push_back(std::move(*value));
    }
    return array(std::move(values));
}

QJsonValue SurveyJSONValue::toJson() const
{
    switch (kind) {
    case Kind::string: return text;
    case Kind::integer: return number;
    case Kind::boolean: return flag;
    case Kind::array: {
        QJsonArray list;
        for (const SurveyJSONValue& item : items)
            list.append(item.toJson());
        return list;
    }
    }
    return {};
}

bool SurveyJSONValue::operator==(const SurveyJSONValue& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::string: return text == other.text;
    case Kind::integer: return number == other.number;
    case Kind::boolean: return flag == other.flag;
    case Kind::array: return items == other.items;
    }
    return false;
}

// MARK: - Backend helpers

namespace SurveyBackend {

QString dateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseDate(const QString& text)
{
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid() || text.contains(QLatin1Char('.')))
        return std::nullopt;
    return date.toUTC();
}

QJsonValue field(const QJsonObject& object, const QString& snakeKey)
{
    const auto found = object.constFind(snakeKey);
    if (found != object.constEnd())
        return *found;
    QString camel;
    bool upper = false;
    for (QChar c : snakeKey) {
        if (c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        camel.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return object.value(camel);
}

QStringList storedIdSet(const SettingsStore& settings, const QString& key)
{
    QStringList ids;
    for (const QJsonValue& value : settings.value(key).toArray())
        if (value.isString() && !ids.contains(value.toString()))
            ids.append(value.toString());
    return ids;
}

std::optional<QUrl> url(const QString& path, const SettingsStore& settings)
{
    const std::optional<QString> base = OmbrixBackendConfiguration::endpoint(settings);
    if (!base)
        return std::nullopt;
    const QUrl url(*base + path, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace SurveyBackend

// MARK: - Queue records

QString SurveyQuestion::kindText(Kind kind)
{
    switch (kind) {
    case Kind::single: return QStringLiteral("single");
    case Kind::multi: return QStringLiteral("multi");
    case Kind::rating: return QStringLiteral("rating");
    case Kind::open: return QStringLiteral("open");
    case Kind::unsupported: return QStringLiteral("unsupported");
    }
    return {};
}

std::optional<SurveyQuestion> SurveyQuestion::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue id = SurveyBackend::field(object, QStringLiteral("id"));
    const QJsonValue type = SurveyBackend::field(object, QStringLiteral("type"));
    const QJsonValue prompt = SurveyBackend::field(object, QStringLiteral("prompt"));
    if (!id.isString() || !type.isString() || !prompt.isString())
        return std::nullopt;
    SurveyQuestion question;
    question.id = id.toString();
    question.prompt = prompt.toString();
    question.type = Kind::unsupported;
    for (Kind kind : {Kind::single, Kind::multi, Kind::rating, Kind::open})
        if (type.toString() == kindText(kind))
            question.type = kind;
    const QJsonValue choices = SurveyBackend::field(object, QStringLiteral("choices"));
    if (!choices.isUndefined() && !choices.isNull()) {
        if (!choices.isArray())
            return std::nullopt;
        QStringList texts;
        for (const QJsonValue& choice : choices.toArray()) {
            if (!choice.isString())
                return std::nullopt;
            texts.append(choice.toString());
        }
        question.choices = texts;
    }
    const QJsonValue optional = SurveyBackend::field(object, QStringLiteral("optional"));
    if (!optional.isUndefined() && !optional.isNull()) {
        if (!optional.isBool())
            return std::nullopt;
        question.optional = optional.toBool();
    }
    return question;
}

bool Survey::isSupported() const
{
    if (questions.isEmpty())
        return false;
    for (const SurveyQuestion& question : questions)
        if (question.type == SurveyQuestion::Kind::unsupported)
            return false;
    return true;
}

std::optional<Survey> Survey::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue id = SurveyBackend::field(object, QStringLiteral("id"));
    const QJsonValue questions = SurveyBackend::field(object, QStringLiteral("questions"));
    const QJsonValue audience = SurveyBackend::field(object, QStringLiteral("audience"));
    const QJsonValue provider = SurveyBackend::field(object, QStringLiteral("provider"));
    const QJsonValue askNow = SurveyBackend::field(object, QStringLiteral("ask_now"));
    if (!id.isString() || !questions.isArray() || !audience.isString() || !provider.isString() || !askNow.isBool())
        return std::nullopt;
    Survey survey{id.toString(), {}, audience.toString(), provider.toString(), askNow.toBool()};
    for (const QJsonValue& item : questions.toArray()) {
        auto question = SurveyQuestion::fromJson(item);
        if (!question)
            return std::nullopt;
        survey.questions.append(*question);
    }
    return survey;
}

std::optional<SurveyQueue> SurveyQueue::decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue surveys = SurveyBackend::field(object, QStringLiteral("surveys"));
    const auto wholeNumber = [](const QJsonValue& value) -> std::optional<qint64> {
        if (!value.isDouble() || std::trunc(value.toDouble()) != value.toDouble())
            return std::nullopt;
        return qint64(value.toDouble());
    };
    const auto pacing = wholeNumber(SurveyBackend::field(object, QStringLiteral("pacing_days")));
    const auto protection = wholeNumber(SurveyBackend::field(object, QStringLiteral("new_user_protection_days")));
    if (!surveys.isArray() || !pacing || !protection)
        return std::nullopt;
    SurveyQueue queue{{}, *pacing, *protection};
    for (const QJsonValue& item : surveys.toArray()) {
        auto survey = Survey::fromJson(item);
        if (!survey)
            return std::nullopt;
        queue.surveys.append(*survey);
    }
    return queue;
}

// MARK: - Answers

SurveyJSONValue SurveyAnswer::jsonValue() const
{
    switch (kind) {
    case Kind::choice: return SurveyJSONValue::string(text);
    case Kind::choices: {
        std::vector<SurveyJSONValue> values;
        for (const QString& value : texts)
            values.push_back(SurveyJSONValue::string(value));
        return SurveyJSONValue::array(std::move(values));
    }
    case Kind::rating: return SurveyJSONValue::integer(rating);
    case Kind::text: return SurveyJSONValue::string(text);
    }
    return {};
}

QVariantMap SurveyAnswer::analyticsProperties() const
{
    switch (kind) {
    case Kind::choice: return {{QStringLiteral("answer"), text}};
    case Kind::choices: return {{QStringLiteral("answer"), texts.join(QStringLiteral(", "))}};
    case Kind::rating: return {{QStringLiteral("answer"), rating}};
    case Kind::text: return {{QStringLiteral("answer_length"), int(graphemeCount(text))}};
    }
    return {};
}

// MARK: - Events

SurveyEvent SurveyEvent::make(const QString& surveyId, const QString& event, const QDateTime& occurredAt,
                              std::optional<QString> questionId, std::optional<SurveyJSONValue> answer,
                              SurveyContext context)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
            surveyId,
            event,
            std::move(questionId),
            std::move(answer),
            std::move(context),
            occurredAt};
}

QJsonObject SurveyEvent::toJson() const
{
    QJsonObject contextObject;
    for (auto it = context.cbegin(); it != context.cend(); ++it)
        contextObject.insert(it.key(), it.value().toJson());
    QJsonObject object{{QStringLiteral("client_event_id"), clientEventId},
                       {QStringLiteral("survey_id"), surveyId},
                       {QStringLiteral("event"), event},
                       {QStringLiteral("context"), contextObject},
                       {QStringLiteral("occurred_at"), SurveyBackend::dateText(occurredAt)}};
    if (questionId)
        object.insert(QStringLiteral("question_id"), *questionId);
    if (answer)
        object.insert(QStringLiteral("answer"), answer->toJson());
    return object;
}

std::optional<SurveyEvent> SurveyEvent::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    const QJsonValue id = SurveyBackend::field(object, QStringLiteral("client_event_id"));
    const QJsonValue surveyId = SurveyBackend::field(object, QStringLiteral("survey_id"));
    const QJsonValue event = SurveyBackend::field(object, QStringLiteral("event"));
    const QJsonValue context = SurveyBackend::field(object, QStringLiteral("context"));
    const QJsonValue occurredAt = SurveyBackend::field(object, QStringLiteral("occurred_at"));
    if (!id.isString() || !surveyId.isString() || !event.isString() || !context.isObject() || !occurredAt.isString())
        return std::nullopt;
    const auto date = SurveyBackend::parseDate(occurredAt.toString());
    if (!date)
        return std::nullopt;
    SurveyEvent result{id.toString(), surveyId.toString(), event.toString(), {}, {}, {}, *date};
    const QJsonValue questionId = SurveyBackend::field(object, QStringLiteral("question_id"));
    if (!questionId.isUndefined() && !questionId.isNull()) {
        if (!questionId.isString())
            return std::nullopt;
        result.questionId = questionId.toString();
    }
    const QJsonValue answer = SurveyBackend::field(object, QStringLiteral("answer"));
    if (!answer.isUndefined() && !answer.isNull()) {
        result.answer = SurveyJSONValue::fromJson(answer);
        if (!result.answer)
            return std::nullopt;
    }
    const QJsonObject contextObject = context.toObject();
    for (auto it = contextObject.constBegin(); it != contextObject.constEnd(); ++it) {
        auto value = SurveyJSONValue::fromJson(it.value());
        if (!value)
            return std::nullopt;
        result.context.insert(it.key(), *value);
    }
    return result;
}

bool SurveyEvent::operator==(const SurveyEvent& other) const
{
    return clientEventId == other.clientEventId && surveyId == other.surveyId && event == other.event
        && questionId == other.questionId && answer == other.answer && context == other.context
        && occurredAt == other.occurredAt;
}
