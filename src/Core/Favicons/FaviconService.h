#pragma once

#include <QCache>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

namespace faviconDefaults {
QUrl siteIconUrl(const QString& host);     // https://<host>/favicon.ico
QUrl serviceIconUrl(const QString& host);  // the public favicon service
QList<QHostAddress> resolve(const QString& host);
QImage assetImage(const QString& assetName);
// Whether the application ships a built-in image of that asset name.
bool assetShips(const QString& assetName);
QImage applicationIcon(const QString& name);
void reportFailure();                      // the analytics event "favicon_fetch_failed"
} // namespace faviconDefaults

struct FaviconServiceConfig {
    // Where the icons are asked for (tests point both at a loopback server).
    std::function<QUrl(const QString& host)> siteIconUrl = faviconDefaults::siteIconUrl;
    std::function<QUrl(const QString& host)> serviceIconUrl = faviconDefaults::serviceIconUrl;
    // The addresses a host name resolves to (system resolver by default).
    std::function<QList<QHostAddress>(const QString& host)> resolve = faviconDefaults::resolve;
    // The application's built-in image of an asset name; null when none ships.
    std::function<QImage(const QString& assetName)> assetImage = faviconDefaults::assetImage;
    // The icon of the installed application a name stands for (its desktop
    // entry's); null when none. Reads the disk: called on worker threads only.
    std::function<QImage(const QString& name)> applicationIcon = faviconDefaults::applicationIcon;
    // Called once for each host whose fetch failed; the host is not passed on.
    std::function<void()> reportFailure = faviconDefaults::reportFailure;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    int failureRetentionSeconds = 1800;
    int siteHeadStartMs = 150;
    double requestTimeoutSeconds = 4;
    double resourceTimeoutSeconds = 6;
    qint64 maxBodyBytes = 1024 * 1024;
    int maxImageAllocationMB = 16;
};

// Finds the small icon of an application or web site that a card names: a
// built-in image chosen by name, the icon of the installed application of
// that name, an icon of the site's host fetched earlier, or one fetched now
// from a public favicon service and the site itself at the same time. Names
// come from screen content and model output, so only a name that already is
// a host name is ever sent anywhere (an application's name never is), and
// only when it is a plain public DNS name that resolves to public addresses
// only; bodies and images are bounded and failures are kept for a while
// instead of being fetched again.
class FaviconService {
public:
    using Config = FaviconServiceConfig;

    static FaviconService& shared();
    explicit FaviconService(Config config = Config());
    ~FaviconService();

    // The host of a site's name or URL text: a URL's host; the host of
    // "https://" plus a text with a slash; a text with a dot itself. Lower
    // case, trimmed; only a public host name (isPublicHostName), so none for
    // an application's name ("Terminal"), empty text and a name with white
    // space inside.
    static std::optional<QString> normalizedHost(const std::optional<QString>& text);
    // The built-in asset a raw application or site name stands for.
    static std::optional<QString> assetName(const std::optional<QString>& raw);
    // Whether a raw name has a built-in image: the tables name an asset for
    // it and that image ships. A name whose asset is not shipped is looked
    // up as any other name is.
    static bool hasRawFaviconOverride(const std::optional<QString>& raw);
    // A DNS name of letters, digits and hyphens (international names
    // allowed) with at least one dot, that names no local or private network
    // and is no address literal.
    static bool isPublicHostName(const QString& host);
    // Not loopback, private, link-local, unique-local, multicast or unspecified.
    static bool isPublicAddress(const QHostAddress& address);

    // Synchronous; never touches the network.
    QImage cachedOrRawFavicon(const std::optional<QString>& primaryRaw, const std::optional<QString>& secondaryRaw,
                              const std::optional<QString>& primaryHost,
                              const std::optional<QString>& secondaryHost) const;
    // May fetch; the future finishes on a worker thread with the image or a
    // null image. Callers attach a continuation on their own context.
    QFuture<QImage> fetchFavicon(const std::optional<QString>& primaryRaw, const std::optional<QString>& secondaryRaw,
                                 const std::optional<QString>& primaryHost,
                                 const std::optional<QString>& secondaryHost);

    QImage resolveRawFavicon(const std::optional<QString>& raw) const;
    // Alias-resolved cache key of a host.
    static QString resolvedHostAlias(const QString& host);


private:
    QImage cachedHostFavicon(const QString& host) const;
    QImage cachedApplicationIcon(const std::optional<QString>& raw) const;
    QImage lookUpApplicationIcon(const std::optional<QString>& raw);
    QImage fetchHostBlocking(const QString& host);
    QImage runFetch(const QString& key);
    QImage race(const QString& key);
    QImage requestImage(const QUrl& url, const QString& allowedRedirectHost, const class CancellationToken* cancel);
    bool recentlyFailed(const QString& key);

    Config m_config;
    std::unique_ptr<HttpClient> m_http;
    QThreadPool m_pool;
    mutable QMutex m_cacheLock;
    mutable QCache<QString, QImage> m_cache;
    // Application icons found on disk, by trimmed lower-case name.
    QHash<QString, QImage> m_applicationIcons;
    QMutex m_inFlightLock;
    struct InFlight {
        QFuture<QImage> future;
        quint64 id = 0;
    };
    QHash<QString, InFlight> m_inFlight;
    quint64 m_nextFetchId = 1;
    QHash<QString, QDateTime> m_failedAt;
};
