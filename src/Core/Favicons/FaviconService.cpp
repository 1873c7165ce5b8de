#include "Core/Favicons/FaviconService.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/CancellationToken.h"
#include "Platform/DesktopEntries.h"
#include "Platform/HttpClient.h"
#include "System/AnalyticsService.h"

#include <QBuffer>
#include <QFile>
#include <QHostInfo>
#include <QImageReader>
#include <QPromise>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct Pattern {
    const char* pattern;
    const char* asset;
};

// First match wins: the order of the rows matters.
constexpr Pattern kPatterns[] = {
    {"ombrix", "OmbrixFavicon"},
    {"chat.openai", "ChatGPTLogo"},
    {"chatgpt", "ChatGPTLogo"},
    {"claude", "ClaudeLogo"},
    {"anthropic", "ClaudeLogo"},
    {"gemini", "GeminiLogo"},
    {"github", "GithubIcon"},
    {"discord", "DiscordGlyph"},
    {"youtube", "YouTubeFavicon"},
    {"youtu.be", "YouTubeFavicon"},
    {"reddit", "RedditFavicon"},
    {"twitter", "XFavicon"},
    {"x.com", "XFavicon"},
    {"leagueoflegends", "LeagueOfLegendsFavicon"},
    {"league of legends", "LeagueOfLegendsFavicon"},
    {"meet.google", "GoogleFavicon"},
    {"google meet", "GoogleFavicon"},
    {"imessage", "iMessageFavicon"},
    {"messages", "MessagesFavicon"},
    {"facetime", "FaceTimeFavicon"},
    {"findmy", "FindMyFavicon"},
    {"find my", "FindMyFavicon"},
    {"icloud.com/mail", "MailFavicon"},
    {"icloud.com/calendar", "CalendarFavicon"},
    {"icloud.com/notes", "NotesFavicon"},
    {"icloud.com/reminders", "RemindersFavicon"},
    {"icloud.com/photos", "PhotosFavicon"},
    {"music.apple", "MusicFavicon"},
    {"tv.apple", "TVFavicon"},
    {"news.apple", "NewsFavicon"},
    {"books.apple", "BooksFavicon"},
    {"podcasts.apple", "PodcastsFavicon"},
    {"maps.apple", "MapsFavicon"},
    {"weather.apple", "WeatherFavicon"},
    {"fitness.apple", "FitnessFavicon"},
    {"health.apple", "HealthFavicon"},
    {"wallet.apple", "WalletFavicon"},
    {"freeform.apple", "FreeformFavicon"},
    {"shortcuts.apple", "ShortcutsFavicon"},
    {"translate.apple", "TranslateFavicon"},
    {"passwords.apple", "PasswordsFavicon"},
    {"apps.apple", "AppStoreFavicon"},
    {"keynote", "KeynoteFavicon"},
    {"numbers", "NumbersFavicon"},
    {"pages.apple", "PagesFavicon"},
    {"safari", "SafariFavicon"},
    {"finder", "FinderFavicon"},
    {"settings", "SettingsFavicon"},
    {"system preferences", "SettingsFavicon"},
    {"system settings", "SettingsFavicon"},
    {"calculator", "CalculatorFavicon"},
    {"preview", "PreviewFavicon"},
    {"contacts", "ContactsFavicon"},
    {"voice memos", "VoiceMemosFavicon"},
    {"voicememos", "VoiceMemosFavicon"},
    {"app store", "AppStoreFavicon"},
    {"appstore", "AppStoreFavicon"},
    {"ghostty", "GhosttyFavicon"},
    {"terminal", "TerminalFavicon"},
    {"iterm", "iTerm2Favicon"},
    {"xcode", "XCodeFavicon"},
    {"vs code", "VSCodeFavicon"},
    {"vscode", "VSCodeFavicon"},
    {"visual studio code", "VSCodeFavicon"},
    {"google chrome", "ChromeFavicon"},
    {"chrome", "ChromeFavicon"},
};
static_assert(std::size(kPatterns) == 66);

