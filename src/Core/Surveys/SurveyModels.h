#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>
#include <vector>

class SettingsStore;

// A loosely typed JSON value of survey answers and event context: a string,
// a whole number, a Boolean or a list of these. No object, fraction or null.
struct SurveyJSONValue {
    enum class Kind { string, integer, boolean, array };
    Kind kind = Kind::string;
    QString text;
    qint64 number = 0;
    bool flag = false;
    std::vector<SurveyJSONValue> items;

    static SurveyJSONValue string(const QString& value) { return {Kind::string, value, 0, false, {}}; }
    static SurveyJSONValue integer(qint64 value) { return {Kind::integer, {}, value, false, {}}; }
    static SurveyJSONValue boolean(bool value) { return {Kind::boolean, {}, 0, value, {}}; }
    static SurveyJSONValue array(std::vector<SurveyJSONValue> values) { return {Kind::array, {}, 0, false, std::move(values)}; }

    // A Boolean first, then a whole number, a string, a list; none for
    // anything else (null, a fraction, an object).
    static std::optional<SurveyJSONValue> fromJson(const QJsonValue& json);
    QJsonValue toJson() const;
    bool operator==(const SurveyJSONValue& other) const;
};

using SurveyContext = QMap<QString, SurveyJSONValue>;

struct SurveyQuestion {
    enum class Kind { single, multi, rating, open, unsupported };
    QString id;
    Kind type = Kind::unsupported;
    QString prompt;
    std::optional<QStringList> choices;
    std::optional<bool> optional;

    bool isOptional() const { return optional.value_or(false); }
    static QString kindText(Kind kind);
    // Unknown kind texts are `unsupported`; a value that is not a string fails.
    static std::optional<SurveyQuestion> fromJson(const QJsonValue& json);
    bool operator==(const SurveyQuestion&) const = default;
};

struct Survey {
    QString id;
    QList<SurveyQuestion> questions;
    QString audience;
    QString provider;
    bool askNow = false;

    bool isSupported() const;
    static std::optional<Survey> fromJson(const QJsonValue& json);
    bool operator==(const Survey&) const = default;
};

struct SurveyQueue {
    QList<Survey> surveys;
    qint64 pacingDays = 0;
    qint64 newUserProtectionDays = 0;

    // Strict: one broken survey or question fails the whole queue.
    static std::optional<SurveyQueue> decode(const QByteArray& json);
};

struct SurveyAnswer {
    enum class Kind { choice, choices, rating, text };
    Kind kind = Kind::choice;
    QString text;        // choice, text (trimmed)
    QStringList texts;   // choices, in the question's order
    int rating = 0;

    static SurveyAnswer choice(const QString& value) { return {Kind::choice, value, {}, 0}; }
    static SurveyAnswer choiceList(const QStringList& values) { return {Kind::choices, {}, values, 0}; }
    static SurveyAnswer ratingValue(int value) { return {Kind::rating, {}, {}, value}; }
    static SurveyAnswer freeText(const QString& value) { return {Kind::text, value.trimmed(), {}, 0}; }

    SurveyJSONValue jsonValue() const;
    // Usage-analytics properties: an open answer gives only its length.
    QVariantMap analyticsProperties() const;
};

struct SurveyEvent {
    QString clientEventId;
    QString surveyId;
    QString event;
    std::optional<QString> questionId;
    std::optional<SurveyJSONValue> answer;
    SurveyContext context;
    QDateTime occurredAt;

    // A new event with a fresh lower-case UUID.
    static SurveyEvent make(const QString& surveyId, const QString& event, const QDateTime& occurredAt,
                            std::optional<QString> questionId = std::nullopt,
                            std::optional<SurveyJSONValue> answer = std::nullopt, SurveyContext context = {});
    QJsonObject toJson() const;
    static std::optional<SurveyEvent> fromJson(const QJsonValue& json);
    bool operator==(const SurveyEvent& other) const;
};

namespace SurveyBackend {
// "2025-03-04T10:11:12Z": UTC, whole seconds.
QString dateText(const QDateTime& date);
std::optional<QDateTime> parseDate(const QString& text);
// A snake_case key's value, or the same field spelled in lower camel case.
QJsonValue field(const QJsonObject& object, const QString& snakeKey);
// A list of ids kept in the settings as a set (each once, any order).
QStringList storedIdSet(const SettingsStore& settings, const QString& key);
// The hosted service's base address followed by `path`; none without one.
std::optional<QUrl> url(const QString& path, const SettingsStore& settings);
} // namespace SurveyBackend
