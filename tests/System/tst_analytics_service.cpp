#include "System/AppNotifications.h"
#include "Platform/Clock.h"
#include "Platform/SecretStore.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "helpers/RecordingAnalyticsClient.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/RecordingCrashReporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

const QString kSet = QStringLiteral("$set");
const QString kSetOnce = QStringLiteral("$set_once");

QVariantMap personSet(bool optedIn)
{
    return {{kSet, QVariantMap{{QStringLiteral("analytics_opt_in"), optedIn}}}};
}

QStringList g_logLines;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logLines.append(message);
}

} // namespace

class AnalyticsServiceTests : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(settingsPath());
        m_settings = std::make_unique<SettingsStore>(settingsPath());
        m_service = std::make_unique<AnalyticsService>(*m_settings, &m_clock);
        m_client = std::make_shared<RecordingAnalyticsClient>();
        m_client->setDistinctId(QStringLiteral("  anon-42 \n"));
        m_service->setClient(m_client);
    }

    void optingOutSendsTwoEventsFlushesThenOptsOutAndOnlyOnce()
    {
        CrashReporterScope reporter;
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);
        QVERIFY(m_service->isOptedIn()); // absent means opted in

        m_service->setOptIn(false);
        QCOMPARE(m_client->calls(), (QStringList{"capture:person_props_updated", "capture:analytics_opt_in_changed",
                                                 "flush", "optOut"}));
        QCOMPARE(m_client->events().at(0).properties, personSet(false));
        QCOMPARE(m_client->events().at(1).properties, (QVariantMap{{QStringLiteral("enabled"), false}}));
        QVERIFY(!CrashReporterHelper::isEnabled());
        QCOMPARE(reporter->closes(), 1);
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(1).toMap(), (QVariantMap{{QStringLiteral("enabled"), false}}));

        m_client->clear();
        m_service->setOptIn(false);
        QCOMPARE(m_client->calls(), QStringList{"optOut"});

        // Nothing else reaches the client while opted out.
        m_client->clear();
        m_service->capture(QStringLiteral("e"), {{QStringLiteral("n"), 1}});
        m_service->screen(QStringLiteral("timeline"));
        m_service->setPersonProperties({{QStringLiteral("recording_enabled"), true}});
        m_service->registerSuperProperties({{QStringLiteral("a"), 1}});
        m_service->alias(QStringLiteral("account-1"));
        m_service->flush();
        QCOMPARE(m_client->calls(), QStringList());
        QCOMPARE(m_service->currentDistinctId(), std::nullopt);
        QCOMPARE(m_service->distinctIdForUpdateFeed(), std::nullopt);
    }

    void optingInSendsTheChangeOnlyWhenItChanges()
    {
        CrashReporterScope reporter;
        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        CrashReporterHelper::setEnabled(false);
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);

        m_service->setOptIn(true);
        QCOMPARE(m_client->calls(), (QStringList{"optIn", "capture:person_props_updated", "capture:analytics_opt_in_changed"}));
        QCOMPARE(m_client->events().at(0).properties, personSet(true));
        QCOMPARE(m_client->events().at(1).properties, (QVariantMap{{QStringLiteral("enabled"), true}}));
        QVERIFY(CrashReporterHelper::isEnabled());
        QCOMPARE(reporter->starts(), 2);

        m_client->clear();
        m_service->setOptIn(true);
        QCOMPARE(m_client->calls(), QStringList{"optIn"});
        QCOMPARE(reporter->starts(), 2); // already running
        const auto optInPosts = [&posted] {
            int count = 0;
            for (const auto& post : posted)
                count += post.at(1).toMap() == QVariantMap{{QStringLiteral("enabled"), true}} ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(optInPosts(), 2);
    }

    void startIdentifiesRegistersAndSendsTheInstallTimeOnce()
    {
        m_clock.set(1'700'000'000.25);
        m_service->setBuildInfo(QStringLiteral("1.2.3"), QStringLiteral("45"));
        m_service->start(QStringLiteral("phc_projectkey"), QStringLiteral("https://analytics.example"));

        const auto configuration = m_client->configuration();
        QVERIFY(configuration);
        QCOMPARE(configuration->apiKey, QStringLiteral("phc_projectkey"));
        QVERIFY(!configuration->optOut);
        QVERIFY(!configuration->captureApplicationLifecycleEvents);
        QVERIFY(configuration->preloadFeatureFlags && configuration->remoteConfiguration);
        QCOMPARE(m_client->calls(), (QStringList{"setup", "identify:anon-42", "super", "capture:person_props_updated"}));

        QVariantMap expected = personSet(true);
        expected.insert(kSetOnce, QVariantMap{{QStringLiteral("install_ts"), QStringLiteral("2023-11-14T22:13:20.250Z")}});
        QCOMPARE(m_client->events().at(0).properties, expected);
        QCOMPARE(m_settings->boolValue(QStringLiteral("installTsSent")), std::optional<bool>(true));

        const QVariantMap super = m_client->superProperties();
        QCOMPARE(super.value(QStringLiteral("app_version")), QVariant(QStringLiteral("1.2.3")));
        QCOMPARE(super.value(QStringLiteral("build_number")), QVariant(QStringLiteral("45")));
        QCOMPARE(super.value(QStringLiteral("interface_language")), QVariant(QStringLiteral("en")));
        for (const char* key : {"os_version", "locale", "preferred_language", "time_zone"})
            QVERIFY2(!super.value(QLatin1String(key)).toString().isEmpty(), key);
        QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
        if (product.open(QIODevice::ReadOnly) && !product.readAll().trimmed().isEmpty())
            QVERIFY(super.contains(QStringLiteral("device_model")));
        QVERIFY(super.value(QStringLiteral("device_model")) != QVariant(QSysInfo::machineHostName()));

        // The next launch: no install time again.
        m_client->clear();
        AnalyticsService nextLaunch(*m_settings, &m_clock);
        nextLaunch.setClient(m_client);
        nextLaunch.start(QStringLiteral("phc_projectkey"), QStringLiteral("https://analytics.example"));
        QCOMPARE(m_client->named(QStringLiteral("person_props_updated")).value(0).properties, personSet(true));
    }

    void theProjectKeyIsNeverLoggedNorSent()
    {
        const QString key = QStringLiteral("phc_secretProjectKey123");
        g_logLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectLog);
        m_service->start(key, QStringLiteral("https://analytics.example.test"));
        HttpBatchAnalyticsClient unusable(m_dir.path());
        unusable.setup({key, QStringLiteral("http://analytics.example.test"), false, false, false, false});
        m_service->capture(QStringLiteral("app_opened"), {{QStringLiteral("cold_start"), true}});
        qInstallMessageHandler(previous);

        QVERIFY(!g_logLines.isEmpty());
        QVERIFY(!g_logLines.join(u'\n').contains(key));
        for (const auto& event : m_client->events())
            QVERIFY(!QJsonDocument::fromVariant(event.properties).toJson().contains(key.toLatin1()));
        QVERIFY(!QJsonDocument::fromVariant(m_client->superProperties()).toJson().contains(key.toLatin1()));
    }

    void startWhileOptedOutOnlySetsTheClientUpOptedOut()
    {
        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        m_service->start(QStringLiteral("key"), QStringLiteral("host"));
        QCOMPARE(m_client->calls(), QStringList{"setup"});
        QVERIFY(m_client->configuration()->optOut);
        QVERIFY(!m_client->configuration()->preloadFeatureFlags);
        QVERIFY(!m_settings->boolValue(QStringLiteral("installTsSent")).has_value());
    }

    void sanitizeDropsSecretKeysAndTurnsOtherValuesIntoText()
    {
        const QDateTime when(QDate(2025, 3, 1), QTime(9, 30, 12), Qt::UTC);
        const QVariantMap input{
            {QStringLiteral("token"), QStringLiteral("x")},
            {QStringLiteral("Token"), QStringLiteral("x")},           // the exact-name rule let this through
            {QStringLiteral("apiKey"), QStringLiteral("x")},
            {QStringLiteral("session_token"), QStringLiteral("x")},
            {QStringLiteral("Auth"), QStringLiteral("x")},
            {QStringLiteral("cookie"), QStringLiteral("x")},
            {QStringLiteral("db_password"), QStringLiteral("x")},
            {QStringLiteral("client-secret"), QStringLiteral("x")},
            {QStringLiteral("url"), QStringLiteral("https://x")},
            {QStringLiteral("window_title"), QStringLiteral("x")},
            {QStringLiteral("has_api_key"), true},                    // a flag says only whether
            {QStringLiteral("session_hours"), 1.5},                   // a figure says only how much
            {QStringLiteral("usage_input_tokens"), 120},
            {QStringLiteral("author_name"), QStringLiteral("kept")},  // "author" is not "auth"
            {QStringLiteral("count"), 3},
            {QStringLiteral("batch_id"), qint64(9'007'199'254'740'993)},
            {QStringLiteral("backup_model"), QVariant()},             // null stays
            {QStringLiteral("when"), when},
            {QStringLiteral("nested"), QVariantMap{{QStringLiteral("a"), 1}}},
            {QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
            {QStringLiteral("ratio"), QVariant::fromValue(0.5f)},
        };
        const QVariantMap expected{
            {QStringLiteral("has_api_key"), true},
            {QStringLiteral("session_hours"), 1.5},
            {QStringLiteral("usage_input_tokens"), 120},
            {QStringLiteral("author_name"), QStringLiteral("kept")},
            {QStringLiteral("count"), 3},
            {QStringLiteral("batch_id"), qint64(9'007'199'254'740'993)},
            {QStringLiteral("backup_model"), QVariant()},
            {QStringLiteral("when"), QStringLiteral("2025-03-01T09:30:12.000Z")},
            {QStringLiteral("nested"), QStringLiteral("{\"a\":1}")},
            {QStringLiteral("list"), QStringLiteral("[\"a\",\"b\"]")},
            {QStringLiteral("ratio"), QStringLiteral("0.5")},
        };
        QCOMPARE(AnalyticsService::sanitize(input), expected);

        m_service->capture(QStringLiteral("e"), input);
        QCOMPARE(m_client->events().value(0).properties, expected);
    }

    void screenViewsCarryTheScreenUnderTheCallersProperties()
    {
        m_service->screen(QStringLiteral("timeline"), {{QStringLiteral("source"), QStringLiteral("menu")}});
        m_service->screen(QStringLiteral("timeline"), {{QStringLiteral("screen"), QStringLiteral("override")}});
        const auto views = m_client->named(QStringLiteral("screen_viewed"));
        QCOMPARE(views.at(0).properties, (QVariantMap{{QStringLiteral("screen"), QStringLiteral("timeline")},
                                                      {QStringLiteral("source"), QStringLiteral("menu")}}));
        QCOMPARE(views.at(1).properties.value(QStringLiteral("screen")), QVariant(QStringLiteral("override")));
    }

    void throttleRunsOncePerIntervalPerKey()
    {
        int seeks = 0;
        int spikes = 0;
        const auto seek = [&] { m_service->throttled(QStringLiteral("seek_event"), 0.5, [&] { ++seeks; }); };
        seek();
        m_clock.advance(0.3);
        seek();
        m_service->throttled(QStringLiteral("app_cpu_spike"), 900, [&] { ++spikes; });
        QCOMPARE(seeks, 1);
        QCOMPARE(spikes, 1);
        m_clock.advance(0.3); // 0.6 s after the first
        seek();
        QCOMPARE(seeks, 2);
        m_clock.advance(899);
        m_service->throttled(QStringLiteral("app_cpu_spike"), 900, [&] { ++spikes; });
        QCOMPARE(spikes, 1);
    }

    void buckets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("bucket");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("cpu negative") << "cpu" << -1.0 << "0-5%";
        QTest::newRow("cpu nan") << "cpu" << nan << "0-5%";
        QTest::newRow("cpu 5") << "cpu" << 5.0 << "5-20%";
        QTest::newRow("cpu 99.9") << "cpu" << 99.9 << "50-100%";
        QTest::newRow("cpu 150") << "cpu" << 150.0 << "150-200%";
        QTest::newRow("cpu 200") << "cpu" << 200.0 << ">200%";
        QTest::newRow("pct 1.0") << "pct" << 1.0 << "75-100%";
        QTest::newRow("pct nan") << "pct" << nan << "75-100%";
        QTest::newRow("pct negative") << "pct" << -0.2 << "0-25%";
        QTest::newRow("pct 0.25") << "pct" << 0.25 << "25-50%";
        QTest::newRow("pct 0.5") << "pct" << 0.5 << "50-75%";
        QTest::newRow("pct 0.75") << "pct" << 0.75 << "75-100%";
        QTest::newRow("seconds 14.9") << "seconds" << 14.9 << "0-15s";
        QTest::newRow("seconds 15") << "seconds" << 15.0 << "15-60s";
        QTest::newRow("seconds 60") << "seconds" << 60.0 << "1-5m";
        QTest::newRow("seconds 300") << "seconds" << 300.0 << "5-20m";
        QTest::newRow("seconds 1200") << "seconds" << 1200.0 << ">20m";
        QTest::newRow("seconds nan") << "seconds" << nan << ">20m";
    }
    void buckets()
    {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(QString, bucket);
        const QString got = kind == QLatin1String("cpu") ? AnalyticsService::cpuPercentBucket(value)
            : kind == QLatin1String("pct")               ? AnalyticsService::pctBucket(value)
                                                         : AnalyticsService::secondsBucket(value);
        QCOMPARE(got, bucket);
    }

    void validationFailuresCarryTheRedactedDetail()
    {
        m_service->captureValidationFailure(QStringLiteral("gemini"), QStringLiteral("gemini"),
                                            QStringLiteral("generate_activity_cards"), QStringLiteral("duration"), 2,
                                            QStringLiteral("gemini-2.5-pro"), qint64(77),
                                            QStringLiteral("Card 2 Planning at /home/alice/x is only 4 minutes long"));
        const QVariantMap sent = m_client->named(QStringLiteral("llm_validation_failed")).value(0).properties;
        QCOMPARE(sent, (QVariantMap{{QStringLiteral("provider"), QStringLiteral("gemini")},
                                    {QStringLiteral("provider_id"), QStringLiteral("gemini")},
                                    {QStringLiteral("operation"), QStringLiteral("generate_activity_cards")},
                                    {QStringLiteral("validation_type"), QStringLiteral("duration")},
                                    {QStringLiteral("attempt"), qint64(2)},
                                    {QStringLiteral("model"), QStringLiteral("gemini-2.5-pro")},
                                    {QStringLiteral("batch_id"), qint64(77)},
                                    {QStringLiteral("has_error_detail"), true},
                                    {QStringLiteral("error_detail_length"), qint64(55)},
                                    {QStringLiteral("error_detail"), QStringLiteral("Card 2 is only 4 minutes long")},
                                    {QStringLiteral("error_detail_sanitized"), true}}));
    }

    void backendSecretIsPerInstallationAndNeverTheAnalyticsIdentity()
    {
        InMemorySecretStore secrets;
        m_service->setSecretStore(&secrets);
        const QString token = m_service->backendAuthToken();
        QCOMPARE(token.size(), 64);
        QVERIFY(token != QStringLiteral("anon-42"));
        QCOMPARE(m_service->backendAuthToken(), token);
        QCOMPARE(m_service->currentDistinctId(), std::optional<QString>(QStringLiteral("anon-42")));

        AnalyticsService nextLaunch(*m_settings, &m_clock);
        nextLaunch.setSecretStore(&secrets);
        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        QCOMPARE(nextLaunch.backendAuthToken(), token); // kept, and whatever the opt-in

        m_settings->setBool(QStringLiteral("analyticsOptIn"), true);
        m_service->start(QStringLiteral("key"), QStringLiteral("host"));
        m_service->capture(QStringLiteral("e"), {{QStringLiteral("n"), 1}});
        for (const auto& event : m_client->events())
            QVERIFY(!QJsonDocument::fromVariant(event.properties).toJson().contains(token.toLatin1()));
        QVERIFY(!QJsonDocument::fromVariant(m_client->superProperties()).toJson().contains(token.toLatin1()));

        AnalyticsService withoutStore(*m_settings, &m_clock);
        QCOMPARE(withoutStore.backendAuthToken(), QString());
    }

    void httpClientPostsBatchesToTheConfiguredHostOnly()
    {
        QCOMPARE(HttpBatchAnalyticsClient::batchUrl(QStringLiteral("http://analytics.example")), QUrl());
        QCOMPARE(HttpBatchAnalyticsClient::batchUrl(QStringLiteral("analytics.example")),
                 QUrl(QStringLiteral("https://analytics.example/batch/")));

        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, "{}"); });
        QTemporaryDir state;
        {
            HttpBatchAnalyticsClient client(state.path());
            client.capture(QStringLiteral("before_setup"), {});
            client.setup({QStringLiteral("phc_key"), server.baseUrl(), false, false, true, true});
            client.registerSuperProperties({{QStringLiteral("app_version"), QStringLiteral("1.0")}});
            client.capture(QStringLiteral("app_opened"), {{QStringLiteral("cold_start"), true}});
            client.capture(QStringLiteral("person_props_updated"), personSet(true));
            client.flush();
            QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);

            const LoopbackRequest request = server.requests().first();
            QCOMPARE(request.method, QByteArray("POST"));
            QCOMPARE(request.path, QStringLiteral("/batch/"));
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(body.value(QStringLiteral("api_key")).toString(), QStringLiteral("phc_key"));
            const QJsonArray batch = body.value(QStringLiteral("batch")).toArray();
            QCOMPARE(batch.size(), 2);
            const QJsonObject opened = batch.at(0).toObject();
            QCOMPARE(opened.value(QStringLiteral("event")).toString(), QStringLiteral("app_opened"));
            QCOMPARE(opened.value(QStringLiteral("distinct_id")).toString(), client.distinctId());
            QCOMPARE(opened.value(QStringLiteral("properties")).toObject().value(QStringLiteral("app_version")).toString(),
                     QStringLiteral("1.0"));
            QCOMPARE(batch.at(1).toObject().value(QStringLiteral("properties")).toObject().value(kSet).toObject(),
                     (QJsonObject{{QStringLiteral("analytics_opt_in"), true}}));

            client.optOut();
            client.capture(QStringLiteral("after_opt_out"), {});
            client.flush();
        }
        QCOMPARE(server.requests().size(), 1);
        // The identity is kept for the next launch.
        HttpBatchAnalyticsClient again(state.path());
        QVERIFY(!again.distinctId().isEmpty());
        QCOMPARE(again.distinctId(), QJsonDocument::fromJson(server.requests().first().body)
                                         .object()
                                         .value(QStringLiteral("batch"))
                                         .toArray()
                                         .at(0)
                                         .toObject()
                                         .value(QStringLiteral("distinct_id"))
                                         .toString());
    }

    void dayStringIsThePlainCalendarDay()
    {
        QCOMPARE(AnalyticsService::dayString(QDate(2025, 3, 1)), QStringLiteral("2025-03-01"));
    }

private:
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    QTemporaryDir m_dir;
    ManualClock m_clock;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AnalyticsService> m_service;
    std::shared_ptr<RecordingAnalyticsClient> m_client;
};

QTEST_GUILESS_MAIN(AnalyticsServiceTests)
#include "tst_analytics_service.moc"