// Names of Apple's own applications that are common words on their own.
constexpr Pattern kApplePatterns[] = {
    {"mail", "MailFavicon"},         {"calendar", "CalendarFavicon"}, {"notes", "NotesFavicon"},
    {"reminders", "RemindersFavicon"}, {"photos", "PhotosFavicon"},   {"home", "HomeFavicon"},
    {"stocks", "StocksFavicon"},     {"files", "FilesFavicon"},       {"clock", "ClockFavicon"},
    {"music", "MusicFavicon"},       {"tv", "TVFavicon"},             {"news", "NewsFavicon"},
    {"books", "BooksFavicon"},       {"podcasts", "PodcastsFavicon"}, {"weather", "WeatherFavicon"},
    {"translate", "TranslateFavicon"},
};
static_assert(std::size(kApplePatterns) == 16);

const QHash<QString, QString>& hostAliases()
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("codex.openai.com"), QStringLiteral("chatgpt.com")},
        {QStringLiteral("codex.chatgpt.com"), QStringLiteral("chatgpt.com")},
    };
    return aliases;
}

const QString kServiceHost = QStringLiteral("www.google.com");
// The public service answers from its image hosts.
const QString kServiceRedirectSuffix = QStringLiteral(".gstatic.com");

bool redirectAllowed(const QUrl& target, const QString& allowedHost)
{
    if (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http"))
        return false;
    const QString host = target.host().toLower();
    return host == allowedHost || (allowedHost == kServiceHost && host.endsWith(kServiceRedirectSuffix));
}

QString applicationKey(const std::optional<QString>& raw) { return raw ? raw->trimmed().toLower() : QString(); }

} // namespace

FaviconService& FaviconService::shared()
{
    static FaviconService service;
    static const bool registered = [] {
        ApplicationQuit::addPool(QStringLiteral("the favicon fetches"), service.m_pool, ApplicationQuit::QueuedJobs::drop);
        return true;
    }();
    Q_UNUSED(registered);
    return service;
}

FaviconService::FaviconService(Config config)
    : m_config(std::move(config)), m_http(std::make_unique<HttpClient>()), m_cache(256)
{
    m_pool.setMaxThreadCount(4);
}

FaviconService::~FaviconService() { m_pool.waitForDone(); }

std::optional<QString> FaviconService::normalizedHost(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QString s = text->trimmed().toLower();
    if (s.isEmpty())
        return std::nullopt;
    // Only a text that already names a host gives one: a name without a dot
    // is an application's or a project's, and is never made into a host.
    const auto host = [](const QString& candidate) -> std::optional<QString> {
        return isPublicHostName(candidate) ? std::optional<QString>(candidate) : std::nullopt;
    };
    if (const QUrl url(s, QUrl::StrictMode); url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        return host(url.host());
    // A phrase is a name, not a host: never guess one from it.
    for (const QChar c : s) {
        if (c.isSpace())
            return std::nullopt;
    }
    if (s.contains(u'/')) {
        if (const QUrl url(QStringLiteral("https://") + s, QUrl::StrictMode); url.isValid() && !url.host().isEmpty())
            return host(url.host());
        return std::nullopt;
    }
    return host(s);
}

std::optional<QString> FaviconService::assetName(const std::optional<QString>& raw)
{
    if (!raw)
        return std::nullopt;
    const QString lower = raw->toLower();
    for (const Pattern& row : kPatterns) {
        if (lower.contains(QLatin1String(row.pattern)))
            return QString::fromLatin1(row.asset);
    }
    for (const Pattern& row : kApplePatterns) {
        if (lower.contains(QLatin1String(row.pattern)) && lower.contains(QLatin1String("apple")))
            return QString::fromLatin1(row.asset);
    }
    return std::nullopt;
}

bool FaviconService::isPublicHostName(const QString& host)
{
    if (host.isEmpty() || !QHostAddress(host).isNull())
        return false;
    // International names are checked in their ASCII form.
    const QString ascii = QString::fromLatin1(QUrl::toAce(host.toLower()));
    if (ascii.isEmpty() || ascii.size() > 253 || !ascii.contains(u'.'))
        return false;
    const QStringList labels = ascii.split(u'.');
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'))
                return false;
        }
    }
    // All-digit top labels are address literals in disguise ("10.0.0.1", "0x7f.1").
    const QString top = labels.last();
    if (std::all_of(top.begin(), top.end(), [](QChar c) { return c.isDigit(); }))
        return false;
    static const QStringList localNames{QStringLiteral("localhost"), QStringLiteral("local"),
                                        QStringLiteral("internal"), QStringLiteral("lan"),
                                        QStringLiteral("home.arpa"), QStringLiteral("localdomain")};
    for (const QString& local : localNames) {
        if (ascii == local || ascii.endsWith(u'.' + local))
            return false;
    }
    return true;
}

