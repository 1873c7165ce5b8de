// The local provider inside the built program, driven from outside: routed
// to a custom local server (a loopback stand-in answering as Ollama does)
// whose key an older version left in clear in the settings file, seeded
// captures become observations and cards, the key moves into the secret
// store and is sent only as the bearer, and it appears in no row, printed
// line or file.

#include "Core/AI/LLMProviderRouting.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/LocalModelStandIn.h"

#include <QScopeGuard>
#include <QTest>

namespace {

// Of no known key shape: only its registration can mask it.
const QString kLocalKey = QStringLiteral("local-e2e-key-9c41f07b2d");

QDateTime seededBatchStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60);
}

} // namespace

class LocalAppTest : public QObject {
    Q_OBJECT

private slots:
    void localEngineTurnsSeededCapturesIntoCards()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LocalModelStandIn server;
        const QByteArray routing = LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::local));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {LLMProviderRoutingStore::storageKey(), AppSandbox::dataValue(routing)},
                               {QStringLiteral("llmLocalEngine"), QStringLiteral("custom")},
                               {QStringLiteral("llmLocalBaseURL"), server.baseUrl()},
                               {QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b")},
                               {QStringLiteral("llmLocalAPIKey"), kLocalKey}});
        QCOMPARE(sandbox.seedCaptures(seededBatchStart(), 91, 10).size(), 91);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1")),
            QStringLiteral("completed"), 180000);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Edited report.txt in a text editor"));
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM observations")) >= 1);
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM llm_calls WHERE provider = 'custom'")) >= 4);

        // Frames were described one at a time, then grouped, summarised and titled.
        const QList<LoopbackRequest> requests = server.chatRequests();
        QVERIFY(requests.size() >= 4);
        for (const LoopbackRequest& request : requests)
            QCOMPARE(request.header("authorization"), QByteArray("Bearer ") + kLocalKey.toUtf8());

        // Every model-call row, field by field: the credential header is
        // left out of the listed headers, and the key shows up nowhere.
        const QList<QVariantMap> rows = sandbox.queryRows(QStringLiteral("SELECT * FROM llm_calls"));
        QVERIFY(rows.size() >= 4);
        for (const QVariantMap& row : rows) {
            for (auto field = row.cbegin(); field != row.cend(); ++field)
                QVERIFY2(!field.value().toString().contains(kLocalKey), qPrintable(field.key()));
            const QString headers = row.value(QStringLiteral("request_headers")).toString();
            QVERIFY(headers.contains(QLatin1String("Content-Type")));
            QVERIFY(!headers.contains(QLatin1String("Authorization"), Qt::CaseInsensitive));
        }

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY(!sandbox.settings().contains(QStringLiteral("llmLocalAPIKey")));
        const QByteArray key = kLocalKey.toUtf8();
        QVERIFY2(!sandbox.output().contains(key), "the key was printed");
        const QStringList files = sandbox.filesContaining(key);
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(LocalAppTest)
#include "tst_x11_local_app.moc"
