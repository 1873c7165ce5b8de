#pragma once

#include "Core/AI/LLMServiceTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AnalyticsService;
class CancellationToken;
class HttpClient;
class KeychainManager;
class LLMLogger;
class SettingsStore;

// What the local, compatible-endpoint and backup providers are built from;
// standard() gives the process's own services. Tests hand in their own
// logger, HTTP client, sleeper and capture loader.
struct LocalProviderEnvironment {
    SettingsStore* settings = nullptr;
    LLMLogger* logger = nullptr;
    HttpClient* http = nullptr;
    AnalyticsService* analytics = nullptr;
    // Waits between attempts; throws the cancellation error when cancelled.
    std::function<void(double seconds)> sleep;
    // A capture as JPEG bytes at most `maxHeight` pixels high; none when it
    // cannot be decoded or encoded.
    std::function<std::optional<QByteArray>(const Screenshot&, int maxHeight, double quality)> jpegData;
    // The local server's API key as kept in the secret store.
    std::function<std::optional<QString>()> localAPIKey;
    std::shared_ptr<CancellationToken> cancellation;
    // Replaces the providers' own time-out without progress of a request
    // (60 s for a chat request, 120 s for the backup model); tests shorten it.
    std::optional<double> requestTimeoutSeconds;

    // Seconds a request may wait without progress: the override when set,
    // else `usual`.
    double requestTimeout(double usual) const { return requestTimeoutSeconds.value_or(usual); }

    // The process's services; the requests and waits end when
    // `cancellation` (a fresh token when none) is cancelled.
    static LocalProviderEnvironment standard(std::shared_ptr<CancellationToken> cancellation = nullptr);
};

// The settings key and secret-store name of the local server's API key.
namespace LocalAPIKeyStorage {
inline QString settingsKey() { return QStringLiteral("llmLocalAPIKey"); }
inline QString keychainName() { return QStringLiteral("llmLocalAPIKey"); }
// A key that older versions left in clear in the settings file goes into the
// secret store and then out of the file; when the store refuses it, it stays
// where it is (and keeps working) until a later try succeeds.
void moveIntoSecretStore(SettingsStore& settings, KeychainManager& keychain);
} // namespace LocalAPIKeyStorage

// The strict readers of the providers' JSON replies.
namespace JSONReply {

// The errors of a reply that is no JSON, or JSON of another shape.
ProviderError syntaxError();
ProviderError shapeError();

// Reads `data` with `decode`; when that fails, reads the text from its first
// "{" through its last "}" once more (a reply wrapped in a code fence or in
// prose). Throws the second error, or the first when there is no such span.
template <typename T>
T parse(const QByteArray& data, const std::function<std::optional<T>(const QJsonDocument&)>& decode);

std::optional<QString> requiredString(const QJsonObject& object, const QString& key);
// Absent and null give an empty optional inside a present result; another
// type gives none.
std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key);

// A merged card's reply: {"title": text, "summary": text}.
std::optional<std::pair<QString, QString>> titleAndSummary(const QJsonDocument& document);

// The UTF-8 text of `data`, none when it isn't valid UTF-8.
std::optional<QString> utf8Text(const QByteArray& data);

namespace detail {
std::optional<QByteArray> braceSpan(const QByteArray& data);
} // namespace detail

template <typename T>
T parse(const QByteArray& data, const std::function<std::optional<T>(const QJsonDocument&)>& decode)
{
    const auto attempt = [&decode](const QByteArray& bytes) -> std::optional<T> {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            throw syntaxError();
        std::optional<T> value = decode(document);
        if (!value)
            throw shapeError();
        return value;
    };
    std::optional<ProviderError> first;
    try {
        return *attempt(data);
    } catch (const ProviderError& error) {
        first = error;
    }
    const std::optional<QByteArray> span = detail::braceSpan(data);
    if (!span)
        throw *first;
    return *attempt(*span);
}

} // namespace JSONReply

// Seconds since it was made, for the latency of a provider call.
class CallTimer {
public:
    CallTimer() : startedAt(QDateTime::currentDateTime()) { m_timer.start(); }
    double seconds() const { return double(m_timer.nsecsElapsed()) / 1e9; }
    LLMCall summary(const QString& input, const QString& output) const { return {startedAt, seconds(), input, output}; }

    QDateTime startedAt;

private:
    QElapsedTimer m_timer;
};
