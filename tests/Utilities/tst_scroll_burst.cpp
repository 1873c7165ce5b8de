#include "Utilities/ScrollBurstTracker.h"

#include <QSignalSpy>
#include <QTest>

class ScrollBurstTest : public QObject {
    Q_OBJECT

private slots:
    void reportsOncePerBurstAfterTheFirstSecond()
    {
        ScrollBurstTracker tracker;
        tracker.setTimings(200, 150);
        tracker.reset();
        QSignalSpy started(&tracker, &ScrollBurstTracker::scrollStarted);

        // While not ready the offset is followed but nothing is reported.
        tracker.offsetChanged(0);
        tracker.offsetChanged(40);
        QCOMPARE(started.count(), 0);
        QVERIFY(!tracker.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(tracker.isReady(), 5000);

        // Small steps never report, and each becomes the reference.
        for (int i = 1; i <= 10; ++i)
            tracker.offsetChanged(40 + i * 0.5);
        QCOMPARE(started.count(), 0);

        // A step down, then a reversal within the burst: one report, "down".
        tracker.offsetChanged(60);
        tracker.offsetChanged(30);
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.at(0).at(0).toString(), u"down"_qs);
        QVERIFY(tracker.isScrolling());

        // After a pause longer than the burst end, a new burst reports again.
        QTRY_VERIFY_WITH_TIMEOUT(!tracker.isScrolling(), 2000);
        tracker.offsetChanged(10);
        QCOMPARE(started.count(), 2);
        QCOMPARE(started.at(1).at(0).toString(), u"up"_qs);
    }

    void resetForgetsTheOffsetAndWaitsAgain()
    {
        ScrollBurstTracker tracker;
        tracker.setTimings(100, 50);
        tracker.reset();
        QSignalSpy started(&tracker, &ScrollBurstTracker::scrollStarted);
        QTRY_VERIFY_WITH_TIMEOUT(tracker.isReady(), 5000);
        tracker.reset();
        tracker.offsetChanged(0);
        tracker.offsetChanged(100);
        QCOMPARE(started.count(), 0);
    }
};

QTEST_GUILESS_MAIN(ScrollBurstTest)
#include "tst_scroll_burst.moc"
