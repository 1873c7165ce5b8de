#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "System/UpdaterManager.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/RecordingAnalyticsClient.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>

namespace {

// A signing key made for the test run.
struct SigningKey {
    EVP_PKEY* key = nullptr;
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(key); }
    QByteArray publicKey() const
    {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    QByteArray sign(const QByteArray& data) const
    {
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }
};

QByteArray appcast(const QString& version, const QString& build, const QString& url, const QByteArray& signature,
                   const QString& channel = {})
{
    const QString channelElement = channel.isEmpty() ? QString() : QStringLiteral("<ombrix:channel>%1</ombrix:channel>").arg(channel);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<rss version=\"2.0\" xmlns:ombrix=\"https://ombrix.invalid/xml-namespaces/update\">"
               "<channel><title>Ombrix</title>"
               "<item><title>Ombrix 0.0.1</title>"
               "<enclosure url=\"%3/Ombrix-0.0.1.AppImage\" ombrix:version=\"0\" ombrix:shortVersionString=\"0.0.1\""
               " ombrix:edSignature=\"%4\" length=\"5\" type=\"application/octet-stream\"/></item>"
               "<item><title>Ombrix %1</title>%5"
               "<enclosure url=\"%3\" ombrix:version=\"%2\" ombrix:shortVersionString=\"%1\""
               " ombrix:edSignature=\"%4\" length=\"12\" type=\"application/octet-stream\"/></item>"
               "</channel></rss>")
        .arg(version, build, url, QString::fromLatin1(signature.toBase64()), channelElement)
        .toUtf8();
}

const QByteArray kPayload = "new program!";

} // namespace

