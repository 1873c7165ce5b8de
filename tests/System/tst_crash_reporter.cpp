#include "helpers/TestPaths.h"

#include "Platform/CrashReporterHelper.h"
#include "System/CrashRunMarker.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/RecordingCrashReporter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class CrashReporterTests : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::configure({});
    }

    void withoutAnEndpointEverythingIsDropped()
    {
        auto client = std::make_shared<RecordingCrashReporter>();
        CrashReporterHelper::configure({QString(), QString(), QString(), client, [] { return true; }, QString()});
        CrashReporterHelper::startIfConfigured();
        QVERIFY(!CrashReporterHelper::isEnabled());
        CrashReporterHelper::addBreadcrumb(Breadcrumb::make(CrashLevel::Info, QStringLiteral("t"), QStringLiteral("x")));
        CrashReporterHelper::configureScope([](CrashScope& scope) { scope.tags.insert(QStringLiteral("tab"), QStringLiteral("x")); });
        CrashReporterHelper::captureMessage(QStringLiteral("m"));
        QCOMPARE(CrashReporterHelper::startTransaction(QStringLiteral("batch"), QStringLiteral("analysis")), nullptr);
        CrashReporterHelper::waitForPendingReport();
        QCOMPARE(client->starts(), 0);
        QVERIFY(client->breadcrumbs().isEmpty() && client->messages().isEmpty() && client->events().isEmpty());
        QVERIFY(client->scope().tags.isEmpty());
    }

    void startingTwiceStartsOnceAndOffDropsEverything()
    {
        CrashReporterScope reporter;
        CrashReporterHelper::startIfConfigured();
        QCOMPARE(reporter->starts(), 1);
        QVERIFY(CrashReporterHelper::startTransaction(QStringLiteral("batch"), QStringLiteral("analysis")));
        CrashReporterHelper::configureScope([](CrashScope& scope) { scope.tags.insert(QStringLiteral("tab"), QStringLiteral("timeline")); });
        QCOMPARE(reporter->scope().tags.value(QStringLiteral("tab")), QStringLiteral("timeline"));

        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::close();
        CrashReporterHelper::addBreadcrumb(Breadcrumb::make(CrashLevel::Info, QStringLiteral("t"), QStringLiteral("x")));
        QVERIFY(reporter->breadcrumbs().isEmpty());
        QCOMPARE(CrashReporterHelper::startTransaction(QStringLiteral("batch"), QStringLiteral("analysis")), nullptr);
        QCOMPARE(reporter->transactions(), QStringList{"batch/analysis"});
    }

    void newestReportIsChosenByNameExtensionAndAge()
    {
        QTemporaryDir dir;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        writeFile(dir.filePath(QStringLiteral("Ombrix-2025-03-01-090000.crash")), "mine", now.addDays(-1));
        writeFile(dir.filePath(QStringLiteral("Ombrix-2025-03-02-090000.CRASH")), "capitals", now);
        writeFile(dir.filePath(QStringLiteral("Other-2025-03-02-090000.crash")), "other", now);
        writeFile(dir.filePath(QStringLiteral(".Ombrix-hidden.crash")), "hidden", now);
        writeFile(dir.filePath(QStringLiteral("Ombrix-2025-02-20-090000.crash")), "old", now.addDays(-8));
        QCOMPARE(CrashReporterHelper::newestCrashReport(dir.path(), now),
                 std::optional<QString>(dir.filePath(QStringLiteral("Ombrix-2025-03-01-090000.crash"))));
        QFile::remove(dir.filePath(QStringLiteral("Ombrix-2025-03-01-090000.crash")));
        QCOMPARE(CrashReporterHelper::newestCrashReport(dir.path(), now), std::nullopt);
        QCOMPARE(CrashReporterHelper::newestCrashReport(dir.filePath(QStringLiteral("missing")), now), std::nullopt);
    }

    void previousRunIsReportedOnceWithItsReportRedactedAndSetAside()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("Ombrix-2025-03-01-090000.crash"));
        writeFile(report, "frames:\n" + QFile::encodeName(QDir::homePath()) + "/build/ombrix(+0x1234)\n",
                  QDateTime::currentDateTimeUtc().addSecs(-60));

        auto reporter = RecordingCrashReporter::install([] { return true; }, dir.path());
        CrashReporterHelper::waitForPendingReport();
        QCOMPARE(reporter->events().size(), 1);
        const auto event = reporter->events().first();
        QCOMPARE(event.event.message, CrashReporterHelper::reportMessage());
        QCOMPARE(event.event.level, CrashLevel::Fatal);
        QCOMPARE(event.scope.attachments.size(), 1);
        QCOMPARE(event.scope.attachments.first().fileName, QStringLiteral("Ombrix-2025-03-01-090000.crash"));
        QCOMPARE(event.scope.attachments.first().data, QByteArray("frames:\n~/build/ombrix(+0x1234)\n"));
        QVERIFY(!QFile::exists(report));
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("sent/Ombrix-2025-03-01-090000.crash"))));

        // Opting out and in again within the launch starts the reporter again, without a second report.
        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::close();
        CrashReporterHelper::startIfConfigured();
        CrashReporterHelper::waitForPendingReport();
        QCOMPARE(reporter->starts(), 2);
        QCOMPARE(reporter->events().size(), 1);
    }

    void runMarkerTellsAnUnorderlyEndFromAnOrderlyOne()
    {
        QTemporaryDir state;
        QString firstSession;
        {
            CrashRunMarker first(state.path());
            QVERIFY(!first.begin());
            QVERIFY(!first.previousSessionId());
            firstSession = first.sessionId();
            // ... and the run dies here.
        }
        CrashRunMarker second(state.path());
        QVERIFY(second.begin());
        QVERIFY(second.previousRunCrashed());
        // The crashed run's session is known to the next one.
        QCOMPARE(second.previousSessionId().value_or(QString()), firstSession);
        QVERIFY(second.previousSessionStarted().isValid());
        QVERIFY(second.sessionId() != firstSession);
        // A start that ends before its run began (it found no display)
        // leaves the crashed run for the next start to report.
        second.abandon();
        CrashRunMarker retried(state.path());
        QVERIFY(retried.begin());
        QCOMPARE(retried.previousSessionId().value_or(QString()), firstSession);
        retried.end();
        CrashRunMarker third(state.path());
        QVERIFY(!third.begin());
        QVERIFY(!third.previousSessionId());
    }

    // The GUI thread held past the time-out is reported as a hang, only while
    // the reporter runs; without an endpoint nothing watches.
    void heldGuiThreadIsReportedOnceAsAHang()
    {
        auto client = std::make_shared<RecordingCrashReporter>();
        CrashReporterHelper::configure({QString(), QString(), QString(), client, {}, QString()});
        CrashReporterHelper::startIfConfigured();
        QVERIFY(!CrashReporterHelper::isWatchingForHangs());

        CrashReporterHelper::Configuration configuration;
        configuration.endpoint = QStringLiteral("https://crash-reports.invalid/1");
        configuration.client = client;
        configuration.appHangTimeout = std::chrono::milliseconds(100);
        QSemaphore reported;
        client->onEvent = [&reported](const CrashEvent&) { reported.release(); };
        CrashReporterHelper::configure(configuration);
        CrashReporterHelper::startIfConfigured();
        QVERIFY(CrashReporterHelper::isWatchingForHangs());
        // The event loop is held until the hang has been reported.
        reported.acquire();
        QCoreApplication::processEvents();
        QVERIFY(!client->events().isEmpty());
        QCOMPARE(client->events().first().event.message, QStringLiteral("App hanging for at least 100 ms."));
        QCOMPARE(client->events().first().event.level, CrashLevel::Error);

        CrashReporterHelper::setEnabled(false);
        CrashReporterHelper::close();
        QVERIFY(!CrashReporterHelper::isWatchingForHangs());
        client->onEvent = {};
    }

    // Each run is a session: the previous run's crashed session, then this
    // run's "ok" (init), and "exited" at its orderly end.
    void httpClientTracksTheRunAsASession()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, "{}"); });
        HttpCrashReporterClient client;
        CrashReporterOptions options;
        options.endpoint = server.baseUrl() + QStringLiteral("/api/1/events");
        options.sessionId = QStringLiteral("11111111-2222-3333-4444-555555555555");
        options.previousSessionId = QStringLiteral("99999999-2222-3333-4444-555555555555");
        options.previousSessionStarted = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
        client.start(options);
        client.close();
        client.flush(std::chrono::seconds(20));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 3, 20000);
        QStringList seen;
        for (const LoopbackRequest& request : server.requests()) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("session"));
            seen.append(body.value(QStringLiteral("sid")).toString().left(8) + u' ' + body.value(QStringLiteral("status")).toString()
                        + (body.value(QStringLiteral("init")).toBool() ? QStringLiteral(" init") : QString()));
        }
        QCOMPARE(seen, (QStringList{"99999999 crashed", "11111111 ok init", "11111111 exited"}));
        QCOMPARE(QJsonDocument::fromJson(server.requests().first().body).object().value(QStringLiteral("started")).toString(),
                 QStringLiteral("2026-01-02T03:04:00.000Z"));
    }

    void fatalSignalLeavesAReportWithoutTheEnvironment()
    {
        QTemporaryDir state;
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMBRIX_PROBE_SECRET"), QStringLiteral("hunter2-in-the-environment"));
        probe.setProcessEnvironment(environment);
        probe.start(TestPaths::programs("/crash_probe"), {state.path()});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

        CrashRunMarker next(state.path());
        const auto report = CrashReporterHelper::newestCrashReport(next.reportsFolder(), QDateTime::currentDateTimeUtc());
        QVERIFY(report);
        QFile file(*report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("version: 9.9.9") && text.contains("signal: 6") && text.contains("frames:"), text.constData());
        QVERIFY(!text.contains("hunter2"));
        QVERIFY(next.begin()); // the probe never ended its run
    }

    void httpClientPostsEventsWithBreadcrumbsScopeAndAttachments()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, "{}"); });
        HttpCrashReporterClient refused;
        refused.start({QStringLiteral("http://crash.example/1")});
        refused.captureMessage(QStringLiteral("never sent"));

        HttpCrashReporterClient client;
        CrashReporterOptions options;
        options.endpoint = server.baseUrl() + QStringLiteral("/api/1/events");
        options.release = QStringLiteral("0.1.0+1");
        client.start(options);
        client.addBreadcrumb(Breadcrumb::make(CrashLevel::Warning, QStringLiteral("database"), QStringLiteral("slow read"),
                                              {{QStringLiteral("ms"), 250}}));
        client.configureScope([](CrashScope& scope) { scope.tags.insert(QStringLiteral("tab"), QStringLiteral("timeline")); });
        client.captureEvent({CrashLevel::Fatal, QStringLiteral("boom")}, [](CrashScope& scope) {
            scope.attachments.append({"report", QStringLiteral("Ombrix-x.crash"), QStringLiteral("text/plain")});
        });
        client.flush(std::chrono::seconds(20));
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 20000);

        const LoopbackRequest request = server.requests().first();
        QCOMPARE(request.path, QStringLiteral("/api/1/events"));
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(body.value(QStringLiteral("message")).toString(), QStringLiteral("boom"));
        QCOMPARE(body.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
        QCOMPARE(body.value(QStringLiteral("environment")).toString(), QStringLiteral("production"));
        QCOMPARE(body.value(QStringLiteral("release")).toString(), QStringLiteral("0.1.0+1"));
        QCOMPARE(body.value(QStringLiteral("tags")).toObject().value(QStringLiteral("tab")).toString(), QStringLiteral("timeline"));
        const QJsonObject crumb = body.value(QStringLiteral("breadcrumbs")).toArray().at(0).toObject();
        QCOMPARE(crumb.value(QStringLiteral("message")).toString(), QStringLiteral("slow read"));
        QCOMPARE(crumb.value(QStringLiteral("data")).toObject().value(QStringLiteral("ms")).toInt(), 250);
        const QJsonObject attachment = body.value(QStringLiteral("attachments")).toArray().at(0).toObject();
        QCOMPARE(QByteArray::fromBase64(attachment.value(QStringLiteral("data_base64")).toString().toLatin1()), QByteArray("report"));
        QVERIFY(!body.contains(QStringLiteral("environment_variables")));
    }
};

QTEST_GUILESS_MAIN(CrashReporterTests)
#include "tst_crash_reporter.moc"
