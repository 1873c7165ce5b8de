// Quitting the whole program while batches are being analysed. SIGTERM a
// second or two after the local model's first or fourth request, with a
// model that answers every request and with one that takes the request and
// never answers: each quit ends with status 0 within 10 s and leaves no crash
// report, and the batches cut off by the quit take no further step (no
// failure card, no failure notice); the next start marks such a batch
// interrupted. SIGTERM while the text of a batch's frames is being read for
// `claude`, also on a processor shared with busy programs: the reading
// stops, the program ends long before the quit's deadline with every service
// ended in time, and `claude` is not run any more.

#include "Core/AI/LLMProviderRouting.h"
#include "Core/Recording/FrameStore.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/BusyProcessor.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TextReading.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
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

// One batch of fifteen minutes, ten seconds between captures, ending an hour
// and forty minutes ago, whose captures are screens full of text in two
// columns, each a little different: the reading thread takes about a second
// over the layout of one and some seven more over its words.
void seedOneBatchOfTextScreens(AppSandbox& sandbox)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDateTime first = QDateTime::fromSecsSinceEpoch(now - 7200 - now % 60);
    {
        FrameStore frames(sandbox.storage());
        QFont font;
        font.setPixelSize(15);
        for (int i = 0; i < 91; ++i) {
            QImage screen(1920, 1080, QImage::Format_RGB32);
            screen.fill(Qt::white);
            QPainter painter(&screen);
            painter.setFont(font);
            painter.setPen(Qt::black);
            for (int line = 0; line < 112; ++line) {
                painter.drawText(QPoint(line < 56 ? 24 : 984, 30 + line % 56 * 19),
                                 QStringLiteral("%1.%2 The quarterly report lists revenue, costs and the margin "
                                                "of every region, with notes on hiring and travel")
                                     .arg(i + 1)
                                     .arg(line + 1));
            }
            painter.end();
            QVERIFY(frames.append(screen, first.addSecs(qint64(i) * 10), std::nullopt));
        }
        frames.finishCurrentSegment();
    }
    sandbox.closeStorage();
}

// An onboarded program, not recording, whose batches go to `claude`: the
// stand-in agent on the login shell's PATH, whose calls are counted in the
// folder returned. Every call answers at once with a transcription that
// fails the check, so that each asks for a correction turn.
QString routeToClaude(AppSandbox& sandbox)
{
    sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/fake-agent"));
    const QString calls = sandbox.path(QStringLiteral("agent-calls"));
    QDir().mkpath(calls);
    sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), calls);
    for (int call = 1; call <= 20; ++call) {
        QFile out(QDir(calls).filePath(QStringLiteral("stdout-%1").arg(call)));
        out.open(QIODevice::WriteOnly);
        out.write("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                  "\"result\":\"{\\\"segments\\\":[]}\"}");
    }
    const QByteArray routing = LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::claude));
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {LLMProviderRoutingStore::storageKey(), AppSandbox::dataValue(routing)}});
    return calls;
}

// How many times the stand-in agent has been run.
int agentCalls(const QString& calls)
{
    QFile count(QDir(calls).filePath(QStringLiteral("count")));
    return count.open(QIODevice::ReadOnly) ? count.readAll().trimmed().toInt() : 0;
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

    // The text of a batch's frames is being read when SIGTERM comes: the
    // reading stops, every service ends within the quit's time (none is
    // named as still running), the program ends with status 0 long before
    // the quit's deadline, and no `claude` run starts after the quit began.
    // Also with the program on one processor that four busy programs share
    // with it: the reading, at the lowest priority, gets a few thousandths of
    // that processor, and still stops at once.
    void quittingWhileABatchsFramesAreReadEndsAtOnce_data()
    {
        QTest::addColumn<int>("busy");   // programs on the program's processor besides it
        QTest::addColumn<int>("readMs"); // the reading's processor time before the quit
        // Past the engine's start and the first frame's layout (which can't
        // be cut short), into its words, most of them still to read.
        QTest::newRow("a processor of its own") << 0 << 2500;
        // Begun: there it gets next to nothing.
        QTest::newRow("one processor, four busy programs") << 4 << 0;
    }

    void quittingWhileABatchsFramesAreReadEndsAtOnce()
    {
        QFETCH(int, busy);
        QFETCH(int, readMs);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString calls = routeToClaude(sandbox);
        seedOneBatchOfTextScreens(sandbox);
        if (QTest::currentTestFailed())
            return;
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        BusyProcessor processor(busy);
        QVERIFY(processor.isBusy(busy));
        QVERIFY(busy > 0 ? processor.startOnIt([&sandbox] { return sandbox.launch(); }) : sandbox.launch());
        BOUNDED_TRY_VERIFY2(TextReading::processorTime(pid_t(sandbox.processId())) >= readMs,
                            sandbox.output().constData(), 240000);
        QTest::qWait(500);
        QCOMPARE(agentCalls(calls), 0); // the batch's frames come before its first run

        QElapsedTimer elapsed;
        elapsed.start();
        const int status = sandbox.terminate(20000);
        const qint64 took = elapsed.elapsed();
        // What the program said of the quit, the batch and the agent.
        QString log;
        for (const QByteArray& line : sandbox.output().split('\n'))
            if (line.contains("Quit") || line.contains("LLMService") || line.contains("VaviVAD"))
                log += QString::fromUtf8(line) + u'\n';
        qInfo("quit while reading, %d busy programs beside it: status %d after %lld ms", busy, status, took);
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n").arg(status) + log));
        // The way out is not held up by the reading: no work reached the
        // quit's deadline (a reading that went on took all the 5 s background
        // work is given, and the process was cut off there). With a processor
        // of its own the program also ended well before those 5 s: on a quiet
        // machine in under a second; the bound leaves room for a busy one.
        // On the shared processor the rest of the way out gets a fifth of it,
        // and takes seconds of its own.
        QVERIFY2(!sandbox.output().contains("Still running"), qPrintable(log));
        if (busy == 0)
            QVERIFY2(took < 5000, qPrintable(QStringLiteral("%1 ms\n").arg(took) + log));
        // No agent was started after the quit began: the program names each
        // one it starts on its log.
        QCOMPARE(agentCalls(calls), 0);
        QVERIFY2(!sandbox.output().contains("Executing claude"), qPrintable(log));
        QVERIFY2(sandbox.crashReports().isEmpty(), qPrintable(sandbox.crashReports()));
        QVERIFY2(!QFile::exists(sandbox.path(QStringLiteral("state/Ombrix/running"))), qPrintable(log));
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
