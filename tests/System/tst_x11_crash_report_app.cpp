// The built program reports a run that was killed, at its next start, to the
// crash-report endpoint: once, and not again after an orderly run.
#include "helpers/AppSandbox.h"
#include "helpers/LoopbackHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Printed once the program catches SIGTERM, so that terminate() asks for an
// orderly end rather than killing a program still starting.
const QByteArray kStarted = "[Updater] Feed:";
// An orderly end checkpoints the database; under load that may take a while.
constexpr int kStopMs = 120000;

} // namespace

class CrashReportAppTests : public QObject {
    Q_OBJECT

private slots:
    void aKilledRunIsReportedAtTheNextStartExactlyOnce()
    {
        LoopbackHttpServer endpoint;
        endpoint.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, "{}"); });
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_CRASH_REPORT_ENDPOINT"), endpoint.baseUrl() + QStringLiteral("/crash"));
        const QByteArray reported = "[CrashReporter] The previous run ended without an orderly shutdown";

        // The first run has nothing to report; then it is killed.
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QVERIFY(!sandbox.output().contains(reported));
        sandbox.kill();

        // The next start reports it once.
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput(reported, 60000), sandbox.output().constData());
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.requests().size(), 1, 60000);
        const QJsonObject report = QJsonDocument::fromJson(endpoint.requests().first().body).object();
        QCOMPARE(report.value(QStringLiteral("message")).toString(),
                 QStringLiteral("The previous run ended without an orderly shutdown"));
        QCOMPARE(report.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
        QCOMPARE(sandbox.terminate(kStopMs), 0);

        // An orderly run before it: nothing to report.
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QCOMPARE(sandbox.terminate(kStopMs), 0);
        QVERIFY(!sandbox.output().contains(reported));
        QCOMPARE(endpoint.requests().size(), 1);
    }

    void optedOutTheKilledRunIsNotSent()
    {
        LoopbackHttpServer endpoint;
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_CRASH_REPORT_ENDPOINT"), endpoint.baseUrl() + QStringLiteral("/crash"));
        sandbox.writeSettings({{QStringLiteral("analyticsOptIn"), false}});
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        sandbox.kill();
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput("[CrashReporter] The previous run ended without an orderly shutdown", 60000));
        // SIGTERM is caught once the updater has said where it looks; before
        // that the signal would end the run on the spot.
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QCOMPARE(sandbox.terminate(kStopMs), 0); // an orderly end: the report, if any, went during the start
        QVERIFY(endpoint.requests().isEmpty());
    }
};

QTEST_MAIN(CrashReportAppTests)
#include "tst_x11_crash_report_app.moc"
