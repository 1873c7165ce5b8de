#include "Core/AI/Hosted/OmbrixBackendConfiguration.h"

#include "Core/AI/ProviderPreferences.h"

#include <QHostAddress>
#include <QUrl>

#ifndef OMBRIX_BACKEND_URL
#define OMBRIX_BACKEND_URL ""
#endif

Q_LOGGING_CATEGORY(lcHostedService, "ombrix.hosted")

namespace OmbrixBackendConfiguration {

QString buildValue()
{
    return QStringLiteral(OMBRIX_BACKEND_URL);
}

QString trimmedBase(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype start = 0;
    qsizetype end = trimmed.size();
    while (start < end && trimmed.at(start) == QLatin1Char('/'))
        ++start;
    while (end > start && trimmed.at(end - 1) == QLatin1Char('/'))
        --end;
    return trimmed.mid(start, end - start);
}

std::optional<QUrl> requestURL(const QString& base, const QString& path)
{
    const QUrl url(base + path, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

std::optional<QString> normalized(const std::optional<QString>& text)
{
    if (!text || text->contains(QLatin1String("$(")))
        return std::nullopt;
    const QString value = trimmedBase(*text);
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

bool isAcceptableOverride(const QString& normalizedEndpoint)
{
    const QUrl url(normalizedEndpoint, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QString> endpoint(const std::optional<QString>& savedEndpoint, const QString& buildValue)
{
    if (std::optional<QString> built = normalized(buildValue))
        return built;
    const std::optional<QString> saved = normalized(savedEndpoint);
    if (!saved)
        return std::nullopt;
    if (!isAcceptableOverride(*saved)) {
        qCWarning(lcHostedService) << "[OmbrixBackendConfiguration] Ignoring the saved endpoint override: it must be https"
                                 " (or http to a loopback host)";
        return std::nullopt;
    }
    return saved;
}

std::optional<QString> endpoint(const std::optional<QString>& savedEndpoint)
{
    return endpoint(savedEndpoint, buildValue());
}

std::optional<QString> endpoint(const SettingsStore& settings)
{
    return endpoint(OmbrixEndpointPreferences::load(settings));
}

} // namespace OmbrixBackendConfiguration
