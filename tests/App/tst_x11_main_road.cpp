// The main road of the whole program, driven from outside: captures stored
// by the project's own writer become observations and cards through a
// loopback Gemini stand-in, idle batches become Idle cards without a model
// call, a failing provider leaves one "Processing failed" card, and a minute
// of recording ends with every frame readable after SIGTERM.

#include "Core/Recording/FrameStore.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("e2e-gemini-key-7f3a9c51d2");

// Fifteen minutes of captures ten seconds apart, an hour ago: one whole batch.
QDateTime seededBatchStart()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60);
}

QString batchStatus(const AppSandbox& sandbox)
{
    return sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1"));
}

} // namespace

class MainRoadTest : public QObject {
    Q_OBJECT

private:
    // A sandbox with the key in its Secret Service, onboarded, not recording,
    // its Gemini calls going to the stand-in, and one batch of captures.
    void prepare(AppSandbox& sandbox, const GeminiStandIn& gemini, std::optional<qint64> idleSeconds)
    {
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        QCOMPARE(sandbox.seedCaptures(seededBatchStart(), 91, 10, idleSeconds).size(), 91);
    }

    void verifyKeyNowhere(AppSandbox& sandbox, const GeminiStandIn& gemini)
    {
        const QByteArray key = kGeminiKey.toUtf8();
        for (const LoopbackRequest& request : gemini.requests())
            QVERIFY2(!request.target.contains(key), request.target.constData());
        QVERIFY2(!sandbox.output().contains(key), "the key was printed");
        const QStringList files = sandbox.filesContaining(key);
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    }

private slots:
    void capturesBecomeObservationsAndCards()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        prepare(sandbox, gemini, std::nullopt);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(batchStatus(sandbox), QStringLiteral("completed"), 90000);
        QVERIFY(sandbox.isRunning());
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM observations")) >= 1);
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Edited the quarterly report in a text editor"));
        QVERIFY(gemini.generateContentCount() >= 2);
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM llm_calls")) >= 2);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        verifyKeyNowhere(sandbox, gemini);
    }

    void idleBatchBecomesIdleCardWithoutARequest()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        prepare(sandbox, gemini, 600);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
            QStringLiteral("Idle"), 60000);
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT category FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Idle"));
        QVERIFY(sandbox.isRunning());
        QCOMPARE(gemini.requests().size(), 0);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void failingProviderLeavesOneFailureCard()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        gemini.setMode(GeminiStandIn::Mode::failEveryCall);
        prepare(sandbox, gemini, std::nullopt);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(batchStatus(sandbox), QStringLiteral("failed"), 180000);
        BOUNDED_TRY_COMPARE(
            sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE is_deleted = 0 AND title = 'Processing failed'")),
            qint64(1), 20000);
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE is_deleted = 0")), qint64(1));
        QVERIFY(gemini.generateContentCount() >= 1);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        verifyKeyNowhere(sandbox, gemini);
    }

    void aMinuteOfRecordingEndsWithEveryFrameReadable()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), true},
                               {QStringLiteral("screenshotIntervalSeconds"), 1}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BOUNDED_TRY_VERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots")) > 0, 30000);
        QTest::qWait(60000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        const QFileInfo wal(sandbox.databaseFile() + QStringLiteral("-wal"));
        QVERIFY2(!wal.exists() || wal.size() == 0, qPrintable(QString::number(wal.size())));
        // Every closed segment carries its size on its rows; none is left open.
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM screenshots WHERE is_deleted = 0 AND file_size IS NULL")),
                 qint64(0));

        const QList<QVariantMap> rows = sandbox.queryRows(
            QStringLiteral("SELECT file_path, frame_index FROM screenshots WHERE is_deleted = 0 ORDER BY id"));
        QVERIFY2(rows.size() >= 30, qPrintable(QString::number(rows.size())));
        QMap<QString, std::shared_ptr<SegmentReader>> readers;
        for (const QVariantMap& row : rows) {
            const QString path = row.value(QStringLiteral("file_path")).toString();
            if (!readers.contains(path)) {
                const QString full = QDir(sandbox.applicationFolder()).filePath(path);
                readers.insert(path, SegmentReader::open(QFileInfo(path).isAbsolute() ? path : full));
            }
            const auto& reader = readers.value(path);
            QVERIFY2(reader, qPrintable(path));
            const auto frame = reader->frame(row.value(QStringLiteral("frame_index")).toLongLong());
            QVERIFY2(frame && !frame->isNull(), qPrintable(path + QLatin1Char('#') + row.value(QStringLiteral("frame_index")).toString()));
        }
    }

    // The window is served to screen readers, and what it shows can be read
    // and pressed by name; its pages, kept from their first visit, load
    // without a binding loop.
    void windowIsReadableThroughAccessibility()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.accessibleTree().contains(QLatin1String("\tframe\tOmbrix\t")));
        for (const QString& tab : {QStringLiteral("Daily"), QStringLiteral("Chat"), QStringLiteral("Agents"),
                                   QStringLiteral("Timeline")})
            QVERIFY2(sandbox.pressAccessible(tab, QStringLiteral("push button")), qPrintable(tab));
        QTest::qWait(1000);
        QVERIFY2(!sandbox.output().contains("Binding loop"), sandbox.output().constData());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(MainRoadTest)
#include "tst_x11_main_road.moc"
