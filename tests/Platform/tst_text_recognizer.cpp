#include "helpers/TestPaths.h"

#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Platform/CancellationToken.h"
#include "Platform/TextRecognizer.h"

#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A screen full of text: reading it takes seconds.
QImage screenOfText(int lines = 56)
{
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QFont font;
    font.setPixelSize(15);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < lines; ++line)
        painter.drawText(24, 30 + line * 19,
                         QStringLiteral("%1. The quarterly report lists revenue, costs and the margin of every region, "
                                        "with notes on hiring, travel and the audit schedule")
                             .arg(line + 1));
    painter.end();
    return screen;
}

} // namespace

class TextRecognizerTest : public QObject {
    Q_OBJECT

private slots:
    // Recognition yields to everything else but is never starved: the normal
    // scheduling class at the lowest nice level, on a thread of its own, so
    // the caller keeps its own priority.
    void recognitionWorkRunsOnAThreadOfItsOwnAtTheLowestNiceLevel()
    {
        const int callerPolicy = sched_getscheduler(0);
        const int callerNice = getpriority(PRIO_PROCESS, 0);
        std::thread::id worker;
        int workerPolicy = -1;
        int workerNice = -100;
        TextRecognizer::runAtLowPriority([&] {
            worker = std::this_thread::get_id();
            workerPolicy = sched_getscheduler(0);
            workerNice = getpriority(PRIO_PROCESS, 0);
        });
        QVERIFY(worker != std::this_thread::get_id());
        QCOMPARE(workerPolicy, SCHED_OTHER);
        QCOMPARE(workerNice, 19);
        QCOMPARE(sched_getscheduler(0), callerPolicy);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), callerNice);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 TextRecognizer::runAtLowPriority([] { throw std::runtime_error("unreadable"); }));
    }

    // A reading told to stop ends with Stopped: at once when told before it
    // begins, and within a fraction of a second when told while it reads
    // the words of a screen of text (which takes seconds). The engine then
    // reads the next image in full. A transcription's recogniser whose
    // token is cancelled reads no frame.
    void aStopEndsTheReadingAtItsNextWord()
    {
        const QImage screen = screenOfText();
        TextRecognizer::Engine engine;
        QVERIFY_THROWS_EXCEPTION(TextRecognizer::Stopped, engine.recognizeLines(screen, [] { return true; }));

        // Asked once before the reading begins, then before each word: the
        // first time it is asked after the stop, the reading ends, instead of
        // going on to the page's end.
        std::atomic<int> asked{0};
        std::atomic<bool> stop{false};
        int askedAfterStop = 0;
        std::thread stopper([&] {
            while (asked < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stop = true;
        });
        auto joining = qScopeGuard([&] {
            asked = 2;
            stopper.join();
        });
        QVERIFY_THROWS_EXCEPTION(TextRecognizer::Stopped, engine.recognizeLines(screen, [&] {
            ++asked;
            if (!stop.load())
                return false;
            ++askedAfterStop;
            return true;
        }));
        joining.dismiss();
        stopper.join();
        // The check that ended the reading, and the engine's own look at why
        // the reading failed: no word was read after the stop.
        QVERIFY2(askedAfterStop <= 2, qPrintable(QString::number(askedAfterStop)));

        QCOMPARE(engine.recognizeLines(screenOfText(3), [] { return false; }).size(), 3);

        const auto token = std::make_shared<CancellationToken>();
        token->cancel();
        TesseractFrameTextRecognizer recognizer(false, token);
        QCOMPARE(recognizer.recognizeFrames({screen, screenOfText(3)}),
                 (QList<QList<ClaudeRecognizedTextBlock>>{{}, {}}));
    }

    // Every thread that reads text does the work of one thread, whatever
    // the OpenMP runtime found in the environment when it started (it reads
    // that once, at the program's start): no team of workers, which spin
    // while they wait, on the first thread, on threads started later, on
    // one that uses an engine another started, on the transcription's; and
    // no conversion of the image on Qt's pool of threads either. One probe
    // per environment, all at once: half their readings run at the lowest
    // priority, which a busy machine serves slowly, each probe on its own.
    void everyReadingThreadWorksAlone()
    {
        const QList<std::pair<const char*, QStringList>> environments = {
            {"no OpenMP variable", {}},
            {"threads asked for, waiting actively",
             {QStringLiteral("OMP_NUM_THREADS=8"), QStringLiteral("OMP_WAIT_POLICY=active")}},
            {"nested levels allowed",
             {QStringLiteral("OMP_MAX_ACTIVE_LEVELS=8"), QStringLiteral("OMP_NESTED=true"),
              QStringLiteral("OMP_DYNAMIC=false")}},
        };
        std::vector<std::unique_ptr<QProcess>> probes;
        for (const auto& [name, variables] : environments) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const QString& variable : environment.keys())
                if (variable.startsWith(QLatin1String("OMP_")) || variable.startsWith(QLatin1String("GOMP_")))
                    environment.remove(variable);
            for (const QString& variable : variables)
                environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
            probes.push_back(std::make_unique<QProcess>());
            probes.back()->setProcessEnvironment(environment);
            probes.back()->start(TestPaths::programs("/text_recognition_probe"));
        }
        for (qsizetype e = 0; e < environments.size(); ++e) {
            const char* name = environments.at(e).first;
            QProcess& probe = *probes.at(size_t(e));
            QVERIFY2(probe.waitForFinished(240000), name);
            QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, name);
            const QStringList lines =
                QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QStringList ways;
            for (const QString& line : lines) {
                const QString where = QStringLiteral("%1: %2").arg(QLatin1String(name), line);
                const QStringList fields = line.split(QLatin1Char(' '));
                QVERIFY2(fields.size() == 4, qPrintable(where));
                ways.append(fields.at(0));
                QVERIFY2(fields.at(2) == fields.at(1), qPrintable(where)); // no OpenMP or pool workers beside the readers
                QVERIFY2(fields.at(3).toInt() >= 4, qPrintable(where));    // and the text was read
            }
            QCOMPARE(ways, (QStringList{QStringLiteral("main"), QStringLiteral("fresh"), QStringLiteral("handed-over"),
                                        QStringLiteral("low-priority"), QStringLiteral("low-priority"),
                                        QStringLiteral("transcription"), QStringLiteral("pooled")}));
        }
    }
};

QTEST_MAIN(TextRecognizerTest)
#include "tst_text_recognizer.moc"
