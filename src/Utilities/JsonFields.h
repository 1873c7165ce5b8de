#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Reading and writing text fields of the application's JSON records: optional
// fields are written only when present; a missing or null optional reads as
// absent; a value of another type makes the read fail.
namespace JsonFields {

inline bool readOptionalText(const QJsonObject& object, QLatin1String key, std::optional<QString>& field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    field = value.toString();
    return true;
}

inline bool readText(const QJsonObject& object, QLatin1String key, QString& field)
{
    const QJsonValue value = object.value(key);
    field = value.toString();
    return value.isString();
}

inline void writeOptionalText(QJsonObject& object, QLatin1String key, const std::optional<QString>& field)
{
    if (field)
        object.insert(key, *field);
}

} // namespace JsonFields
