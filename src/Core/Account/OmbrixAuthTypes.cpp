#include "Core/Account/OmbrixAuthTypes.h"

#include "Core/AI/Hosted/OmbrixBackendTypes.h"

#include <QCoreApplication>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("OmbrixAuth", text);
}

std::optional<QJsonObject> objectOf(const QJsonValue& json)
{
    return json.isObject() ? std::optional(json.toObject()) : std::nullopt;
}

} // namespace

QJsonObject OmbrixAuthUser::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("email"), email}};
}

std::optional<OmbrixAuthUser> OmbrixAuthUser::fromJson(const QJsonValue& json)
{
    const auto object = objectOf(json);
    if (!object)
        return std::nullopt;
    const QJsonValue id = object->value(QLatin1String("id"));
    const QJsonValue email = object->value(QLatin1String("email"));
    if (!id.isString() || !email.isString())
        return std::nullopt;
    return OmbrixAuthUser{id.toString(), email.toString()};
}

std::optional<AuthStartResponse> AuthStartResponse::fromJson(const QJsonValue& json)
{
    const auto object = objectOf(json);
    if (!object || !object->value(QLatin1String("ok")).isBool())
        return std::nullopt;
    const std::optional<qint64> expires = OmbrixJson::integer(object->value(QLatin1String("expires_in_seconds")));
    if (!expires)
        return std::nullopt;
    return AuthStartResponse{object->value(QLatin1String("ok")).toBool(), *expires};
}

std::optional<AuthVerifyResponse> AuthVerifyResponse::fromJson(const QJsonValue& json)
{
    const auto object = objectOf(json);
    if (!object || !object->value(QLatin1String("session_token")).isString())
        return std::nullopt;
    const std::optional<OmbrixAuthUser> user = OmbrixAuthUser::fromJson(object->value(QLatin1String("user")));
    if (!user)
        return std::nullopt;
    return AuthVerifyResponse{object->value(QLatin1String("session_token")).toString(), *user};
}

std::optional<MeResponse> MeResponse::fromJson(const QJsonValue& json)
{
    const auto object = objectOf(json);
    const std::optional<OmbrixAuthUser> user = object ? OmbrixAuthUser::fromJson(object->value(QLatin1String("user")))
                                                      : std::nullopt;
    return user ? std::optional(MeResponse{*user}) : std::nullopt;
}

std::optional<LogoutResponse> LogoutResponse::fromJson(const QJsonValue& json)
{
    const auto object = objectOf(json);
    if (!object || !object->value(QLatin1String("ok")).isBool())
        return std::nullopt;
    return LogoutResponse{object->value(QLatin1String("ok")).toBool()};
}

// MARK: Errors

OmbrixAuthError OmbrixAuthError::backend(int status, std::optional<QString> detail, std::optional<QString> path)
{
    OmbrixAuthError error{Kind::backend};
    error.statusCode = status;
    error.detail = std::move(detail);
    error.path = std::move(path);
    return error;
}

OmbrixAuthError OmbrixAuthError::withMessage(const QString& text)
{
    OmbrixAuthError error{Kind::message};
    error.text = text;
    return error;
}

OmbrixAuthError OmbrixAuthError::nonHTTPResponse(std::optional<QString> path)
{
    OmbrixAuthError error{Kind::nonHTTP};
    error.path = std::move(path);
    return error;
}

OmbrixAuthError OmbrixAuthError::transportError(const QString& description, bool timedOut)
{
    OmbrixAuthError error{Kind::transport};
    error.text = description;
    error.timedOut = timedOut;
    return error;
}

OmbrixAuthError OmbrixAuthError::decodingError(const QString& description)
{
    OmbrixAuthError error{Kind::decoding};
    error.text = description;
    return error;
}

QString OmbrixAuthError::description() const
{
    switch (kind) {
    case Kind::backend:
        if (detail && !detail->trimmed().isEmpty())
            return *detail;
        return tr("Ombrix sign-in failed (%1).").arg(statusCode);
    case Kind::nonHTTP: return tr("Ombrix returned a non-HTTP response.");
    case Kind::busy: return tr("Another Ombrix account request is already running.");
    case Kind::unauthorized: return tr("Your session could not be verified.");
    case Kind::message:
    case Kind::transport:
    case Kind::decoding: return text;
    }
    return text;
}

