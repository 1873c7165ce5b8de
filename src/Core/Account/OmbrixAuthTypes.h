#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// The signed-in account as the service describes it.
struct OmbrixAuthUser {
    QString id;
    QString email;

    bool operator==(const OmbrixAuthUser&) const = default;
    QJsonObject toJson() const;
    static std::optional<OmbrixAuthUser> fromJson(const QJsonValue& json);
};

// The replies of the account endpoints; reading needs every required member
// with its type and ignores the rest.
struct AuthStartResponse {
    bool ok = false;
    qint64 expiresInSeconds = 0;
    static std::optional<AuthStartResponse> fromJson(const QJsonValue& json);
};

struct AuthVerifyResponse {
    QString sessionToken;
    OmbrixAuthUser user;
    static std::optional<AuthVerifyResponse> fromJson(const QJsonValue& json);
};

struct MeResponse {
    OmbrixAuthUser user;
    static std::optional<MeResponse> fromJson(const QJsonValue& json);
};

struct LogoutResponse {
    bool ok = false;
    static std::optional<LogoutResponse> fromJson(const QJsonValue& json);
};

// Why an account request failed. The description is what the account views
// show.
struct OmbrixAuthError {
    enum class Kind {
        backend,      // a non-2xx status other than 401/403
        message,      // a text of our own
        nonHTTP,      // no HTTP answer came back
        busy,         // another account request is running
        unauthorized, // 401 or 403
        transport,    // the network failed (no connection, time-out)
        decoding,     // a 2xx answer that does not decode
    };

    Kind kind = Kind::message;
    int statusCode = 0;            // backend
    std::optional<QString> detail; // backend
    std::optional<QString> path;   // backend, nonHTTP
    QString text;                  // message, transport, decoding
    bool timedOut = false;         // transport

    static OmbrixAuthError backend(int status, std::optional<QString> detail, std::optional<QString> path);
    static OmbrixAuthError withMessage(const QString& text);
    static OmbrixAuthError nonHTTPResponse(std::optional<QString> path);
    static OmbrixAuthError busyError() { return {Kind::busy}; }
    static OmbrixAuthError unauthorizedError() { return {Kind::unauthorized}; }
    static OmbrixAuthError transportError(const QString& description, bool timedOut);
    static OmbrixAuthError decodingError(const QString& description);

    QString description() const;
    bool operator==(const OmbrixAuthError&) const = default;
};

// The outcome of one account action, for the views and analytics.
struct OmbrixAuthActionResult {
    bool succeeded = false;
    std::optional<QString> endpoint;
    std::optional<int> httpStatus;
    std::optional<QString> errorType;
    std::optional<QString> backendDetailBucket;

    bool operator==(const OmbrixAuthActionResult&) const = default;

    static OmbrixAuthActionResult success(const QString& endpoint);
    static OmbrixAuthActionResult failure(const OmbrixAuthError& error, const QString& endpoint);
    static OmbrixAuthActionResult localFailure(const QString& errorType, const QString& endpoint);

    static std::optional<QString> endpointFrom(const OmbrixAuthError& error);
    static std::optional<int> httpStatusFrom(const OmbrixAuthError& error);
    static QString errorTypeFrom(const OmbrixAuthError& error);
    static std::optional<QString> backendDetailBucketFrom(const OmbrixAuthError& error);

    QVariantMap analyticsProps() const;
};

namespace OmbrixAuthRules {
// Blanks trimmed, lower case.
QString normalizedEmail(const QString& email);
// Holds "@" and "." and no space; nothing else is checked.
bool isLikelyEmail(const QString& email);
// The numeric characters of the text, in order (any script).
QString numericCharacters(const QString& text);
} // namespace OmbrixAuthRules
