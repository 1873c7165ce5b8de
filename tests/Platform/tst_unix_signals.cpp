// Termination signals raised in this process: each of SIGTERM, SIGINT and
// SIGHUP is one quit request, known at once and delivered once by the event
// loop; none ends the process, also once the object is gone and nobody reads
// the requests any more; a hang-up ignored by whoever started the program
// stays ignored.

#include "Platform/UnixSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

class UnixSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void eachQuitSignalIsOneRequestDeliveredOnce_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void eachQuitSignalIsOneRequestDeliveredOnce()
    {
        QFETCH(int, number);
        UnixSignals unixSignals;
        QSignalSpy requests(&unixSignals, &UnixSignals::terminationRequested);
        QVERIFY(!unixSignals.quitRequested());

        for (int i = 0; i < 3; ++i)
            QCOMPARE(::raise(number), 0);
        // Known before any event loop has run.
        QVERIFY(unixSignals.quitRequested());
        QVERIFY(requests.wait(5000));
        ::raise(number);
        QTest::qWait(200);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().first().toInt(), number);
    }

    // Nobody reads the requests once the object is gone: a flood of them
    // neither ends nor blocks the process (the test would be killed or hang),
    // and a new object starts with none.
    void requestsOnceTheObjectIsGoneDoNotEndTheProcess()
    {
        auto first = std::make_unique<UnixSignals>();
        first.reset();
        for (int i = 0; i < 20000; ++i)
            ::raise(i % 2 ? SIGTERM : SIGHUP);

        UnixSignals second;
        QSignalSpy requests(&second, &UnixSignals::terminationRequested);
        QVERIFY(!second.quitRequested());
        QTest::qWait(200);
        QCOMPARE(requests.size(), 0);
        ::raise(SIGINT);
        QVERIFY(requests.wait(5000));
        QCOMPARE(requests.first().first().toInt(), int(SIGINT));
    }

    void aHangUpIgnoredAtStartStaysIgnored()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        struct sigaction before{};
        QCOMPARE(::sigaction(SIGHUP, &ignore, &before), 0);
        {
            UnixSignals unixSignals;
            QSignalSpy requests(&unixSignals, &UnixSignals::terminationRequested);
            struct sigaction now{};
            QCOMPARE(::sigaction(SIGHUP, nullptr, &now), 0);
            QVERIFY(now.sa_handler == SIG_IGN);
            ::raise(SIGHUP);
            QTest::qWait(200);
            QVERIFY(!unixSignals.quitRequested());
            QCOMPARE(requests.size(), 0);
        }
        ::sigaction(SIGHUP, &before, nullptr);
    }
};

QTEST_GUILESS_MAIN(UnixSignalsTest)
#include "tst_unix_signals.moc"
