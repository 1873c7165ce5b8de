#include "Core/Recording/ActiveDisplayTracker.h"
#include "Platform/Clock.h"

#include <QSignalSpy>
#include <QTest>

#include <mutex>

namespace {

// Two side-by-side displays and a pointer the test moves.
struct FakeScreens {
    std::mutex mutex;
    QPoint pointer{100, 100};
    QList<CaptureDisplay> displays{{1, QRect(0, 0, 1920, 1080), true, QStringLiteral("left")},
                                   {2, QRect(1920, 0, 1920, 1080), false, QStringLiteral("right")}};

    ActiveDisplayTracker::Source source()
    {
        return {[this]() -> std::optional<QPoint> {
                    std::lock_guard lock(mutex);
                    return pointer;
                },
                [this] {
                    std::lock_guard lock(mutex);
                    return displays;
                }};
    }
    void moveTo(QPoint p)
    {
        std::lock_guard lock(mutex);
        pointer = p;
    }
};

// The published id after letting queued deliveries run.
std::optional<quint32> settle(ActiveDisplayTracker& tracker)
{
    QCoreApplication::processEvents();
    QTest::qWait(10);
    return tracker.activeDisplayID();
}

} // namespace

class ActiveDisplayTrackerTests : public QObject {
    Q_OBJECT

private slots:
    void publishesAfterTwoAgreeingSamplesPastTheDebounce()
    {
        FakeScreens screens;
        ManualClock clock(0);
        ActiveDisplayTracker tracker(screens.source(), 0.1, 400, 10, clock);
        QSignalSpy changes(&tracker, &ActiveDisplayTracker::activeDisplayIDChanged);

        tracker.sampleNow(); // candidate only
        QCOMPARE(settle(tracker), std::nullopt);
        clock.advance(0.3);
        tracker.sampleNow(); // too soon
        QCOMPARE(settle(tracker), std::nullopt);
        clock.advance(0.1);
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(1));

        // A move to the other display and back before the next sample changes nothing.
        screens.moveTo({2500, 500});
        screens.moveTo({100, 100});
        clock.advance(10);
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(1));
        QCOMPARE(changes.count(), 1);

        screens.moveTo({2500, 500});
        tracker.sampleNow();
        clock.advance(10);
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(2));
        QCOMPARE(changes.count(), 2);

        // Off every screen: the last value stays.
        screens.moveTo({-500, -500});
        clock.advance(10);
        tracker.sampleNow();
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(2));
    }

    void zeroDebounceStillNeedsTwoSamplesAndLimitsAreClamped()
    {
        FakeScreens screens;
        ManualClock clock(0);
        ActiveDisplayTracker tracker(screens.source(), 0, -5, 10, clock);
        QCOMPARE(tracker.pollHz(), 0.01);
        QCOMPARE(tracker.debounceSeconds(), 0.0);
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::nullopt);
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(1));
    }

    void hysteresisDecidesWhereDisplaysOverlap()
    {
        FakeScreens screens;
        screens.displays = {{1, QRect(0, 0, 1000, 1000), true, {}}, {2, QRect(900, 0, 1000, 1000), false, {}}};
        ManualClock clock(0);
        ActiveDisplayTracker tracker(screens.source(), 0.1, 0, 10, clock);
        // Inside both frames, but well inside only the second one.
        screens.moveTo({995, 500});
        tracker.sampleNow();
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(2));

        // Within the margin of a display that nothing else covers still counts for it.
        screens.displays = {{7, QRect(0, 0, 1000, 1000), true, {}}};
        screens.moveTo({3, 3});
        tracker.handleDisplayChange();
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(7));
    }

    void displayChangeKeepsTheValueUntilASampleConfirms()
    {
        FakeScreens screens;
        ManualClock clock(0);
        ActiveDisplayTracker tracker(screens.source(), 0.1, 0, 10, clock);
        tracker.sampleNow();
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(1));
        screens.moveTo({2500, 500});
        tracker.handleDisplayChange(); // candidate reset and an immediate sample
        QCOMPARE(settle(tracker), std::optional<quint32>(1));
        tracker.sampleNow();
        QCOMPARE(settle(tracker), std::optional<quint32>(2));
    }
};

QTEST_GUILESS_MAIN(ActiveDisplayTrackerTests)
#include "tst_active_display_tracker.moc"
