#include "helpers/TestPaths.h"

#include "Platform/TextRecognizer.h"

#include <QProcess>
#include <QTest>

#include <sched.h>
#include <sys/resource.h>

#include <stdexcept>
#include <thread>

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

    // The engine's runtime reads its thread limit when it is loaded: the
    // program must not depend on finding it in its environment.
    void recognitionStaysOnOneThreadWithoutALimitInTheEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(TestPaths::programs("/text_recognition_probe"));
        QVERIFY(probe.waitForFinished(600000));
        QCOMPARE(probe.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
        const QStringList threads = lines.value(0).split(QLatin1Char(' '));
        QCOMPARE(threads.value(0), QStringLiteral("threads"));
        QCOMPARE(threads.value(2), threads.value(1)); // no OpenMP workers started
        QVERIFY(lines.value(1).section(QLatin1Char(' '), 1).toInt() >= 10);
    }
};

QTEST_MAIN(TextRecognizerTest)
#include "tst_text_recognizer.moc"
