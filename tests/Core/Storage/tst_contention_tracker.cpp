#include "Core/Storage/DatabaseContentionTracker.h"
#include "Platform/Clock.h"

#include <QTest>

class ContentionTrackerTests : public QObject {
    Q_OBJECT

private slots:
    void idsStartAtOneAndIncrease()
    {
        ManualClock clock;
        DatabaseContentionTracker tracker(clock);
        QCOMPARE(tracker.begin(DatabaseOperationKind::Read, QStringLiteral("a")), 1);
        QCOMPARE(tracker.begin(DatabaseOperationKind::Write, QStringLiteral("b")), 2);
    }

    void slowThresholdIsStrict_data()
    {
        QTest::addColumn<double>("waitMs");
        QTest::addColumn<double>("execMs");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("status"); // empty: no snapshot
        QTest::newRow("fast") << 1.0 << 2.0 << false << QString();
        QTest::newRow("both at threshold") << 100.0 << 100.0 << false << QString();
        QTest::newRow("wait just over") << 100.001 << 0.0 << false << QStringLiteral("slow");
        QTest::newRow("exec just over") << 0.0 << 100.001 << false << QStringLiteral("slow");
        QTest::newRow("failed fast") << 0.4 << 0.5 << true << QStringLiteral("failed");
        QTest::newRow("failed slow") << 0.0 << 500.0 << true << QStringLiteral("failed");
    }

    void slowThresholdIsStrict()
    {
        QFETCH(double, waitMs);
        QFETCH(double, execMs);
        QFETCH(bool, failed);
        QFETCH(QString, status);
        ManualClock clock;
        DatabaseContentionTracker tracker(clock);
        const qint64 id = tracker.begin(DatabaseOperationKind::Read, QStringLiteral("op"));
        tracker.markExecutionStarted(id);
        const auto snapshot = tracker.complete(id, waitMs, execMs, failed, 100.0);
        QCOMPARE(snapshot.has_value(), !status.isEmpty());
        if (!snapshot)
            return;
        QCOMPARE(snapshot->activeReadCount, 0);
        QCOMPARE(snapshot->activeReadLabels, QStringLiteral("none"));
        QCOMPARE(snapshot->activeWriteLabels, QStringLiteral("none"));
        QCOMPARE(snapshot->recentWriteLabels, QStringLiteral("none"));
        QCOMPARE(snapshot->recentReadLabels,
                 QStringLiteral("op [%1, wait_ms=%2, exec_ms=%3]").arg(status).arg(qRound64(waitMs)).arg(qRound64(execMs)));
    }

    void snapshotListsFiveOldestActiveAndRecentWithinTheWindow()
    {
        ManualClock clock(1000.0);
        DatabaseContentionTracker tracker(clock);

        // Completed reads: one 10.5 s before the snapshot, one exactly 10.0 s before.
        const qint64 old = tracker.begin(DatabaseOperationKind::Read, QStringLiteral("too old"));
        tracker.complete(old, 1, 1, false, 100);
        clock.advance(0.5);
        const qint64 edge = tracker.begin(DatabaseOperationKind::Read, QStringLiteral("edge"));
        tracker.complete(edge, 1, 2, false, 100);

        QList<qint64> active;
        for (int i = 0; i < 7; ++i) {
            active.append(tracker.begin(DatabaseOperationKind::Read, QStringLiteral("r%1").arg(i)));
            clock.advance(1.0);
        }
        tracker.markExecutionStarted(active[0]);
        clock.set(1010.5);
        const qint64 slow = tracker.begin(DatabaseOperationKind::Write, QStringLiteral("w"));
        const auto snapshot = tracker.complete(slow, 0, 150, false, 100);
        QVERIFY(snapshot);
        QCOMPARE(snapshot->activeReadCount, 7);
        QCOMPARE(snapshot->activeWriteCount, 0);
        const QStringList items = snapshot->activeReadLabels.split(QStringLiteral(" | "));
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.first(), QStringLiteral("r0 [executing, age_ms=10000, main, qos=userInteractive]"));
        QCOMPARE(items.last(), QStringLiteral("r4 [waiting, age_ms=6000, main, qos=userInteractive]"));
        QCOMPARE(snapshot->recentReadLabels, QStringLiteral("edge [ok, wait_ms=1, exec_ms=2]"));
        QCOMPARE(snapshot->recentWriteLabels, QStringLiteral("w [slow, wait_ms=0, exec_ms=150]"));
    }

    void secondExecutionMarkKeepsTheFirstTime()
    {
        ManualClock clock(0);
        DatabaseContentionTracker tracker(clock);
        const qint64 held = tracker.begin(DatabaseOperationKind::Read, QStringLiteral("held"));
        clock.advance(1);
        tracker.markExecutionStarted(held);
        clock.advance(1);
        tracker.markExecutionStarted(held);
        tracker.markExecutionStarted(999); // unknown: ignored
        const auto snapshot = tracker.complete(tracker.begin(DatabaseOperationKind::Read, QStringLiteral("x")), 0, 0, true, 100);
        QCOMPARE(snapshot->activeReadLabels, QStringLiteral("held [executing, age_ms=2000, main, qos=userInteractive]"));
    }

    void recentListIsBoundedAndUnknownIdsChangeNothing()
    {
        ManualClock clock;
        DatabaseContentionTracker tracker(clock);
        for (int i = 0; i < 41; ++i)
            tracker.complete(tracker.begin(DatabaseOperationKind::Write, QString::number(i)), 0, 0, false, 100);
        const auto recent = tracker.recentOperations();
        QCOMPARE(recent.size(), 40);
        QCOMPARE(recent.first().label, QStringLiteral("1"));
        QCOMPARE(tracker.complete(12345, 0, 500, true, 100), std::nullopt);
        QCOMPARE(tracker.complete(41, 0, 500, true, 100), std::nullopt); // already completed
        QCOMPARE(tracker.recentOperations().size(), 40);
        QCOMPARE(tracker.recentOperations().last().label, QStringLiteral("40"));
    }

    void roundsHalfAwayFromZero()
    {
        QCOMPARE(roundHalfAwayFromZero(2.5), 3);
        QCOMPARE(roundHalfAwayFromZero(250.7), 251);
        QCOMPARE(roundHalfAwayFromZero(-2.5), -3);
        QCOMPARE(roundHalfAwayFromZero(3.4), 3);
    }
};

QTEST_GUILESS_MAIN(ContentionTrackerTests)
#include "tst_contention_tracker.moc"
