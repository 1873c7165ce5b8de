#include "Core/AI/Local/LocalEndpointUtilities.h"

#include <QHostAddress>

namespace LocalEndpointUtilities {

std::optional<QUrl> chatCompletionsURL(const QString& baseURL)
{
    const QString trimmed = baseURL.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;

    QString path = url.path(QUrl::FullyEncoded);
    if (!path.isEmpty()) {
        while (path.contains(QLatin1String("//")))
            path.replace(QLatin1String("//"), QLatin1String("/"));
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
    }
    const QString suffix = QStringLiteral("/v1/chat/completions");
    QString newPath;
    if (path.isEmpty())
        newPath = suffix;
    else if (path.endsWith(suffix))
        newPath = path;
    else if (path.endsWith(QLatin1String("/v1")))
        newPath = path + QStringLiteral("/chat/completions");
    else if (path == QLatin1String("/"))
        newPath = suffix;
    else
        newPath = path + suffix;
    if (!newPath.startsWith(QLatin1Char('/')))
        newPath.prepend(QLatin1Char('/'));
    url.setPath(newPath, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool isLocalOrSecure(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host.endsWith(QLatin1String(".local")))
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped)
            address = QHostAddress(v4);
    }
    if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast())
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        return (v4 >> 24) == 10                      // 10/8
               || (v4 >> 20) == ((172u << 4) | 1)    // 172.16/12
               || (v4 >> 16) == ((192u << 8) | 168)  // 192.168/16
               || (v4 >> 22) == ((100u << 2) | 1);   // 100.64/10
    }
    return false;
}

std::optional<QString> insecureTransportMessage(const QUrl& url)
{
    if (isLocalOrSecure(url))
        return std::nullopt;
    return QStringLiteral("Refusing to send an API key or screenshots over plain http to %1. Use an https address "
                          "for servers that are not on this computer or your local network.")
        .arg(url.host().isEmpty() ? displayText(url) : url.host());
}

QString displayText(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo).toString();
}

} // namespace LocalEndpointUtilities