bool FaviconService::isPublicAddress(const QHostAddress& address)
{
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()
        || address.isMulticast() || address.isBroadcast() || address.isSiteLocal())
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped) {
        static const QList<QPair<QHostAddress, int>> reserved{
            QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")),
            QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8")),
            QHostAddress::parseSubnet(QStringLiteral("169.254.0.0/16")),
            QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
            QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
        };
        const QHostAddress plain(v4);
        for (const auto& subnet : reserved) {
            if (plain.isInSubnet(subnet))
                return false;
        }
        return true;
    }
    return address.isGlobal();
}

QString FaviconService::resolvedHostAlias(const QString& host)
{
    return hostAliases().value(host.toLower(), host);
}

QUrl faviconDefaults::siteIconUrl(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    url.setPath(QStringLiteral("/favicon.ico"));
    return url;
}

QUrl faviconDefaults::serviceIconUrl(const QString& host)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(kServiceHost);
    url.setPath(QStringLiteral("/s2/favicons"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("domain"), host);
    query.addQueryItem(QStringLiteral("sz"), QStringLiteral("64"));
    url.setQuery(query);
    return url;
}

QList<QHostAddress> faviconDefaults::resolve(const QString& host)
{
    const QHostInfo info = QHostInfo::fromName(host);
    return info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>();
}

namespace {
QString assetPath(const QString& assetName)
{
    return QStringLiteral(":/ombrix/assets/favicons/") + assetName + QStringLiteral(".png");
}
} // namespace

QImage faviconDefaults::assetImage(const QString& assetName)
{
    return assetShips(assetName) ? QImage(assetPath(assetName)) : QImage();
}

bool faviconDefaults::assetShips(const QString& assetName)
{
    return QFile::exists(assetPath(assetName));
}

bool FaviconService::hasRawFaviconOverride(const std::optional<QString>& raw)
{
    const std::optional<QString> name = assetName(raw);
    return name && faviconDefaults::assetShips(*name);
}

QImage faviconDefaults::applicationIcon(const QString& name)
{
    static QMutex lock;
    static DesktopEntriesCache entries;
    QMutexLocker locker(&lock);
    entries.refresh();
    const DesktopEntry* entry = entries.entries().matchName(name);
    const QString path = entry ? DesktopEntries::iconFile(entry->icon) : QString();
    if (path.isEmpty())
        return QImage();
    QImageReader reader(path);
    reader.setAllocationLimit(16);
    // Scalable icons are drawn at the size the views ask for at most.
    if (reader.format() == "svg" || reader.format() == "svgz")
        reader.setScaledSize(QSize(64, 64));
    return reader.read();
}

void faviconDefaults::reportFailure()
{
    AnalyticsService::shared().capture(QStringLiteral("favicon_fetch_failed"));
}

QImage FaviconService::resolveRawFavicon(const std::optional<QString>& raw) const
{
    const std::optional<QString> name = assetName(raw);
    return name ? m_config.assetImage(*name) : QImage();
}

QImage FaviconService::cachedHostFavicon(const QString& host) const
{
    QMutexLocker lock(&m_cacheLock);
    const QImage* image = m_cache.object(resolvedHostAlias(host));
    return image ? *image : QImage();
}

