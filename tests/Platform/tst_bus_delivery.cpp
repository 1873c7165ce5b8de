#include "helpers/TestPaths.h"
#include "helpers/TestSessionBus.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A session bus that ends while the program's start waits for an answer on
// it (the session ends as Ombrix starts) fails that call: Qt would otherwise
// hold back the bus's end until the event loop runs, and the start, waiting
// for the answer, never gets there.
class BusDeliveryTests : public QObject {
    Q_OBJECT

private slots:
    void aBusThatEndsUnderAWaitingCallFailsIt_data()
    {
        QTest::addColumn<int>("endsAfterMs");
        for (const int ms : {0, 3, 20})
            QTest::addRow("%d ms after the calls began", ms) << ms;
    }

    void aBusThatEndsUnderAWaitingCallFailsIt()
    {
        QFETCH(int, endsAfterMs);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TestSessionBus bus(folder.path());
        QString error;
        QVERIFY2(bus.start(QProcessEnvironment::systemEnvironment(), &error), qPrintable(error));

        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        probe.setProcessEnvironment(environment);
        probe.start(TestPaths::programs("/bus_end_probe"), {});
        QVERIFY(probe.waitForStarted(10000));
        auto ended = qScopeGuard([&] { probe.kill(); probe.waitForFinished(); });
        QVERIFY2(QTest::qWaitFor([&] { return probe.canReadLine() || probe.state() == QProcess::NotRunning; }, 20000),
                 "the probe never made its first call");
        QCOMPARE(probe.readLine().trimmed(), QByteArray("calling"));
        QTest::qWait(endsAfterMs);
        QVERIFY(bus.kill());
        // A call left waiting for ever never ends the probe.
        QVERIFY2(probe.waitForFinished(20000), "a call on the bus that ended still waits for its answer");
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        QVERIFY2(probe.readAll().startsWith("failed after"), "the call failed in another way");
        ended.dismiss();
    }
};

QTEST_GUILESS_MAIN(BusDeliveryTests)
#include "tst_bus_delivery.moc"
