#include "Core/Notifications/AppNotifications.h"
#include "Platform/SettingsStore.h"
#include "System/AnalyticsService.h"
#include "helpers/RecordingCrashReporter.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

class RecordingSink : public AnalyticsSink {
public:
    void capture(const QString& event, const QVariantMap& properties) override { events.append({event, properties}); }
    void setPersonProperties(const QVariantMap& properties) override { personProperties.append(properties); }
    void flush() override { ++flushes; }

    QList<QPair<QString, QVariantMap>> events;
    QList<QVariantMap> personProperties;
    int flushes = 0;
};

// A sink written before person properties and flushing existed still works.
class CaptureOnlySink : public AnalyticsSink {
public:
    void capture(const QString&, const QVariantMap&) override { ++captures; }
    int captures = 0;
};

QStringList g_logLines;
void collectLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logLines.append(message);
}

} // namespace

class AnalyticsAdditionsTests : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(settingsPath());
        m_settings = std::make_unique<SettingsStore>(settingsPath());
        m_service = std::make_unique<AnalyticsService>(*m_settings);
        m_sink = std::make_shared<RecordingSink>();
        m_service->setSink(m_sink);
    }

    void cpuPercentBucketIncludesLowerBounds_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("bucket");
        QTest::newRow("negative") << -1.0 << "0-5%";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0-5%";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "0-5%";
        QTest::newRow("zero") << 0.0 << "0-5%";
        QTest::newRow("just below 5") << 4.99 << "0-5%";
        QTest::newRow("5") << 5.0 << "5-20%";
        QTest::newRow("just below 20") << 19.99 << "5-20%";
        QTest::newRow("20") << 20.0 << "20-50%";
        QTest::newRow("50") << 50.0 << "50-100%";
        QTest::newRow("99.9") << 99.9 << "50-100%";
        QTest::newRow("100") << 100.0 << "100-150%";
        QTest::newRow("150") << 150.0 << "150-200%";
        QTest::newRow("199.9") << 199.9 << "150-200%";
        QTest::newRow("200") << 200.0 << ">200%";
        QTest::newRow("several cores") << 640.0 << ">200%";
    }
    void cpuPercentBucketIncludesLowerBounds()
    {
        QFETCH(double, percent);
        QFETCH(QString, bucket);
        QCOMPARE(AnalyticsService::cpuPercentBucket(percent), bucket);
    }

    void setOptInStoresChoiceSwitchesCrashReportingAndPosts()
    {
        CrashReporterScope reporter;
        QSignalSpy posted(&AppNotifications::shared(), &AppNotifications::posted);

        m_service->setOptIn(false);
        QCOMPARE(m_settings->boolValue(QStringLiteral("analyticsOptIn")), std::optional<bool>(false));
        QVERIFY(!m_service->isOptedIn());
        QVERIFY(!CrashReporterHelper::isEnabled());
        CrashReporterHelper::addBreadcrumb(Breadcrumb::make(Breadcrumb::Level::Info, QStringLiteral("t"), QStringLiteral("dropped")));
        QVERIFY(reporter->breadcrumbs().isEmpty());
        QTRY_COMPARE(posted.count(), 1);
        QCOMPARE(posted.at(0).at(0).toString(), QStringLiteral("analyticsPreferenceChanged"));
        QCOMPARE(posted.at(0).at(1).toMap(), (QVariantMap{{QStringLiteral("enabled"), false}}));

        m_service->setOptIn(true);
        QCOMPARE(m_settings->boolValue(QStringLiteral("analyticsOptIn")), std::optional<bool>(true));
        QVERIFY(CrashReporterHelper::isEnabled());
        CrashReporterHelper::addBreadcrumb(Breadcrumb::make(Breadcrumb::Level::Info, QStringLiteral("t"), QStringLiteral("kept")));
        QCOMPARE(reporter->breadcrumbs().size(), 1);
        QTRY_COMPARE(posted.count(), 2);
        QCOMPARE(posted.at(1).at(1).toMap(), (QVariantMap{{QStringLiteral("enabled"), true}}));
    }

    void personPropertiesAndFlushReachTheClientOnlyWhileOptedIn()
    {
        m_service->setPersonProperties({{QStringLiteral("recording_enabled"), true}, {QStringLiteral("when"), QDate(2025, 3, 1)}});
        m_service->flush();
        QCOMPARE(m_sink->personProperties, (QList<QVariantMap>{{{QStringLiteral("recording_enabled"), true}}}));
        QCOMPARE(m_sink->flushes, 1);

        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        m_service->setPersonProperties({{QStringLiteral("recording_enabled"), false}});
        m_service->flush();
        QCOMPARE(m_sink->personProperties.size(), 1);
        QCOMPARE(m_sink->flushes, 1);

        // Sinks that only capture events keep working.
        m_settings->setBool(QStringLiteral("analyticsOptIn"), true);
        auto plain = std::make_shared<CaptureOnlySink>();
        m_service->setSink(plain);
        m_service->setPersonProperties({{QStringLiteral("a"), 1}});
        m_service->flush();
        m_service->capture(QStringLiteral("e"));
        QCOMPARE(plain->captures, 1);
    }

    void startConfiguresWithoutEverLoggingTheKey()
    {
        const QString key = QStringLiteral("phc_secretProjectKey123");
        g_logLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectLog);
        m_service->start(key, QStringLiteral("https://analytics.example.test"));
        m_service->capture(QStringLiteral("app_opened"), {{QStringLiteral("cold_start"), true}});
        qInstallMessageHandler(previous);

        QVERIFY(m_service->isConfigured());
        QVERIFY(!g_logLines.join(u'\n').contains(key));
        const QVariantMap sent = m_sink->events.value(0).second;
        QVERIFY(!QVariant(sent.values()).toStringList().contains(key));
        QVERIFY(!QVariant(m_service->superProperties().values()).toStringList().contains(key));
    }

    void superPropertiesRideOnEveryEventUnderTheEventsOwn()
    {
        m_service->capture(QStringLiteral("before_start"), {{QStringLiteral("n"), 1}});
        QCOMPARE(m_sink->events.value(0).second, (QVariantMap{{QStringLiteral("n"), 1}}));

        m_service->start(QStringLiteral("key"), QStringLiteral("host"));
        const QVariantMap super = m_service->superProperties();
        for (const char* name : {"app_version", "os_version", "locale", "preferred_language", "time_zone"})
            QVERIFY2(super.contains(QLatin1String(name)), name);

        m_service->capture(QStringLiteral("after_start"), {{QStringLiteral("locale"), QStringLiteral("event's own")}});
        const QVariantMap sent = m_sink->events.value(1).second;
        QCOMPARE(sent.value(QStringLiteral("locale")).toString(), QStringLiteral("event's own"));
        QCOMPARE(sent.value(QStringLiteral("time_zone")), super.value(QStringLiteral("time_zone")));
    }

    void startWhileOptedOutOrWithoutKeyRegistersNothing()
    {
        m_service->start(QString(), QStringLiteral("host"));
        QVERIFY(!m_service->isConfigured());

        m_settings->setBool(QStringLiteral("analyticsOptIn"), false);
        m_service->start(QStringLiteral("key"), QStringLiteral("host"));
        QVERIFY(m_service->isConfigured());
        QVERIFY(m_service->superProperties().isEmpty());
    }

private:
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.json")); }

    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AnalyticsService> m_service;
    std::shared_ptr<RecordingSink> m_sink;
};

QTEST_GUILESS_MAIN(AnalyticsAdditionsTests)
#include "tst_analytics_additions.moc"
