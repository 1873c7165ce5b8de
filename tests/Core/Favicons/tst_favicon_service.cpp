// The icon service against a loopback server standing in for both the public
// favicon service and the sites: the race, the shared fetch, the failure
// memory and the hosts that must never be asked for; and the names that
// stand for a built-in image only once it ships.

#include "Utilities/FaviconContrast.h"
#include "Core/Favicons/FaviconService.h"
#include "Core/Weekly/WeeklyDashboardModels.h"
#include "Models/Weekly/WeeklyTreemapRules.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/TestEnvironment.h"

#include <QBuffer>
#include <QDir>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QResource>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

QByteArray png(const QColor& colour, QSize size = QSize(16, 16))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackResponse image(const QColor& colour, int delayMs = 0)
{
    LoopbackResponse response;
    response.headers = {{"Content-Type", "image/png"}};
    response.body = png(colour);
    response.delayMs = delayMs;
    return response;
}

LoopbackResponse status(int code)
{
    LoopbackResponse response;
    response.status = code;
    return response;
}

struct Fixture {
    LoopbackHttpServer server;
    std::atomic<int> failures{0};
    QDateTime now = QDateTime(QDate(2024, 3, 12), QTime(9, 0), Qt::UTC);
    QList<QHostAddress> addresses{QHostAddress(QStringLiteral("93.184.216.34"))};
    std::unique_ptr<FaviconService> service;

    Fixture()
    {
        FaviconService::Config config;
        const QString base = server.baseUrl();
        config.siteIconUrl = [base](const QString& host) { return QUrl(base + u"/site/"_qs + host + u"/favicon.ico"_qs); };
        config.serviceIconUrl = [base](const QString& host) {
            return QUrl(base + u"/s2/favicons?domain="_qs + host + u"&sz=64"_qs);
        };
        config.resolve = [this](const QString&) { return addresses; };
        config.reportFailure = [this] { ++failures; };
        config.now = [this] { return now; };
        config.assetImage = [](const QString& name) {
            if (name == QLatin1String("XCodeFavicon"))
                return QImage(); // named in the table, but not shipped
            QImage image(8, 8, QImage::Format_ARGB32);
            image.fill(Qt::blue);
            image.setText(QStringLiteral("asset"), name);
            return image;
        };
        service = std::make_unique<FaviconService>(config);
    }

    QImage fetch(const QString& host)
    {
        QFuture<QImage> future = service->fetchFavicon(std::nullopt, std::nullopt, host, std::nullopt);
        future.waitForFinished();
        return future.result();
    }

    int requestsTo(const QString& pathPrefix) const
    {
        int count = 0;
        for (const LoopbackRequest& request : server.requests())
            count += request.path.startsWith(pathPrefix) ? 1 : 0;
        return count;
    }
};

} // namespace