// MARK: Outcomes

OmbrixAuthActionResult OmbrixAuthActionResult::success(const QString& endpoint)
{
    return {true, endpoint, std::nullopt, std::nullopt, std::nullopt};
}

OmbrixAuthActionResult OmbrixAuthActionResult::failure(const OmbrixAuthError& error, const QString& endpoint)
{
    return {false, endpointFrom(error).value_or(endpoint), httpStatusFrom(error), errorTypeFrom(error),
            backendDetailBucketFrom(error)};
}

OmbrixAuthActionResult OmbrixAuthActionResult::localFailure(const QString& errorType, const QString& endpoint)
{
    return {false, endpoint, std::nullopt, errorType, std::nullopt};
}

std::optional<QString> OmbrixAuthActionResult::endpointFrom(const OmbrixAuthError& error)
{
    if (error.kind == OmbrixAuthError::Kind::backend || error.kind == OmbrixAuthError::Kind::nonHTTP)
        return error.path;
    return std::nullopt;
}

std::optional<int> OmbrixAuthActionResult::httpStatusFrom(const OmbrixAuthError& error)
{
    return error.kind == OmbrixAuthError::Kind::backend ? std::optional(error.statusCode) : std::nullopt;
}

QString OmbrixAuthActionResult::errorTypeFrom(const OmbrixAuthError& error)
{
    using Kind = OmbrixAuthError::Kind;
    switch (error.kind) {
    case Kind::transport: return error.timedOut ? QStringLiteral("timeout") : QStringLiteral("network_error");
    case Kind::backend: {
        const int status = error.statusCode;
        if (status == 400)
            return QStringLiteral("bad_request");
        if (status == 401 || status == 403)
            return QStringLiteral("unauthorized");
        if (status == 404)
            return QStringLiteral("endpoint_not_found");
        if (status == 409)
            return QStringLiteral("conflict");
        if (status >= 500 && status <= 599)
            return QStringLiteral("server_error");
        return QStringLiteral("http_error");
    }
    case Kind::message: return QStringLiteral("client_error");
    case Kind::nonHTTP: return QStringLiteral("non_http_response");
    case Kind::busy: return QStringLiteral("request_in_progress");
    case Kind::unauthorized: return QStringLiteral("unauthorized");
    case Kind::decoding: return QStringLiteral("unknown_error");
    }
    return QStringLiteral("unknown_error");
}

std::optional<QString> OmbrixAuthActionResult::backendDetailBucketFrom(const OmbrixAuthError& error)
{
    if (error.kind != OmbrixAuthError::Kind::backend || !error.detail)
        return std::nullopt;
    const QString trimmed = error.detail->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toLower() == QLatin1String("not found") ? QStringLiteral("not_found")
                                                           : QStringLiteral("other_backend_error");
}

QVariantMap OmbrixAuthActionResult::analyticsProps() const
{
    QVariantMap properties{{QStringLiteral("outcome"), succeeded ? QStringLiteral("success") : QStringLiteral("failure")}};
    if (endpoint)
        properties.insert(QStringLiteral("endpoint"), *endpoint);
    if (httpStatus)
        properties.insert(QStringLiteral("http_status"), *httpStatus);
    if (errorType)
        properties.insert(QStringLiteral("error_type"), *errorType);
    if (backendDetailBucket)
        properties.insert(QStringLiteral("backend_detail_bucket"), *backendDetailBucket);
    return properties;
}

// MARK: Rules

namespace OmbrixAuthRules {

QString normalizedEmail(const QString& email)
{
    return email.trimmed().toLower();
}

bool isLikelyEmail(const QString& email)
{
    return email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.')) && !email.contains(QLatin1Char(' '));
}

QString numericCharacters(const QString& text)
{
    QString digits;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Surrogate pairs: numerals outside the basic plane count too.
        char32_t code = text.at(i).unicode();
        qsizetype length = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            length = 2;
        }
        if (QChar::isNumber(code))
            digits.append(text.mid(i, length));
        i += length - 1;
    }
    return digits;
}

} // namespace OmbrixAuthRules
