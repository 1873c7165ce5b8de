#include "Core/Storage/Screenshot.h"

namespace {

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 n = value.toInteger();
    if (static_cast<double>(n) != value.toDouble())
        return std::nullopt;
    return n;
}

// Missing or null is absent; any other non-integer fails the record.
bool readOptional(const QJsonObject& object, const char* key, std::optional<qint64>& field)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        field.reset();
        return true;
    }
    field = integer(value);
    return field.has_value();
}

} // namespace

QJsonObject Screenshot::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("capturedAt"), capturedAt},
                       {QStringLiteral("filePath"), filePath},
                       {QStringLiteral("isDeleted"), isDeleted}};
    if (fileSize)
        object.insert(QStringLiteral("fileSize"), *fileSize);
    if (idleSecondsAtCapture)
        object.insert(QStringLiteral("idleSecondsAtCapture"), *idleSecondsAtCapture);
    if (frameIndex)
        object.insert(QStringLiteral("frameIndex"), *frameIndex);
    return object;
}

std::optional<Screenshot> Screenshot::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const QJsonObject object = json.toObject();
    Screenshot s;
    const auto id = integer(object.value(QStringLiteral("id")));
    const auto capturedAt = integer(object.value(QStringLiteral("capturedAt")));
    const QJsonValue filePath = object.value(QStringLiteral("filePath"));
    const QJsonValue isDeleted = object.value(QStringLiteral("isDeleted"));
    if (!id || !capturedAt || !filePath.isString() || !isDeleted.isBool())
        return std::nullopt;
    s.id = *id;
    s.capturedAt = *capturedAt;
    s.filePath = filePath.toString();
    s.isDeleted = isDeleted.toBool();
    if (!readOptional(object, "fileSize", s.fileSize) || !readOptional(object, "idleSecondsAtCapture", s.idleSecondsAtCapture)
        || !readOptional(object, "frameIndex", s.frameIndex))
        return std::nullopt;
    return s;
}