class FaviconServiceTest : public QObject {
    Q_OBJECT

private slots:
    void siteIconWinsWhenTheServiceHasNone()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest& request) {
            return request.path.startsWith(u"/s2/"_qs) ? status(404) : image(Qt::red);
        });
        const QImage result = f.fetch(u"example.com"_qs);
        QVERIFY(!result.isNull());
        QCOMPARE(result.pixelColor(0, 0), QColor(Qt::red));
        QCOMPARE(f.failures.load(), 0);
        const LoopbackRequest service = f.server.requests().constFirst();
        QCOMPARE(service.header("accept"), QByteArray("image/*"));
        // Cached now: answered without the network.
        f.server.clearRequests();
        QVERIFY(!f.service->cachedOrRawFavicon(std::nullopt, std::nullopt, u"example.com"_qs, std::nullopt).isNull());
        QVERIFY(!f.fetch(u"example.com"_qs).isNull());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void serviceAnsweringFirstWins()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest& request) {
            return request.path.startsWith(u"/s2/"_qs) ? image(Qt::green) : image(Qt::red, 1500);
        });
        QCOMPARE(f.fetch(u"example.org"_qs).pixelColor(0, 0), QColor(Qt::green));
    }

    void failuresAreReportedOnceAndRemembered()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest&) { return status(500); });
        QVERIFY(f.fetch(u"broken.example"_qs).isNull());
        QCOMPARE(f.failures.load(), 1);
        QCOMPARE(f.requestsTo(u"/s2/"_qs), 1);
        QCOMPARE(f.requestsTo(u"/site/"_qs), 1);

        // Within the memory of the failure: no request, no second report.
        f.server.clearRequests();
        f.now = f.now.addSecs(60);
        QVERIFY(f.fetch(u"broken.example"_qs).isNull());
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(f.failures.load(), 1);

        // Once it has passed, the host is asked for again.
        f.now = f.now.addSecs(3600);
        QVERIFY(f.fetch(u"broken.example"_qs).isNull());
        QCOMPARE(f.requestsTo(u"/s2/"_qs), 1);
        QCOMPARE(f.failures.load(), 2);
    }

    void concurrentCallersShareOneFetch()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest& request) {
            return request.path.startsWith(u"/s2/"_qs) ? image(Qt::green, 400) : status(404);
        });
        QFuture<QImage> a = f.service->fetchFavicon(std::nullopt, std::nullopt, u"shared.example"_qs, std::nullopt);
        QFuture<QImage> b = f.service->fetchFavicon(std::nullopt, std::nullopt, u"SHARED.example"_qs.toLower(), std::nullopt);
        a.waitForFinished();
        b.waitForFinished();
        QVERIFY(!a.result().isNull());
        QVERIFY(!b.result().isNull());
        QCOMPARE(f.requestsTo(u"/s2/"_qs), 1);
    }

    void unsafeHostsAreNeverRequested_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("resolvesTo");
        QTest::newRow("private address literal") << u"10.0.0.1"_qs << u"93.184.216.34"_qs;
        QTest::newRow("localhost") << u"localhost"_qs << u"93.184.216.34"_qs;
        QTest::newRow("local network name") << u"printer.local"_qs << u"93.184.216.34"_qs;
        QTest::newRow("internal name") << u"wiki.corp.internal"_qs << u"93.184.216.34"_qs;
        QTest::newRow("name with a space") << u"my host.com"_qs << u"93.184.216.34"_qs;
        QTest::newRow("resolves to loopback") << u"sneaky.example"_qs << u"127.0.0.1"_qs;
        QTest::newRow("resolves to a private network") << u"intranet.example"_qs << u"192.168.1.20"_qs;
        QTest::newRow("resolves to link-local") << u"meta.example"_qs << u"169.254.169.254"_qs;
        QTest::newRow("resolves to IPv6 unique local") << u"v6.example"_qs << u"fd00::1"_qs;
        QTest::newRow("resolves to nothing") << u"nowhere.example"_qs << QString();
    }

    void unsafeHostsAreNeverRequested()
    {
        QFETCH(QString, host);
        QFETCH(QString, resolvesTo);
        Fixture f;
        f.addresses = resolvesTo.isEmpty() ? QList<QHostAddress>() : QList<QHostAddress>{QHostAddress(resolvesTo)};
        f.server.setHandler([](const LoopbackRequest&) { return image(Qt::red); });
        QVERIFY(f.fetch(host).isNull());
        QCOMPARE(f.server.requests().size(), 0);
    }

    void namesWithSpacesNeverBecomeHosts()
    {
        QCOMPARE(FaviconService::normalizedHost(u"my host.com"_qs), std::nullopt);
        QCOMPARE(FaviconService::normalizedHost(u"Google Chrome"_qs), std::nullopt);
    }

    void redirectsToAnotherHostAreNotFollowed()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest&) {
            LoopbackResponse response = status(302);
            response.headers = {{"Location", "http://127.0.0.2:9/elsewhere.png"}};
            return response;
        });
        QVERIFY(f.fetch(u"redirect.example"_qs).isNull());
        QCOMPARE(f.server.requests().size(), 2);
    }

    void oversizedAndUndecodableBodiesGiveNothing()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest& request) {
            LoopbackResponse response;
            response.body = request.path.startsWith(u"/s2/"_qs) ? QByteArray(2 * 1024 * 1024, 'x') : QByteArray("not an image");
            return response;
        });
        QVERIFY(f.fetch(u"big.example"_qs).isNull());
        QCOMPARE(f.failures.load(), 1);
    }

    void namesPickBuiltInAssets_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("asset");
        QTest::newRow("chrome") << u"Google Chrome"_qs << u"ChromeFavicon"_qs;
        QTest::newRow("apple music through the pair table") << u"Apple Music"_qs << u"MusicFavicon"_qs;
        QTest::newRow("music alone") << u"Music"_qs << QString();
        QTest::newRow("imessage") << u"iMessage"_qs << u"iMessageFavicon"_qs;
        QTest::newRow("messages") << u"Messages"_qs << u"MessagesFavicon"_qs;
        QTest::newRow("imessages takes the earlier row") << u"iMessages"_qs << u"iMessageFavicon"_qs;
        QTest::newRow("earlier row wins") << u"safari on github"_qs << u"GithubIcon"_qs;
        QTest::newRow("no word boundaries") << u"Discordia"_qs << u"DiscordGlyph"_qs;
        QTest::newRow("xcode") << u"Xcode"_qs << u"XCodeFavicon"_qs;
    }

    void namesPickBuiltInAssets()
    {
        QFETCH(QString, raw);
        QFETCH(QString, asset);
        QCOMPARE(FaviconService::assetName(raw).value_or(QString()), asset);
    }

    // A name stands for a built-in image only when that image ships; until
    // then the weekly treemap and Sankey look such a name up as any other
    // (its favicon fields, else no icon) instead of handing the bare name on.
    void onlyAShippedImageStandsInForAName()
    {
        const QString chrome = QStringLiteral("Google Chrome");
        QCOMPARE(FaviconService::assetName(chrome), std::optional<QString>(QStringLiteral("ChromeFavicon")));
        QVERIFY(!FaviconService::hasRawFaviconOverride(chrome));
        WeeklyTreemapApp tile;
        tile.id = QStringLiteral("chrome");
        tile.name = chrome;
        tile.duration = 600;
        WeeklySankeySnapshotApp node{QStringLiteral("chrome"), chrome, 10, QStringLiteral("888888"), {}, {}, {}, {}};
        QVERIFY(!WeeklyTreemapRules::hasFaviconSource(tile));
        QCOMPARE(WeeklyTreemapRules::fallbackFaviconRaw(tile), std::nullopt);
        QVERIFY(!node.hasFaviconSource());
        QCOMPARE(node.fallbackFaviconRaw(), std::nullopt);
        // With a host the site's icon is looked up, still without the bare name.
        tile.faviconPrimaryHost = node.faviconPrimaryHost = QStringLiteral("www.google.com");
        QVERIFY(WeeklyTreemapRules::hasFaviconSource(tile));
        QVERIFY(node.hasFaviconSource());
        QCOMPARE(WeeklyTreemapRules::fallbackFaviconRaw(tile), std::nullopt);
        tile.faviconPrimaryHost = node.faviconPrimaryHost = std::nullopt;

        // Once ChromeFavicon ships, the name is its own source.
        QTemporaryDir dir;
        {
            QFile file(dir.filePath(QStringLiteral("ChromeFavicon.png")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png(Qt::red));
            QFile qrc(dir.filePath(QStringLiteral("icons.qrc")));
            QVERIFY(qrc.open(QIODevice::WriteOnly));
            qrc.write("<RCC><qresource prefix=\"/ombrix/assets/favicons\"><file>ChromeFavicon.png</file></qresource></RCC>");
        }
        QProcess rcc;
        rcc.setWorkingDirectory(dir.path());
        rcc.start(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc"),
                  {QStringLiteral("-binary"), QStringLiteral("icons.qrc"), QStringLiteral("-o"), QStringLiteral("icons.rcc")});
        QVERIFY(rcc.waitForFinished(30000));
        QCOMPARE(rcc.exitCode(), 0);
        QVERIFY(QResource::registerResource(dir.filePath(QStringLiteral("icons.rcc"))));
        auto unregister = qScopeGuard([&] { QResource::unregisterResource(dir.filePath(QStringLiteral("icons.rcc"))); });
        QVERIFY(!faviconDefaults::assetImage(QStringLiteral("ChromeFavicon")).isNull());
        QVERIFY(FaviconService::hasRawFaviconOverride(chrome));
        QVERIFY(!FaviconService::hasRawFaviconOverride(QStringLiteral("Xcode")));
        QVERIFY(WeeklyTreemapRules::hasFaviconSource(tile));
        QCOMPARE(WeeklyTreemapRules::fallbackFaviconRaw(tile), std::optional<QString>(chrome));
        QVERIFY(node.hasFaviconSource());
        QCOMPARE(node.fallbackFaviconRaw(), std::optional<QString>(chrome));
    }

    void rawNamesComeBeforeHosts()
    {
        Fixture f;
        // Named in the table but not shipped: no image, and no fetch without a host.
        QVERIFY(f.service->resolveRawFavicon(u"Xcode"_qs).isNull());
        const QImage chrome = f.service->cachedOrRawFavicon(u"Google Chrome"_qs, std::nullopt, std::nullopt, std::nullopt);
        QCOMPARE(chrome.text(u"asset"_qs), u"ChromeFavicon"_qs);
        QFuture<QImage> fetched = f.service->fetchFavicon(std::nullopt, u"Safari"_qs, std::nullopt, std::nullopt);
        fetched.waitForFinished();
        QCOMPARE(fetched.result().text(u"asset"_qs), u"SafariFavicon"_qs);
        QCOMPARE(f.server.requests().size(), 0);
    }

    void hostsOfTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::newRow("url with scheme") << u"  HTTPS://Docs.Example.com/page "_qs << u"docs.example.com"_qs;
        QTest::newRow("slash without scheme") << u"github.com/ombrix"_qs << u"github.com"_qs;
        QTest::newRow("dotted name") << u" Www.Example.org "_qs << u"www.example.org"_qs;
        QTest::newRow("application name") << u"Terminal"_qs << QString();
        QTest::newRow("project name") << u"payroll-rewrite"_qs << QString();
        QTest::newRow("url of a private address") << u"http://10.0.0.1/admin"_qs << QString();
        QTest::newRow("url of localhost") << u"http://localhost:8080/"_qs << QString();
        QTest::newRow("local name with a slash") << u"nas.local/share"_qs << QString();
        QTest::newRow("blank") << u"   "_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void hostsOfTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QCOMPARE(FaviconService::normalizedHost(text).value_or(QString()), host);
    }

    void applicationNamesAreNeverLookedUpOnline()
    {
        Fixture f;
        QStringList asked;
        QImage terminal(8, 8, QImage::Format_ARGB32);
        terminal.fill(Qt::darkGreen);
        FaviconService::Config config;
        config.siteIconUrl = [&f](const QString& host) { return QUrl(f.server.baseUrl() + u"/site/"_qs + host); };
        config.serviceIconUrl = [&f](const QString& host) { return QUrl(f.server.baseUrl() + u"/s2/"_qs + host); };
        config.resolve = [&f](const QString&) { return f.addresses; };
        config.assetImage = [](const QString&) { return QImage(); }; // no built-in icons ship
        config.reportFailure = [] {};
        config.applicationIcon = [&](const QString& name) {
            asked.append(name);
            return name == u"terminal"_qs ? terminal : QImage();
        };
        FaviconService service(config);
        f.server.setHandler([](const LoopbackRequest&) { return image(Qt::red); });

        // As a card hands them over: raw names and the hosts made of them.
        const auto fetch = [&service](const QString& primary, const QString& secondary) {
            QFuture<QImage> future = service.fetchFavicon(primary, secondary, FaviconService::normalizedHost(primary),
                                                          FaviconService::normalizedHost(secondary));
            future.waitForFinished();
            return future.result();
        };
        QCOMPARE(fetch(u"Terminal"_qs, u"Payroll Rewrite"_qs).pixelColor(0, 0), QColor(Qt::darkGreen));
        QVERIFY(fetch(u"Payroll Rewrite"_qs, u"Figma"_qs).isNull());
        QCOMPARE(f.server.requests().size(), 0);
        QCOMPARE(asked, (QStringList{u"terminal"_qs, u"payroll rewrite"_qs, u"figma"_qs}));
        // Found once, it shows on the first frame from then on.
        QCOMPARE(service.cachedOrRawFavicon(u" TERMINAL "_qs, std::nullopt, std::nullopt, std::nullopt).pixelColor(0, 0),
                 QColor(Qt::darkGreen));

        // A site's host still is asked for, once no installed application has the name.
        QVERIFY(!fetch(u"docs.example.com"_qs, QString()).isNull());
        QCOMPARE(f.requestsTo(u"/s2/docs.example.com"_qs), 1);
    }

    void installedApplicationsLendTheirDesktopIcon()
    {
        TestEnvironment env;
        TestEnvironment::writeFile(env.dataHome() + u"/applications/org.example.Zephyrterm.desktop"_qs,
                                   "[Desktop Entry]\nType=Application\nName=Zephyr Term\nIcon=org.example.Zephyrterm\n");
        QImage icon(48, 48, QImage::Format_ARGB32);
        icon.fill(Qt::magenta);
        QDir().mkpath(env.dataHome() + u"/icons/hicolor/48x48/apps"_qs);
        QVERIFY(icon.save(env.dataHome() + u"/icons/hicolor/48x48/apps/org.example.Zephyrterm.png"_qs));

        QCOMPARE(faviconDefaults::applicationIcon(u"zephyr term"_qs).pixelColor(4, 4), QColor(Qt::magenta));
        QVERIFY(faviconDefaults::applicationIcon(u"zephyr terminal"_qs).isNull());
    }

    void aliasesIgnoreLetterCase()
    {
        QCOMPARE(FaviconService::resolvedHostAlias(u"Codex.OpenAI.com"_qs), u"chatgpt.com"_qs);
        QCOMPARE(FaviconService::resolvedHostAlias(u"Example.COM"_qs), u"Example.COM"_qs);
    }

    void darkGlyphsOnTransparencyAreTinted()
    {
        const QColor panel(0x27, 0x2A, 0x3C);
        QImage opaqueBlack(24, 24, QImage::Format_ARGB32);
        opaqueBlack.fill(Qt::black);
        QVERIFY(!FaviconContrast::shouldTint(opaqueBlack, panel, panel));

        const auto glyph = [](const QColor& colour) {
            QImage image(24, 24, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.fillRect(QRect(6, 6, 12, 12), colour);
            return image;
        };
        QVERIFY(FaviconContrast::shouldTint(glyph(Qt::black), panel, panel));
        QVERIFY(FaviconContrast::shouldTint(glyph(QColor::fromRgbF(0.2f, 0.2f, 0.22f)), panel, panel));
        QVERIFY(!FaviconContrast::shouldTint(glyph(QColor::fromRgbF(0.05f, 0.05f, 0.2f)), panel, panel));
        QVERIFY(!FaviconContrast::shouldTint(glyph(QColor(0xFF, 0x6B, 0x6B)), panel, panel));
        QVERIFY(FaviconContrast::isAlwaysSilhouette(u"GithubIcon"_qs));
    }
};

QTEST_GUILESS_MAIN(FaviconServiceTest)
#include "tst_favicon_service.moc"
