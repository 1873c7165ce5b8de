#include "Platform/TextRecognizer.h"

#include <QProcess>
#include <QTest>

#include <sched.h>

#include <stdexcept>
#include <thread>

class TextRecognizerTest : public QObject {
    Q_OBJECT

private slots:
    void idleWorkRunsOnAThreadOfItsOwnInTheIdleClass()
    {
        const int callerPolicy = sched_getscheduler(0);
        std::thread::id worker;
        int workerPolicy = -1;
        TextRecognizer::runAtIdlePriority([&] {
            worker = std::this_thread::get_id();
            workerPolicy = sched_getscheduler(0);
        });
        QVERIFY(worker != std::this_thread::get_id());
        QCOMPARE(workerPolicy, SCHED_IDLE);
        QCOMPARE(sched_getscheduler(0), callerPolicy);

        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 TextRecognizer::runAtIdlePriority([] { throw std::runtime_error("unreadable"); }));
    }

    // The engine's runtime reads its thread limit when it is loaded: the
    // program must not depend on finding it in its environment.
    void recognitionStaysOnOneThreadWithoutALimitInTheEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(OMBRIX_TEST_PROGRAMS_DIR "/text_recognition_probe"));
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
