// The hosted provider in the whole program, driven from outside: with the
// routing set to the hosted service, a session token in the Secret Service
// and the service's address saved as the override, seeded captures become
// observations and a card through the hosted stand-in; the account is
// refreshed at launch; the token is seen by no file and no output line.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/OmbrixStandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString kToken = QStringLiteral("sess-e2e-hosted-8e41c07b92");

QDateTime seededBatchStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60);
}

QJsonObject hostedRouting()
{
    const QByteArray routing = R"({"schemaVersion":2,"primary":"ombrix"})";
    return {{QStringLiteral("$data"), QString::fromLatin1(routing.toBase64())}};
}

// The requests that carry provider work (a batch's captures or
// observations, a day's recap) or a token, as "METHOD target".
QStringList workOrTokens(const QList<LoopbackRequest>& requests)
{
    QStringList found;
    for (const LoopbackRequest& request : requests) {
        const bool work = request.path.startsWith(QLatin1String("/v1/ombrix/")) || request.path == QLatin1String("/v1/daily");
        const bool token = request.headers.contains("authorization");
        if (work || token)
            found.append(QString::fromLatin1(request.method + ' ' + request.target + (token ? " with authorization" : "")));
    }
    return found;
}

} // namespace

class HostedRoadTest : public QObject {
    Q_OBJECT

private slots:
    void capturesBecomeCardsThroughTheHostedService()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        OmbrixStandIn service;
        service.acceptToken(kToken);
        QVERIFY(sandbox.storeSecret(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token"), kToken));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("llmProviderRoutingV2"), hostedRouting()},
                               {QStringLiteral("ombrixProviderEndpointV2"), service.baseUrl() + QStringLiteral("/")}});
        QCOMPARE(sandbox.seedCaptures(seededBatchStart(), 91, 10).size(), 91);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1")),
            QStringLiteral("completed"), 120000);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT observation FROM observations ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Writes notes in a text editor."));
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Wrote the hosted provider notes"));

        const QList<LoopbackRequest> transcribe = service.requestsTo(QStringLiteral("/v1/ombrix/transcribe"));
        const QList<LoopbackRequest> cards = service.requestsTo(QStringLiteral("/v1/ombrix/generate-cards"));
        QCOMPARE(transcribe.size(), 1);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(transcribe[0].header("authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(QJsonDocument::fromJson(transcribe[0].body).object().value(QStringLiteral("screenshots")).toArray().size(), 15);
        // The stored session was looked at once launching had finished.
        QTRY_VERIFY_WITH_TIMEOUT(!service.requestsTo(QStringLiteral("/v1/me")).isEmpty(), 30000);
        QCOMPARE(service.requestsTo(QStringLiteral("/v1/me"))[0].header("authorization"), "Bearer " + kToken.toUtf8());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QByteArray token = kToken.toUtf8();
        QVERIFY2(!sandbox.output().contains(token), "the token was printed");
        const QStringList files = sandbox.filesContaining(token);
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    }

    // Without a session there is no hosted provider: the batch fails with the
    // model service's no-provider error, and neither provider work nor a
    // token reaches the service. What it serves whether or not anyone is
    // signed in (the live surveys) may still be fetched, at any moment.
    void withoutASessionNeitherWorkNorATokenIsSent()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        OmbrixStandIn service;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("llmProviderRoutingV2"), hostedRouting()},
                               {QStringLiteral("ombrixProviderEndpointV2"), service.baseUrl()}});
        QCOMPARE(sandbox.seedCaptures(seededBatchStart(), 91, 10).size(), 91);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1")),
            QStringLiteral("failed"), 120000);
        QVERIFY(sandbox.waitForOutput("Ombrix provider unavailable: missing session token", 10000));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        // Everything the program sent in its whole run.
        const QStringList sent = workOrTokens(service.requests());
        QVERIFY2(sent.isEmpty(), qPrintable(sent.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(HostedRoadTest)
#include "tst_x11_hosted_road.moc"
