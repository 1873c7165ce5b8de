// Quitting the whole program while batches are being analysed. SIGTERM a
// second or two after the local model's first or fourth request, with a
// model that answers every request and with one that takes the request and
// never answers: each quit ends with status 0 within 10 s and leaves no crash
// report, and the batches cut off by the quit take no further step (no
// failure card, no failure notice); the next start marks such a batch
// interrupted.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/LocalModelStandIn.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

namespace {

// Two batches of fifteen minutes, ten seconds between captures, ending an
// hour and forty minutes ago: both go to the model at launch, side by side.
void seedTwoBatches(AppSandbox& sandbox)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDateTime first = QDateTime::fromSecsSinceEpoch(now - 7200 - now % 60);
    QCOMPARE(sandbox.seedCaptures(first, 91, 10).size(), 91);
    QCOMPARE(sandbox.seedCaptures(first.addSecs(1200), 91, 10).size(), 91);
    sandbox.closeStorage();
}

// An onboarded program, not recording, whose batches go to the local model
// at `baseUrl` (no backup provider).
void writeLocalRouting(AppSandbox& sandbox, const QString& baseUrl)
{
    const QByteArray routing = R"({"schemaVersion":2,"primary":"local"})";
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {QStringLiteral("llmProviderRoutingV2"), AppSandbox::dataValue(routing)},
                           {QStringLiteral("llmLocalEngine"), QStringLiteral("ollama")},
                           {QStringLiteral("llmLocalBaseURL"), baseUrl},
                           {QStringLiteral("llmLocalModelId"), QStringLiteral("qwen3-vl:4b")}});
}

// Launches the program and waits until the model has been asked `requests`
// times, then `delayMs` more.
bool launchAndWaitForRequests(AppSandbox& sandbox, const LocalModelStandIn& local, int requests, int delayMs)
{
    if (!sandbox.launch())
        return false;
    QDeadlineTimer deadline(90000);
    while (local.chatRequests().size() < requests) {
        if (deadline.hasExpired() || !sandbox.isRunning())
            return false;
        QTest::qWait(20);
    }
    QTest::qWait(delayMs);
    return true;
}

// SIGTERM ends the program in order within 10 s, without a crash report; the
// batches it cut off are left as they were, without a failure card, a
// failure notice or a backup provider's try.
void verifyOrderlyQuit(AppSandbox& sandbox)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const int status = sandbox.terminate(10000);
    // For the record of a run: how long the way out took, and whether some
    // work still ran at the quit's deadline (the process then ended at once).
    qInfo("quit: status %d after %lld ms%s", status, elapsed.elapsed(),
          sandbox.output().contains("Still running at the quit's deadline") ? ", work left at the deadline" : "");
    QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1 after %2 ms\n").arg(status).arg(elapsed.elapsed())
                                     + sandbox.crashReports() + QString::fromUtf8(sandbox.output().right(3000))));
    QVERIFY2(sandbox.crashReports().isEmpty(), qPrintable(sandbox.crashReports()));
    QVERIFY2(!QFile::exists(sandbox.path(QStringLiteral("state/Ombrix/running"))), sandbox.output().constData());

    QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'failed'")), 0);
    QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE title = 'Processing failed'")), 0);
    QVERIFY2(!sandbox.output().contains("Error processing batch"), sandbox.output().constData());
    QVERIFY(!sandbox.settings().contains(QStringLiteral("timelineFailureToastLastShownDayByKind")));
}

} // namespace

class AnalysisQuitRoadTest : public QObject {
    Q_OBJECT

private slots:
    void quittingWhileABatchIsAnalysedEndsInOrder_data()
    {
        QTest::addColumn<bool>("answers");
        QTest::addColumn<int>("request");
        QTest::addColumn<int>("delayMs");
        const int delays[] = {1000, 1300, 1700, 2000};
        for (bool answers : {true, false}) {
            for (int request : {1, 4}) {
                for (int delay : delays) {
                    const QByteArray name = QByteArray(answers ? "answering" : "silent") + ", request "
                        + QByteArray::number(request) + ", +" + QByteArray::number(delay) + " ms";
                    QTest::newRow(name.constData()) << answers << request << delay;
                }
            }
        }
    }

    void quittingWhileABatchIsAnalysedEndsInOrder()
    {
        QFETCH(bool, answers);
        QFETCH(int, request);
        QFETCH(int, delayMs);
        LocalModelStandIn local;
        // A model that answers takes its time, as a real one does: the quit
        // finds a request under way, or a frame being prepared.
        local.setAnswerDelay(300);
        if (!answers)
            local.leaveUnansweredFrom(request);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        writeLocalRouting(sandbox, local.baseUrl());
        seedTwoBatches(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchAndWaitForRequests(sandbox, local, request, delayMs), sandbox.output().constData());

        verifyOrderlyQuit(sandbox);
        if (QTest::currentTestFailed())
            return;
        if (!answers) {
            // Nothing answered the request under way: its batch was still
            // being analysed, and stays so.
            QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'processing'"))
                    >= 1);
        }
        guard.dismiss();
    }

    // The batch the quit cut off is marked interrupted at the next start, and
    // covered by its error card, from which it can be retried.
    void aBatchCutOffByTheQuitIsMarkedInterruptedAtTheNextStart()
    {
        LocalModelStandIn local;
        local.leaveUnansweredFrom(2);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        writeLocalRouting(sandbox, local.baseUrl());
        seedTwoBatches(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchAndWaitForRequests(sandbox, local, 2, 1000), sandbox.output().constData());
        verifyOrderlyQuit(sandbox);
        if (QTest::currentTestFailed())
            return;
        const QString processing = QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'processing'");
        const qint64 cutOff = sandbox.queryNumber(processing);
        QVERIFY(cutOff >= 1);

        // Started again with a model that fails at once: the cut-off batches
        // are marked interrupted before anything else runs.
        local.setMode(LocalModelStandIn::Mode::failEveryCall);
        local.leaveUnansweredFrom(0);
        QVERIFY(sandbox.launch());
        const QString interrupted =
            QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'failed' "
                           "AND reason = 'The analysis of this batch was interrupted when Ombrix quit.'");
        BOUNDED_TRY_COMPARE(sandbox.queryNumber(interrupted), cutOff, 60000);
        // Each batch's error card is written just after its mark.
        BOUNDED_TRY_VERIFY(
            sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE title = 'Processing failed'"))
                >= cutOff,
            20000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(20000), 0);
        QVERIFY2(sandbox.crashReports().isEmpty(), qPrintable(sandbox.crashReports()));
    }
};

QTEST_MAIN(AnalysisQuitRoadTest)
#include "tst_x11_analysis_quit_road.moc"