class UpdaterTests : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("settings.json")));
        m_settings = std::make_unique<SettingsStore>(m_dir.filePath(QStringLiteral("settings.json")));
        m_analytics = std::make_unique<AnalyticsService>(*m_settings);
        m_client = std::make_shared<RecordingAnalyticsClient>();
        m_client->setDistinctId(QStringLiteral("anon-7"));
        m_analytics->setClient(m_client);
        m_downloads = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<LoopbackHttpServer>();
    }

    void aNewerSignedVersionIsDownloadedVerifiedAndOffered()
    {
        const QString file = m_server->baseUrl() + QStringLiteral("/downloads/Ombrix-0.2.0.AppImage");
        const QByteArray feed = appcast(QStringLiteral("0.2.0"), QStringLiteral("7"), file, m_key.sign(kPayload), QStringLiteral("beta"));
        serve(feed, kPayload);

        UpdaterManager updater(configuration(m_server->baseUrl() + QStringLiteral("/appcast.xml")));
        QSignalSpy finished(&updater, &UpdaterManager::checkFinished);
        updater.checkForUpdates(true);
        QVERIFY(updater.isChecking());
        QCOMPARE(updater.statusText(), QStringLiteral("Checking…"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("Update available: v0.2.0"), true}));
        QVERIFY(!updater.isChecking());
        QVERIFY(updater.updateAvailable());
        QCOMPARE(updater.latestVersionString(), QStringLiteral("0.2.0"));
        QCOMPARE(updater.downloadedFile(), QDir(m_downloads->path()).filePath(QStringLiteral("Ombrix-0.2.0.AppImage")));
        QFile downloaded(updater.downloadedFile());
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.readAll(), kPayload);

        const LoopbackRequest feedRequest = m_server->requests().first();
        QCOMPARE(feedRequest.path, QStringLiteral("/appcast.xml"));
        QCOMPARE(feedRequest.query.queryItemValue(QStringLiteral("analytics_opt_in")), QStringLiteral("1"));
        QCOMPARE(feedRequest.query.queryItemValue(QStringLiteral("phid")), QStringLiteral("anon-7"));
        QCOMPARE(feedRequest.query.queryItemValue(QStringLiteral("v")), QStringLiteral("0.1.0"));
        QCOMPARE(feedRequest.query.queryItemValue(QStringLiteral("b")), QStringLiteral("1"));
        QCOMPARE(feedRequest.query.queryItems().size(), 4);

        QCOMPARE(m_client->eventNames(), (QStringList{"update_check_triggered", "update_found", "update_cycle_finished"}));
        QCOMPARE(m_client->events().at(0).properties, (QVariantMap{{QStringLiteral("mode"), QStringLiteral("manual")}}));
        QCOMPARE(m_client->events().at(1).properties, (QVariantMap{{QStringLiteral("version"), QStringLiteral("0.2.0")},
                                                                   {QStringLiteral("build"), QStringLiteral("7")},
                                                                   {QStringLiteral("channel"), QStringLiteral("beta")}}));
        QCOMPARE(m_client->events().at(2).properties, (QVariantMap{{QStringLiteral("error_present"), false}}));
    }

    void unsafeOrOlderUpdatesAreRefusedWithAClearStatus_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("goodSignature");
        QTest::addColumn<QString>("feed"); // empty: the loopback feed
        QTest::addColumn<QString>("download"); // empty: a file on the loopback server
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("isError");

        QTest::newRow("bad signature") << "0.2.0" << false << QString() << QString()
                                       << "Update refused: the download's signature is not valid." << true;
        QTest::newRow("downgrade") << "0.0.9" << true << QString() << QString()
                                   << "Update refused: the feed offers v0.0.9, older than this version (v0.1.0)." << true;
        QTest::newRow("same version") << "0.1.0" << true << QString() << QString() << "Latest version" << false;
        QTest::newRow("http feed on another host") << "0.2.0" << true << "http://updates.example/appcast.xml" << QString()
                                                   << "Update check failed: the update feed must be an https address." << true;
        // A signed file still never comes over plain http from off this machine.
        QTest::newRow("http download from another host")
            << "0.2.0" << true << QString() << "http://updates.example/Ombrix.AppImage"
            << "Update check failed: the download must be an https address." << true;
        // A cycle that ends in neither an update nor its absence still ends the check, with its reason.
        QTest::newRow("feed unreachable") << "0.2.0" << true << "http://127.0.0.1:1/appcast.xml" << QString()
                                          << "Update check failed: the update feed could not be reached." << true;
    }
    void unsafeOrOlderUpdatesAreRefusedWithAClearStatus()
    {
        QFETCH(QString, version);
        QFETCH(bool, goodSignature);
        QFETCH(QString, feed);
        QFETCH(QString, download);
        QFETCH(QString, status);
        QFETCH(bool, isError);

        const QString file = download.isEmpty() ? m_server->baseUrl() + QStringLiteral("/downloads/Ombrix.AppImage") : download;
        // The same version and build as the running one.
        const QString build = version == QLatin1String("0.1.0") ? QStringLiteral("1") : QStringLiteral("9");
        serve(appcast(version, build, file, m_key.sign(goodSignature ? kPayload : QByteArray("other bytes"))),
              kPayload);
        UpdaterManager updater(configuration(feed.isEmpty() ? m_server->baseUrl() + QStringLiteral("/appcast.xml") : feed));
        QSignalSpy finished(&updater, &UpdaterManager::checkFinished);
        updater.checkForUpdates(true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QCOMPARE(updater.statusText(), status);
        QCOMPARE(finished.first().at(1).toString(), status);
        QVERIFY(!updater.isChecking());
        QVERIFY(!updater.updateAvailable());
        QVERIFY(QDir(m_downloads->path()).isEmpty());
        QCOMPARE(m_client->named(QStringLiteral("update_error")).size(), isError ? 1 : 0);
        QCOMPARE(m_client->named(QStringLiteral("update_not_found")).size(), isError ? 0 : 1);
        if (!feed.isEmpty())
            QVERIFY(m_server->requests().isEmpty());
        if (!download.isEmpty())
            QCOMPARE(m_server->requests().size(), 1); // the feed only
    }

    // The name of the saved file comes from the feed, which is not signed: it
    // keeps only plain characters and the file lands in the download folder.
    void theDownloadStaysInsideTheDownloadFolder_data()
    {
        QTest::addColumn<QString>("path"); // of the download on the loopback server
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("name");
        QTest::newRow("version climbs out when the address has no file name")
            << "/downloads/" << "9/../../../../x" << "Ombrix-9_.._.._.._.._x";
        QTest::newRow("version with a slash and spaces") << "/" << "9 beta/2" << "Ombrix-9_beta_2";
        QTest::newRow("file name of dots only") << "/downloads/.." << "9.1" << "Ombrix-9.1";
        QTest::newRow("encoded slashes in the file name") << "/downloads/..%2F..%2Fx.AppImage" << "9.2" << "x.AppImage";
    }
    void theDownloadStaysInsideTheDownloadFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(QString, name);

        // Deep enough that a climb out of the download folder stays in the temp folder.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("a/b/c/d/Ombrix Updates"));
        // A folder of the name a climbing version starts with lets a path climb through it.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Ombrix-9")));
        serve(appcast(version, QStringLiteral("9"), m_server->baseUrl() + path, m_key.sign(kPayload)), kPayload);
        UpdaterManager::Configuration c = configuration(m_server->baseUrl() + QStringLiteral("/appcast.xml"));
        c.downloadFolder = folder;
        UpdaterManager updater(c);
        QSignalSpy finished(&updater, &UpdaterManager::checkFinished);
        updater.checkForUpdates(true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QVERIFY2(updater.updateAvailable(), qPrintable(updater.statusText()));
        QCOMPARE(updater.downloadedFile(), QDir(folder).filePath(name));
        QStringList written;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            written.append(QDir(root.path()).relativeFilePath(it.next()));
        QCOMPARE(written, QStringList{QStringLiteral("a/b/c/d/Ombrix Updates/") + name});
        QFile saved(updater.downloadedFile());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), kPayload);
    }

    void withoutAFeedTheBuildSaysSoAndNeverLatestVersion()
    {
        UpdaterManager updater(configuration(QString()));
        QSignalSpy finished(&updater, &UpdaterManager::checkFinished);
        updater.checkForUpdates(true);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("This build has no update feed."), false}));
        QVERIFY(!updater.isChecking());
        QVERIFY(!updater.hasFeed());
        QCOMPARE(m_client->named(QStringLiteral("update_not_found")).size(), 0);
    }

    void feedParametersFollowTheOptIn()
    {
        UpdaterManager updater(configuration(QStringLiteral("https://updates.example/appcast.xml")));
        QCOMPARE(updater.feedParameters().size(), 4);
        QCOMPARE(updater.feedParameters().at(1).value(QStringLiteral("displayValue")), QStringLiteral("Present"));

        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        const auto items = updater.feedParameters();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items.at(0), (QMap<QString, QString>{{"key", "analytics_opt_in"}, {"value", "0"},
                                                     {"displayKey", "Analytics opt-in"}, {"displayValue", "Disabled"}}));
        QCOMPARE(items.at(1).value(QStringLiteral("key")), QStringLiteral("v"));
        QCOMPARE(items.at(2).value(QStringLiteral("key")), QStringLiteral("b"));

        UpdaterManager::Configuration noVersion = configuration(QStringLiteral("https://updates.example/appcast.xml"));
        noVersion.version.clear();
        UpdaterManager unversioned(noVersion);
        for (const auto& item : unversioned.feedParameters()) {
            QVERIFY(item.value(QStringLiteral("key")) != QLatin1String("v"));
            QVERIFY(!item.value(QStringLiteral("value")).isEmpty());
        }
    }

    void versionsCompareByNumberedParts_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("tens after nines") << "1.10" << "1.9" << 1;
        QTest::newRow("missing parts are zero") << "1.2" << "1.2.0" << 0;
        QTest::newRow("older") << "0.0.9" << "0.1.0" << -1;
    }
    void versionsCompareByNumberedParts()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(UpdateFeed::compareVersions(a, b), order);
    }

    void itemsWithoutChannelOrSignatureAreReadAsTheFeedSays()
    {
        const auto items = UpdateFeed::parseAppcast(appcast(QStringLiteral("0.2.0"), QStringLiteral("7"),
                                                            QStringLiteral("https://x/y"), QByteArray(64, 'a')));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1).channel, QStringLiteral("default"));
        QCOMPARE(UpdateFeed::newest(items)->displayVersion, QStringLiteral("0.2.0"));
        QVERIFY(UpdateFeed::parseAppcast(appcast(QStringLiteral("0.2.0"), QStringLiteral("7"), QStringLiteral("https://x/y"),
                                                 QByteArray()))
                    .isEmpty());
    }

private:
    UpdaterManager::Configuration configuration(const QString& feed)
    {
        UpdaterManager::Configuration c;
        c.feedUrl = feed;
        c.publicKeyBase64 = QString::fromLatin1(m_key.publicKey().toBase64());
        c.version = QStringLiteral("0.1.0");
        c.buildNumber = QStringLiteral("1");
        c.downloadFolder = m_downloads->path();
        c.analytics = m_analytics.get();
        return c;
    }

    void serve(const QByteArray& feed, const QByteArray& payload)
    {
        m_server->setHandler([feed, payload](const LoopbackRequest& request) {
            if (request.path == QLatin1String("/appcast.xml"))
                return LoopbackResponse{200, {{"Content-Type", "application/rss+xml"}}, feed};
            LoopbackResponse file;
            file.body = payload;
            return file;
        });
    }

    SigningKey m_key;
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<RecordingAnalyticsClient> m_client;
    std::unique_ptr<QTemporaryDir> m_downloads;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(UpdaterTests)
#include "tst_updater.moc"
