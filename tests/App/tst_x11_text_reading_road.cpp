// The reading of the frames' text for `claude` in the built program, from
// outside. The reading process goes with the program: killed (SIGKILL) while
// a frame is read, the program leaves no reading behind, also when that
// process gets no processor time, as at the lowest priority on a busy
// machine. A reading process that is broken (it ends at its start, or takes
// an image and never answers) holds no batch: each batch goes to the agent
// without its frames' text, the silent process is ended, and the log says
// once, not once a batch, that frames go without their text and why.

#include "Core/AI/LLMProviderRouting.h"
#include "Core/Recording/FrameStore.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"
#include "helpers/TextReading.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

namespace {

// An onboarded program, not recording, whose batches go to a stand-in
// `claude` on the login shell's PATH that answers every request at once.
void routeToAnsweringClaude(AppSandbox& sandbox)
{
    sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/answering-claude"));
    const QByteArray routing = LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::claude));
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {LLMProviderRoutingStore::storageKey(), AppSandbox::dataValue(routing)}});
}

constexpr char kFailureLine[] = "[TextRecognizer] Frames are analysed without their text";

} // namespace

class TextReadingRoadTest : public QObject {
    Q_OBJECT

private slots:
    // Killed while the reading process reads a frame, which gets no
    // processor time at all (stopped): the process goes with the program at
    // once. Left to itself, a stopped reader would never end, and a running
    // one would read its frame to the end before it noticed.
    void aProgramKilledWhileAFrameIsReadLeavesNoReadingBehind()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        routeToAnsweringClaude(sandbox);
        // A batch of screens full of text, ended an hour ago.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QDateTime first = QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60);
        {
            FrameStore frames(sandbox.storage());
            for (int i = 0; i < 91; ++i)
                QVERIFY(frames.append(TextReading::screenOfText(), first.addSecs(qint64(i) * 10), std::nullopt));
            frames.finishCurrentSegment();
        }
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Past the engine's start, into a frame.
        const pid_t program = pid_t(sandbox.processId());
        BOUNDED_TRY_VERIFY2(TextReading::childProcesses(program).size() == 1 && TextReading::processorTime(program) >= 1500,
                            sandbox.output().constData(), 240000);
        const pid_t reader = TextReading::childProcesses(program).constFirst();
        auto endReader = qScopeGuard([reader] {
            if (TextReading::isRunning(reader))
                ::kill(reader, SIGKILL);
        });
        QCOMPARE(::kill(reader, SIGSTOP), 0);
        ::kill(program, SIGKILL);
        QCOMPARE(sandbox.waitForExit(10000), -1);
        BOUNDED_TRY_VERIFY2(!TextReading::isRunning(reader), "the reading outlived its program", 5000);
        guard.dismiss();
    }

    // Two batches, each read by a broken reading process beside the
    // program: both are analysed, without text, no reading process is left,
    // and the failure is logged once, with its cause.
    void aBrokenReaderHoldsNoBatchAndIsLoggedOnce_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QByteArray>("why");
        QTest::newRow("ends at its start") << QByteArray("ends-at-start")
                                           << QByteArray("the text reading process ended at its start");
        QTest::newRow("never answers") << QByteArray("silent:0")
                                       << QByteArray("the text reading process was ended after 60 s without an answer "
                                                     "while reading an image");
    }

    void aBrokenReaderHoldsNoBatchAndIsLoggedOnce()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QByteArray, why);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        routeToAnsweringClaude(sandbox);
        QVERIFY(!sandbox.placeBesideProgram(QStringLiteral("ombrix-text-reader"), TestPaths::programs("/text_reader_stand_in"))
                     .isEmpty());
        sandbox.setVariable(QStringLiteral("OMBRIX_TEXT_READER_STAND_IN"), QString::fromLatin1(mode));
        // Half an hour of captures that ended an hour ago: two batches.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 5400 - now % 60), 181, 10).size(), 181);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const auto completed = [&] {
            return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'completed'"));
        };
        BOUNDED_TRY_VERIFY2(completed() >= 2 || !sandbox.isRunning(), sandbox.output().constData(), 480000);
        QVERIFY(sandbox.isRunning());
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(pid_t(sandbox.processId())).isEmpty(), 10000);
        const QByteArray output = sandbox.output();
        QCOMPARE(output.count(kFailureLine), 1);
        QVERIFY2(output.contains(QByteArray(kFailureLine) + ": " + why + "."), output.constData());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(TextReadingRoadTest)
#include "tst_x11_text_reading_road.moc"