QImage FaviconService::cachedApplicationIcon(const std::optional<QString>& raw) const
{
    QMutexLocker lock(&m_cacheLock);
    return m_applicationIcons.value(applicationKey(raw));
}

// Runs on a worker thread.
QImage FaviconService::lookUpApplicationIcon(const std::optional<QString>& raw)
{
    const QString key = applicationKey(raw);
    if (key.isEmpty())
        return QImage();
    if (QImage image = cachedApplicationIcon(raw); !image.isNull())
        return image;
    const QImage image = m_config.applicationIcon(key);
    if (!image.isNull()) {
        QMutexLocker lock(&m_cacheLock);
        m_applicationIcons.insert(key, image);
    }
    return image;
}

QImage FaviconService::cachedOrRawFavicon(const std::optional<QString>& primaryRaw,
                                          const std::optional<QString>& secondaryRaw,
                                          const std::optional<QString>& primaryHost,
                                          const std::optional<QString>& secondaryHost) const
{
    if (QImage image = resolveRawFavicon(primaryRaw); !image.isNull())
        return image;
    if (QImage image = cachedApplicationIcon(primaryRaw); !image.isNull())
        return image;
    if (primaryHost) {
        if (QImage image = cachedHostFavicon(*primaryHost); !image.isNull())
            return image;
    }
    if (QImage image = resolveRawFavicon(secondaryRaw); !image.isNull())
        return image;
    if (QImage image = cachedApplicationIcon(secondaryRaw); !image.isNull())
        return image;
    if (secondaryHost)
        return cachedHostFavicon(*secondaryHost);
    return QImage();
}

QFuture<QImage> FaviconService::fetchFavicon(const std::optional<QString>& primaryRaw,
                                             const std::optional<QString>& secondaryRaw,
                                             const std::optional<QString>& primaryHost,
                                             const std::optional<QString>& secondaryHost)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    m_pool.start([this, promise, primaryRaw, secondaryRaw, primaryHost, secondaryHost] {
        // What the machine knows comes before what the network may know.
        QImage image = resolveRawFavicon(primaryRaw);
        if (image.isNull())
            image = lookUpApplicationIcon(primaryRaw);
        if (image.isNull() && primaryHost)
            image = fetchHostBlocking(*primaryHost);
        if (image.isNull())
            image = resolveRawFavicon(secondaryRaw);
        if (image.isNull())
            image = lookUpApplicationIcon(secondaryRaw);
        if (image.isNull() && secondaryHost)
            image = fetchHostBlocking(*secondaryHost);
        promise->addResult(image);
        promise->finish();
    });
    return future;
}

bool FaviconService::recentlyFailed(const QString& key)
{
    // Called under m_inFlightLock.
    const auto it = m_failedAt.constFind(key);
    if (it == m_failedAt.constEnd())
        return false;
    if (it->secsTo(m_config.now()) < m_config.failureRetentionSeconds)
        return true;
    m_failedAt.erase(it);
    return false;
}

// Runs on a worker thread. Callers for the same host share one fetch.
QImage FaviconService::fetchHostBlocking(const QString& host)
{
    const QString key = resolvedHostAlias(host);
    if (QImage image = cachedHostFavicon(key); !image.isNull())
        return image;

    QFuture<QImage> shared;
    std::shared_ptr<QPromise<QImage>> ours;
    quint64 fetchId = 0;
    {
        // Looking up and registering are one step, so that two callers
        // that miss at the same moment still cause one fetch.
        QMutexLocker lock(&m_inFlightLock);
        if (recentlyFailed(key))
            return QImage();
        if (const auto it = m_inFlight.constFind(key); it != m_inFlight.constEnd()) {
            shared = it->future;
        } else {
            ours = std::make_shared<QPromise<QImage>>();
            ours->start();
            shared = ours->future();
            fetchId = m_nextFetchId++;
            m_inFlight.insert(key, {shared, fetchId});
        }
    }
    if (!ours) {
        shared.waitForFinished();
        return shared.resultCount() > 0 ? shared.result() : QImage();
    }

    const QImage image = runFetch(key);
    {
        QMutexLocker lock(&m_inFlightLock);
        if (image.isNull())
            m_failedAt.insert(key, m_config.now());
        // Remove the entry only while it is still this fetch's.
        if (const auto it = m_inFlight.constFind(key); it != m_inFlight.constEnd() && it->id == fetchId)
            m_inFlight.erase(it);
    }
    ours->addResult(image);
    ours->finish();
    return image;
}

