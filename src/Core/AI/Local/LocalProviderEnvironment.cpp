#include "Core/AI/Local/LocalProviderEnvironment.h"

#include "Core/AI/Gemini/GeminiDirectProvider.h"
#include "Core/AI/LLMLogger.h"
#include "Core/Recording/ScreenshotImageLoading.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/CancellationToken.h"
#include "Platform/HttpClient.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"

#include "Platform/Logging.h"

#include <QStringDecoder>

void LocalAPIKeyStorage::moveIntoSecretStore(SettingsStore& settings, KeychainManager& keychain)
{
    if (!settings.contains(settingsKey()))
        return;
    const QString key = settings.stringValue(settingsKey()).value_or(QString()).trimmed();
    if (key.isEmpty() || keychain.store(key, keychainName())) {
        settings.remove(settingsKey());
        if (!key.isEmpty())
            qCInfo(lcProviders).noquote() << QStringLiteral("[LocalProvider] Moved the local API key into the secret store");
        return;
    }
    qCWarning(lcProviders).noquote() << QStringLiteral("[LocalProvider] Could not move the local API key into the secret store; "
                                                       "it stays in the settings file for now");
}

LocalProviderEnvironment LocalProviderEnvironment::standard(std::shared_ptr<CancellationToken> cancellation)
{
    const std::shared_ptr<CancellationToken> token = cancellation ? std::move(cancellation)
                                                                  : std::make_shared<CancellationToken>();
    LocalProviderEnvironment environment;
    environment.settings = &SettingsStore::standard();
    environment.logger = &LLMLogger::shared();
    environment.http = &HttpClient::shared();
    environment.analytics = &AnalyticsService::shared();
    environment.sleep = [token](double seconds) {
        if (!token->waitFor(seconds))
            throw geminiCancellationError();
    };
    environment.jpegData = [](const Screenshot& screenshot, int maxHeight, double quality) {
        return ScreenshotImageLoading::jpegData(screenshot, maxHeight, quality);
    };
    environment.localAPIKey = [] { return KeychainManager::shared().retrieve(LocalAPIKeyStorage::keychainName()); };
    environment.cancellation = token;
    return environment;
}

namespace JSONReply {

ProviderError syntaxError()
{
    return ProviderError(QStringLiteral("OmbrixDataError"), 3840,
                         QStringLiteral("The reply isn’t valid JSON."));
}

ProviderError shapeError()
{
    return ProviderError(QStringLiteral("OmbrixDataError"), 4865,
                         QStringLiteral("The reply is missing a field it must have."));
}

std::optional<QString> requiredString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<std::optional<QString>> optionalString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return std::nullopt;
    return std::optional<QString>(value.toString());
}

std::optional<std::pair<QString, QString>> titleAndSummary(const QJsonDocument& document)
{
    const auto title = requiredString(document.object(), QStringLiteral("title"));
    const auto summary = requiredString(document.object(), QStringLiteral("summary"));
    if (!document.isObject() || !title || !summary)
        return std::nullopt;
    return std::pair{*title, *summary};
}

std::optional<QString> utf8Text(const QByteArray& data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace detail {
std::optional<QByteArray> braceSpan(const QByteArray& data)
{
    const std::optional<QString> text = utf8Text(data);
    if (!text)
        return std::nullopt;
    const qsizetype open = text->indexOf(QLatin1Char('{'));
    const qsizetype close = text->lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    return text->mid(open, close - open + 1).toUtf8();
}
} // namespace detail

} // namespace JSONReply
