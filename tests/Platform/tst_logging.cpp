#include "helpers/TestPaths.h"

#include "Platform/Logging.h"

#include <QProcess>
#include <QTest>
#include <QThread>

namespace {
struct ProbeOutput {
    QByteArray standardOutput;
    QByteArray standardError;
};

ProbeOutput runProbe(const QStringList& arguments)
{
    QProcess probe;
    probe.start(TestPaths::programs("/log_probe"), arguments);
    if (!probe.waitForFinished(30000))
        return {};
    return {probe.readAllStandardOutput(), probe.readAllStandardError()};
}
} // namespace

class LoggingTests : public QObject {
    Q_OBJECT

private slots:
    void consoleLinesAreTheMessagesAsWritten_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("standardOutput");
        QTest::addColumn<QByteArray>("standardError");
        // Status lines beside the program's own output, warnings on standard error.
        QTest::newRow("console") << QStringList{} << QByteArray("[Probe] status line\nanswer\n")
                                 << QByteArray("[Probe] warning 7\n");
        // A tool that answers on standard output keeps it for its answers.
        QTest::newRow("standard error") << QStringList{QStringLiteral("stderr")} << QByteArray("answer\n")
                                        << QByteArray("[Probe] status line\n[Probe] warning 7\n");
    }

    void consoleLinesAreTheMessagesAsWritten()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, standardOutput);
        QFETCH(QByteArray, standardError);
        const ProbeOutput output = runProbe(arguments);
        QCOMPARE(output.standardOutput, standardOutput);
        QCOMPARE(output.standardError, standardError);
    }

    void captureRecordsEveryLevelFromEveryThreadUntilTheLastCaptureEnds()
    {
        LogCapture outer;
        {
            LogCapture inner;
            qCDebug(lcStorage, "[Test] debug");
            qCWarning(lcStorage).noquote() << QStringLiteral("[Test] warning with \"quotes\"");
            QThread* worker = QThread::create([] { qCInfo(lcPlatform, "[Test] from a worker"); });
            worker->start();
            QVERIFY(worker->wait(10000));
            delete worker;
            QCOMPARE(inner.lines(), (QStringList{QStringLiteral("[Test] debug"),
                                                 QStringLiteral("[Test] warning with \"quotes\""),
                                                 QStringLiteral("[Test] from a worker")}));
        }
        // The outer capture still records after the inner one has ended.
        qCInfo(lcStorage, "[Test] after");
        QCOMPARE(outer.linesStartingWith(QStringLiteral("[Test] after")), QStringList{QStringLiteral("[Test] after")});
    }
};

QTEST_GUILESS_MAIN(LoggingTests)
#include "tst_logging.moc"