QImage FaviconService::runFetch(const QString& key)
{
    // Hosts come from screen text: ask for public names that resolve to
    // public addresses only, so that nothing reaches the local network.
    bool safe = isPublicHostName(key);
    if (safe) {
        const QList<QHostAddress> addresses = m_config.resolve(key);
        safe = !addresses.isEmpty()
            && std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) { return isPublicAddress(a); });
    }
    QImage image = safe ? race(key) : QImage();
    if (!image.isNull()) {
        QMutexLocker lock(&m_cacheLock);
        m_cache.insert(key, new QImage(image));
    } else {
        m_config.reportFailure();
    }
    return image;
}

// The public service at once, the site itself after a short head start; the
// first image wins and the other request is cancelled.
QImage FaviconService::race(const QString& key)
{
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        QImage winner;
        int finished = 0;
        CancellationToken serviceCancel, siteCancel;
    };
    auto state = std::make_shared<State>();
    const auto deliver = [state](const QImage& image) {
        std::lock_guard lock(state->mutex);
        if (state->winner.isNull() && !image.isNull())
            state->winner = image;
        ++state->finished;
        state->changed.notify_all();
    };

    const QUrl serviceUrl = m_config.serviceIconUrl(key);
    const QUrl siteUrl = m_config.siteIconUrl(key);
    std::thread service([this, state, deliver, serviceUrl] {
        deliver(requestImage(serviceUrl, serviceUrl.host().toLower(), &state->serviceCancel));
    });
    std::thread site([this, state, deliver, siteUrl] {
        state->siteCancel.waitFor(m_config.siteHeadStartMs / 1000.0);
        // The request goes out even when the wait was cut short; a cancelled
        // token ends it at once.
        deliver(requestImage(siteUrl, siteUrl.host().toLower(), &state->siteCancel));
    });

    {
        std::unique_lock lock(state->mutex);
        const auto deadline = std::chrono::steady_clock::now()
            + std::chrono::milliseconds(qint64(m_config.resourceTimeoutSeconds * 1000) + m_config.siteHeadStartMs);
        state->changed.wait_until(lock, deadline, [&] { return !state->winner.isNull() || state->finished == 2; });
    }
    state->serviceCancel.cancel();
    state->siteCancel.cancel();
    service.join();
    site.join();
    return state->winner;
}

QImage FaviconService::requestImage(const QUrl& start, const QString& allowedRedirectHost,
                                    const CancellationToken* cancel)
{
    QUrl url = start;
    for (int redirects = 0; redirects <= 3 && url.isValid(); ++redirects) {
        HttpRequest request;
        request.url = url;
        request.headers = {{"Accept", "image/*"}};
        request.timeoutSeconds = m_config.requestTimeoutSeconds;
        qint64 received = 0;
        bool tooLarge = false;
        const HttpResponse response = m_http->stream(
            request,
            [&](const QByteArray& line) {
                received += line.size() + 1;
                tooLarge = received > m_config.maxBodyBytes + 1;
                return !tooLarge;
            },
            cancel);
        if (!response.isCompleted() || tooLarge)
            return QImage();
        if (response.status >= 300 && response.status < 400) {
            const QUrl target = url.resolved(QUrl(QString::fromUtf8(response.header("Location").value_or(QByteArray()))));
            if (!redirectAllowed(target, allowedRedirectHost))
                return QImage();
            url = target;
            continue;
        }
        if (response.status != 200 || response.body.isEmpty() || response.body.size() > m_config.maxBodyBytes)
            return QImage();
        QBuffer buffer;
        buffer.setData(response.body);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(m_config.maxImageAllocationMB);
        const QImage image = reader.read();
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            return QImage();
        return image;
    }
    return QImage();
}
