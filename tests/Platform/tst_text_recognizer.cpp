#include "helpers/BoundedWait.h"
#include "helpers/BusyProcessor.h"
#include "helpers/TestPaths.h"
#include "helpers/TextReading.h"

#include "Core/AI/Agents/ClaudeTranscriptionInput.h"
#include "Platform/CancellationToken.h"
#include "Platform/TextRecognizer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sched.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using TextReading::screenOfText;

namespace {

// The processor time, in milliseconds, of this process's children that
// have ended and been collected.
qint64 childrensProcessorMs()
{
    rusage used{};
    ::getrusage(RUSAGE_CHILDREN, &used);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return ms(used.ru_utime) + ms(used.ru_stime);
}

// The state the kernel gives the process `pid` ('R' running, 'S' asleep,
// 'T' stopped, …); 0 once it is gone.
char stateOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // "pid (name) state …", the name being any text.
    const qsizetype name = text.lastIndexOf(')');
    return name >= 0 && name + 2 < text.size() ? text.at(name + 2) : 0;
}

} // namespace

class TextRecognizerTest : public QObject {
    Q_OBJECT

private slots:
    // Reading at low priority yields to everything else but is never
    // starved: a process of its own at the lowest nice level in the normal
    // scheduling class, the caller keeping its own. The images are read in
    // order, one that can't be read has no text, and the process goes with
    // the reading. An engine that can't start is an error.
    void readingAtLowPriorityRunsInAProcessOfItsOwnAtTheLowestNiceLevel()
    {
        const int callerNice = getpriority(PRIO_PROCESS, 0);
        std::atomic<bool> reading = true;
        std::atomic<int> readerNice = -100;
        std::atomic<int> readerPolicy = -1;
        std::thread watcher([&] {
            while (reading) {
                for (const pid_t reader : TextReading::childProcesses(::getpid())) {
                    const int nice = getpriority(PRIO_PROCESS, reader);
                    const int policy = sched_getscheduler(reader);
                    if (policy >= 0) {
                        readerNice = nice;
                        readerPolicy = policy;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const QList<QList<RecognizedTextLine>> read =
            TextRecognizer::recognizeAtLowPriority({screenOfText(3), QImage(), screenOfText(2)});
        reading = false;
        watcher.join();
        QList<qsizetype> lines;
        for (const QList<RecognizedTextLine>& image : read)
            lines.append(image.size());
        QCOMPARE(lines, (QList<qsizetype>{3, 0, 2}));
        QVERIFY(read.at(0).at(0).text.startsWith(QStringLiteral("1. The quarterly report")));
        QCOMPARE(readerPolicy.load(), SCHED_OTHER);
        QCOMPARE(readerNice.load(), TextRecognizer::kLowPriorityNice);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), callerNice);
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(::getpid()).isEmpty(), 10000);

        QTemporaryDir noLanguageData;
        const QByteArray languageData = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(noLanguageData.path()));
        auto restore = qScopeGuard([&] {
            if (languageData.isNull())
                qunsetenv("TESSDATA_PREFIX");
            else
                qputenv("TESSDATA_PREFIX", languageData);
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TextRecognizer::recognizeAtLowPriority({screenOfText(3)}));
    }

    // A reading process that ends early is noticed: at its start it is an
    // error; in the middle of an image, the images read before keep their
    // lines and that image and those after it have none, never the answer
    // of the image before. The process is gone after. No program is an error.
    void aReaderThatEndsEarlyLeavesTheImagesLeftWithoutText()
    {
        const QString standIn = TestPaths::programs("/text_reader_stand_in");
        auto restore = qScopeGuard([] { qunsetenv("OMBRIX_TEXT_READER_STAND_IN"); });
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::white);

        qputenv("OMBRIX_TEXT_READER_STAND_IN", "answers:1");
        const QList<QList<RecognizedTextLine>> read =
            TextRecognizer::recognizeAtLowPriority({image, image, image}, {}, standIn);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).size(), 1);
        QCOMPARE(read.at(0).at(0).text, QStringLiteral("image 1"));
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(::getpid()).isEmpty(), 10000);

        qputenv("OMBRIX_TEXT_READER_STAND_IN", "ends-at-start");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TextRecognizer::recognizeAtLowPriority({image}, {}, standIn));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TextRecognizer::recognizeAtLowPriority({image}, {}, QString()));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, TextRecognizer::recognizeAtLowPriority(
                                                         {image}, {}, QStringLiteral("/nonexistent/ombrix-text-reader")));
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(::getpid()).isEmpty(), 10000);
    }

    // A step of a reading is bound by the time the reading process spends
    // on it, not the time it waits for a processor: a reader at the lowest
    // nice level that shares its processor with busy programs, and needs a
    // hundredth of a second of it for an image while it waits seconds for
    // that, more than a second at a time, is not cut under a bound of a
    // second; one that takes an image and never answers is, after that second.
    void aReadingsBoundLeavesOutTheWaitForAProcessor()
    {
        const QString standIn = TestPaths::programs("/text_reader_stand_in");
        auto restore = qScopeGuard([] { qunsetenv("OMBRIX_TEXT_READER_STAND_IN"); });
        constexpr std::chrono::milliseconds bound = std::chrono::seconds(1);
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::white);
        QElapsedTimer clock;

        qputenv("OMBRIX_TEXT_READER_STAND_IN", "burns:10");
        {
            // Eight busy programs at the normal nice level leave a process at
            // the lowest one a five-hundredth of their processor, given in
            // slices of a few milliseconds more than a second apart: 10 ms of
            // it take five seconds, however idle the rest of the machine is.
            const BusyProcessor processor(8);
            QVERIFY(processor.isBusy(8));
            const qint64 spentBefore = childrensProcessorMs();
            clock.start();
            QList<QList<RecognizedTextLine>> read;
            QString error;
            QVERIFY(processor.startOnIt([&] {
                try {
                    read = TextRecognizer::recognizeAtLowPriority({image}, {}, standIn, bound);
                } catch (const std::runtime_error& e) {
                    error = QString::fromUtf8(e.what());
                }
                return true;
            }));
            const qint64 took = clock.elapsed();
            const qint64 spent = childrensProcessorMs() - spentBefore;
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(read.size(), 1);
            QCOMPARE(read.at(0).value(0).text, QStringLiteral("image 1"));
            // The reader was starved: far longer than the bound on the clock,
            // well within it in processor time (its start and its image).
            const QString figures = QStringLiteral("%1 ms on the clock, %2 ms of processor time").arg(took).arg(spent);
            QVERIFY2(took > 3 * bound.count(), qPrintable(figures));
            QVERIFY2(spent < bound.count() / 2, qPrintable(figures));
        }

        qputenv("OMBRIX_TEXT_READER_STAND_IN", "silent:0");
        clock.restart();
        const QList<QList<RecognizedTextLine>> unanswered = TextRecognizer::recognizeAtLowPriority(
            {image}, [&] { return clock.elapsed() > 60000; }, standIn, bound);
        const qint64 cutAfter = clock.elapsed();
        QVERIFY(unanswered.isEmpty());
        QVERIFY2(cutAfter >= bound.count() && cutAfter < 30000, qPrintable(QString::number(cutAfter)));
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(::getpid()).isEmpty(), 10000);
    }

    // The bound of a step is the reader's own time over that step, in
    // processor time and in time asleep: a reader that spends the processor
    // on an image without end is cut once it has spent the bound on it; one
    // that is stopped (SIGSTOP) spends none, counts as asleep and is cut
    // once the bound has passed on the clock; and images each read well
    // within the bound are all read, however long the batch takes together.
    // The images read before a cut keep their lines.
    void aStepsBoundIsTheReadersOwnTimeOverThatStep_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("images");
        QTest::addColumn<int>("read");
        // The processor time the reader spent, from its start to its end.
        QTest::addColumn<qint64>("leastSpentMs");
        QTest::addColumn<qint64>("mostSpentMs");
        // The clock's time from the start of the reading to its end.
        QTest::addColumn<qint64>("leastTookMs");
        QTest::newRow("spinning on the processor") << QByteArray("spins:1") << 2 << 1 << qint64(950) << qint64(2500)
                                                   << qint64(0);
        QTest::newRow("stopped") << QByteArray("stops:1") << 2 << 1 << qint64(0) << qint64(400) << qint64(1000);
        QTest::newRow("a batch of short images") << QByteArray("burns:250") << 8 << 8 << qint64(2000)
                                                 << std::numeric_limits<qint64>::max() << qint64(0);
    }

    void aStepsBoundIsTheReadersOwnTimeOverThatStep()
    {
        QFETCH(QByteArray, mode);
        QFETCH(int, images);
        QFETCH(int, read);
        QFETCH(qint64, leastSpentMs);
        QFETCH(qint64, mostSpentMs);
        QFETCH(qint64, leastTookMs);
        const QString standIn = TestPaths::programs("/text_reader_stand_in");
        auto restore = qScopeGuard([] { qunsetenv("OMBRIX_TEXT_READER_STAND_IN"); });
        qputenv("OMBRIX_TEXT_READER_STAND_IN", mode);
        constexpr std::chrono::milliseconds bound = std::chrono::seconds(1);
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::white);

        // The reading is given up, the test failed, once its reader has spent
        // ten times the bound on the processor, or been stopped that long: it
        // was not cut. (On the clock alone a busy machine could take that long.)
        pid_t reader = 0;
        bool gaveUp = false;
        QElapsedTimer stoppedFor;
        const auto giveUp = [&] {
            if (const QList<pid_t> readers = TextReading::childProcesses(::getpid()); readers.size() == 1)
                reader = readers.first();
            if (reader <= 0)
                return false;
            if (stateOf(reader) != 'T')
                stoppedFor.invalidate();
            else if (!stoppedFor.isValid())
                stoppedFor.start();
            gaveUp = gaveUp || TextReading::processorTime(reader) > 10 * bound.count()
                || (stoppedFor.isValid() && stoppedFor.elapsed() > 10 * bound.count());
            return gaveUp;
        };
        QElapsedTimer clock;
        clock.start();
        const qint64 spentBefore = childrensProcessorMs();
        const QList<QList<RecognizedTextLine>> lines =
            TextRecognizer::recognizeAtLowPriority(QList<QImage>(images, image), giveUp, standIn, bound);
        const qint64 took = clock.elapsed();
        // Counted among the children's time once it has been collected.
        QVERIFY(reader > 0);
        BOUNDED_TRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(reader)), 10000);
        const qint64 spent = childrensProcessorMs() - spentBefore;
        const QString figures = QStringLiteral("%1 of %2 images read, %3 ms on the clock, %4 ms of processor time")
                                    .arg(lines.size())
                                    .arg(images)
                                    .arg(took)
                                    .arg(spent);
        QVERIFY2(!gaveUp, qPrintable(figures));
        QVERIFY2(lines.size() == read, qPrintable(figures));
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i).value(0).text, QStringLiteral("image %1").arg(i + 1));
        QVERIFY2(spent >= leastSpentMs && spent <= mostSpentMs, qPrintable(figures));
        QVERIFY2(took >= leastTookMs, qPrintable(figures));
    }

    // A stop ends a reading at low priority at once, whatever processor time
    // its process gets: here none (stopped by SIGSTOP in the words of its
    // second image), as next to none is left for the lowest priority on a
    // busy processor. The lines of the image read before come back, and the
    // process is ended.
    void aStopEndsAReadingAtLowPriorityAtOnceWhenItsProcessGetsNoProcessorTime()
    {
        std::atomic<bool> stop = false;
        std::atomic<bool> returned = false;
        QElapsedTimer clock;
        clock.start();
        std::atomic<qint64> stoppedAt = -1;
        std::thread stopper([&] {
            // Past the engine's start, the first image and the second's
            // layout: in its words.
            QList<pid_t> readers;
            while (!returned) {
                readers = TextReading::childProcesses(::getpid());
                if (readers.size() == 1 && TextReading::processorTime(::getpid()) >= 2000)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (returned)
                return;
            ::kill(readers.first(), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            stoppedAt = clock.elapsed();
            stop = true;
        });
        const QList<QList<RecognizedTextLine>> read =
            TextRecognizer::recognizeAtLowPriority({screenOfText(3), screenOfText()}, [&] { return stop.load(); });
        const qint64 returnedAt = clock.elapsed();
        returned = true;
        stopper.join();
        QVERIFY2(stoppedAt >= 0, "the images were read before the stop");
        const qint64 took = returnedAt - stoppedAt;
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).size(), 3);
        // Ordinarily a few hundredths of a second; the bound leaves room for
        // a busy machine.
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        BOUNDED_TRY_VERIFY(TextReading::childProcesses(::getpid()).isEmpty(), 10000);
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
    // one that uses an engine another started, in the transcription's
    // reading process; and no conversion of the image on Qt's pool of
    // threads either. One probe per environment, all at once: some of their
    // readings run at the lowest priority, which a busy machine serves
    // slowly, each probe on its own.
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
                                        QStringLiteral("transcription"), QStringLiteral("pooled")}));
        }
    }
};

QTEST_MAIN(TextRecognizerTest)
#include "tst_text_recognizer.moc"
