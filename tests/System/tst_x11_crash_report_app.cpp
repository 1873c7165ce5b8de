// The built program reports a run that was killed, at its next start, to the
// crash-report endpoint: once, and not again after an orderly run. Each run is
// a session: "ok" when it starts, "exited" at an orderly end, and "crashed",
// sent by the next run, when it was killed.
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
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
const QString kReportMessage = QStringLiteral("The previous run ended without an orderly shutdown");

QList<QJsonObject> bodiesOfType(const LoopbackHttpServer& endpoint, const QString& type)
{
    QList<QJsonObject> bodies;
    for (const LoopbackRequest& request : endpoint.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        if (body.value(QStringLiteral("type")).toString() == type)
            bodies.append(body);
    }
    return bodies;
}

// The reports of a previous run's end (a hang report may come besides them).
QList<QJsonObject> crashReports(const LoopbackHttpServer& endpoint)
{
    QList<QJsonObject> reports = bodiesOfType(endpoint, QStringLiteral("event"));
    reports.removeIf([](const QJsonObject& body) { return body.value(QStringLiteral("message")).toString() != kReportMessage; });
    return reports;
}

// "<run> <status>" for each session update, the runs lettered in order of appearance.
QStringList sessions(const LoopbackHttpServer& endpoint)
{
    QStringList ids, lines;
    for (const QJsonObject& body : bodiesOfType(endpoint, QStringLiteral("session"))) {
        const QString sid = body.value(QStringLiteral("sid")).toString();
        if (!ids.contains(sid))
            ids.append(sid);
        lines.append(QChar(char16_t(u'A' + ids.indexOf(sid))) + u' ' + body.value(QStringLiteral("status")).toString());
    }
    return lines;
}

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

        // The first run has nothing to report; its session starts; then it is killed.
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QVERIFY(!sandbox.output().contains(reported));
        BOUNDED_TRY_COMPARE(sessions(endpoint), QStringList{QStringLiteral("A ok")}, 60000);
        sandbox.kill();

        // The next start reports it once, and its session as crashed.
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForOutput(reported, 60000), sandbox.output().constData());
        BOUNDED_TRY_COMPARE(crashReports(endpoint).size(), 1, 60000);
        QCOMPARE(crashReports(endpoint).first().value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
        QCOMPARE(sandbox.terminate(kStopMs), 0);
        QCOMPARE(sessions(endpoint), (QStringList{"A ok", "A crashed", "B ok", "B exited"}));

        // An orderly run before it: nothing to report.
        QVERIFY(sandbox.launch());
        QVERIFY(sandbox.waitForOutput(kStarted, 60000));
        QCOMPARE(sandbox.terminate(kStopMs), 0);
        QVERIFY(!sandbox.output().contains(reported));
        QCOMPARE(crashReports(endpoint).size(), 1);
        QCOMPARE(sessions(endpoint).mid(4), (QStringList{"C ok", "C exited"}));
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
