// The Gemini provider inside the built program, driven from outside against
// a loopback stand-in: a server that echoes the key back leaves it in no row,
// printed line or file; a French desktop still gets cards in the interface's
// English; a hostile card title is stored clean and cut to its limit.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

// Of no known key shape: only its registration can mask it.
const QString kGeminiKey = QStringLiteral("e2e-echoed-key-5c0ffee9b1d4");

// Fifteen minutes of captures ten seconds apart, an hour ago: one whole batch.
QDateTime seededBatchStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60);
}

QString lastBatch(const AppSandbox& sandbox, const QString& column)
{
    return sandbox.queryText(QStringLiteral("SELECT %1 FROM analysis_batches ORDER BY id DESC LIMIT 1").arg(column));
}

QString promptOf(const LoopbackRequest& request)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    return QString::fromUtf8(body.toJson(QJsonDocument::Compact));
}

} // namespace

class GeminiAppTest : public QObject {
    Q_OBJECT

private:
    void prepare(AppSandbox& sandbox, const GeminiStandIn& gemini)
    {
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        QCOMPARE(sandbox.seedCaptures(seededBatchStart(), 91, 10).size(), 91);
    }

private slots:
    void echoedKeyReachesNoRowLineOrFile()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        gemini.setMode(GeminiStandIn::Mode::failEchoingKey);
        prepare(sandbox, gemini);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(lastBatch(sandbox, QStringLiteral("status")), QStringLiteral("failed"), 180000);
        BOUNDED_TRY_COMPARE(
            sandbox.queryNumber(QStringLiteral(
                "SELECT COUNT(*) FROM timeline_cards WHERE is_deleted = 0 AND title = 'Processing failed'")),
            qint64(1), 20000);
        // The server did see the key and echo it.
        QVERIFY(gemini.generateContentCount() >= 1);
        QCOMPARE(gemini.requests().last().header("x-goog-api-key"), kGeminiKey.toUtf8());

        const QString masked = QStringLiteral("Internal error for key <redacted>");
        QCOMPARE(lastBatch(sandbox, QStringLiteral("reason")), masked);
        QVERIFY(sandbox
                    .queryText(QStringLiteral("SELECT detailed_summary FROM timeline_cards WHERE is_deleted = 0 AND "
                                              "title = 'Processing failed'"))
                    .contains(masked));
        const QList<QVariantMap> calls =
            sandbox.queryRows(QStringLiteral("SELECT response_body, error_message FROM llm_calls"));
        QVERIFY(!calls.isEmpty());
        QVERIFY(calls.first().value(QStringLiteral("error_message")).toString().contains(masked));
        QVERIFY(sandbox.output().contains(masked.toUtf8()));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(!sandbox.output().contains(kGeminiKey.toUtf8()), "the key was printed");
        const QStringList files = sandbox.filesContaining(kGeminiKey.toUtf8());
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    }

    void frenchDesktopGetsCleanEnglishCards()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        const QString hostile = QStringLiteral("Report") + QChar(0x202E) + QStringLiteral("fdp.exe") + QChar(0x1B)
            + QStringLiteral("[2J") + QChar(0x07) + QString(5000, QLatin1Char('x'));
        gemini.setCardTitle(hostile);
        prepare(sandbox, gemini);
        sandbox.setVariable(QStringLiteral("LC_ALL"), QStringLiteral("fr_CA.UTF-8"));
        sandbox.setVariable(QStringLiteral("LANG"), QStringLiteral("fr_CA.UTF-8"));
        sandbox.setVariable(QStringLiteral("LANGUAGE"), QStringLiteral("fr_CA:fr"));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(lastBatch(sandbox, QStringLiteral("status")), QStringLiteral("completed"), 120000);
        int cardRequests = 0;
        for (const LoopbackRequest& request : gemini.requests()) {
            const QString prompt = promptOf(request);
            cardRequests += prompt.contains(QLatin1String("New observations:")) ? 1 : 0;
            QVERIFY2(!prompt.contains(QLatin1String("The user only speaks")), "a language sentence was sent");
        }
        QVERIFY(cardRequests >= 1);

        const QString title = sandbox.queryText(
            QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1"));
        QCOMPARE(title, QStringLiteral("Reportfdp.exe") + QString(186, QLatin1Char('x')) + QStringLiteral("…"));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(GeminiAppTest)
#include "tst_x11_gemini_app.moc"
