// The review's rules without a window: gestures and previews, exits, keys,
// card scale, durations, summary bars and figures, the playback bar's layout,
// the clock label cache and the wheel adapter.

#include "Core/Review/TimelineReviewGestures.h"
#include "Views/Review/TimelineReviewScrollAdapter.h"

#include <QSignalSpy>
#include <QTest>

using namespace TimelineReviewRules;

Q_DECLARE_METATYPE(std::optional<TimelineReviewRating>)

namespace {

const auto none = std::optional<TimelineReviewRating>();
const auto focused = std::optional(TimelineReviewRating::focused);
const auto distracted = std::optional(TimelineReviewRating::distracted);
const auto neutral = std::optional(TimelineReviewRating::neutral);

} // namespace

class ReviewRulesTest : public QObject {
    Q_OBJECT

private slots:
    void gestures_data()
    {
        QTest::addColumn<QPointF>("translation");
        QTest::addColumn<bool>("allowThreshold");
        QTest::addColumn<std::optional<TimelineReviewRating>>("expected");
        QTest::newRow("139 right springs back") << QPointF(139, 0) << true << none;
        QTest::newRow("141 right") << QPointF(141, 0) << true << focused;
        QTest::newRow("140 right springs back") << QPointF(140, 0) << true << none;
        QTest::newRow("140 left springs back") << QPointF(-140, 0) << true << none;
        QTest::newRow("141 left") << QPointF(-141, 0) << true << distracted;
        QTest::newRow("up-left past 120") << QPointF(-90, -121) << true << neutral;
        QTest::newRow("up-left short of 120") << QPointF(-90, -119) << true << none;
        QTest::newRow("diagonal judged vertically") << QPointF(121, -121) << true << neutral;
        QTest::newRow("straight down") << QPointF(0, 900) << true << none;
        QTest::newRow("down and sideways") << QPointF(300, 301) << true << none;
        QTest::newRow("preview 31") << QPointF(31, 0) << false << focused;
        QTest::newRow("preview 30") << QPointF(30, 0) << false << none;
        QTest::newRow("preview 31 left") << QPointF(-31, 0) << false << distracted;
        QTest::newRow("preview 30 left") << QPointF(-30, 0) << false << none;
        QTest::newRow("preview moving down") << QPointF(40, 45) << false << none;
    }
    void gestures()
    {
        QFETCH(QPointF, translation);
        QFETCH(bool, allowThreshold);
        QFETCH(std::optional<TimelineReviewRating>, expected);
        QCOMPARE(ratingForGesture(translation, allowThreshold), expected);
    }

    void overTheSummaryOnlySidewaysMoves()
    {
        QVERIFY(!isClearlySideways({50, 45})); // 50 is not above 54
        QVERIFY(isClearlySideways({60, 45}));
    }

    void exits()
    {
        QCOMPARE(swipeExitDuration(std::nullopt), 0.24);
        QCOMPARE(swipeExitDuration(QPointF(1200, 0)), 0.18);
        QCOMPARE(swipeExitDuration(QPointF(0, 5000)), 0.18);
        QCOMPARE(swipeExitDuration(QPointF(0, 0)), 0.28);
        QVERIFY(qFuzzyCompare(swipeExitDuration(QPointF(560, 40)), 0.28 - 0.1 * std::hypot(560, 40) / 1200));

        // A button leaves along the rating's direction, 1.6 card lengths away.
        const QPointF up = swipeExitOffset(TimelineReviewRating::neutral, std::nullopt, {340, 440});
        QCOMPARE(up, QPointF(0, -1.6 * 440));
        const QPointF flick = swipeExitOffset(TimelineReviewRating::focused, QPointF(0, 300), {340, 440});
        QCOMPARE(flick, QPointF(0, 704)); // the movement's own direction wins
        QCOMPARE(swipeExitOffset(TimelineReviewRating::focused, QPointF(3, 0), {340, 440}).y(),
                 swipeExitOffset(TimelineReviewRating::focused, std::nullopt, {340, 440}).y());

        QCOMPARE(swipeExitRotation(TimelineReviewRating::focused, QPointF(900, 0), 0), 18.0);
        QCOMPARE(swipeExitRotation(TimelineReviewRating::distracted, QPointF(-90, 0), 0), -5.0);
        QCOMPARE(swipeExitRotation(TimelineReviewRating::neutral, std::nullopt, 3.0), 3.0);
        QCOMPARE(swipeExitRotation(TimelineReviewRating::distracted, std::nullopt, 0.05), -14.0);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("action");
        QTest::newRow("z") << int(Qt::Key_Z) << "z" << int(KeyAction::back);
        QTest::newRow("shift-z") << int(Qt::Key_Z) << "Z" << int(KeyAction::back);
        QTest::newRow("ctrl-z") << int(Qt::Key_Z) << QStringLiteral("\x1a") << int(KeyAction::back);
        QTest::newRow("z on another layout's key") << int(Qt::Key_Y) << "z" << int(KeyAction::back);
        QTest::newRow("x") << int(Qt::Key_X) << "x" << int(KeyAction::none);
        QTest::newRow("space") << int(Qt::Key_Space) << " " << int(KeyAction::togglePlayback);
        QTest::newRow("escape") << int(Qt::Key_Escape) << QString() << int(KeyAction::close);
        QTest::newRow("left") << int(Qt::Key_Left) << QString() << int(KeyAction::rateLeft);
        QTest::newRow("up") << int(Qt::Key_Up) << QString() << int(KeyAction::rateUp);
        QTest::newRow("right") << int(Qt::Key_Right) << QString() << int(KeyAction::rateRight);
        QTest::newRow("down passes on") << int(Qt::Key_Down) << QString() << int(KeyAction::none);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, action);
        QCOMPARE(int(keyAction(key, text)), action);
    }

    void cardScaleFollowsTheArea()
    {
        QCOMPARE(cardScale(380, 440), 1.0);
        QCOMPARE(cardScale(380, 1000), 1.0); // 340 wide at most
        QCOMPARE(cardScale(380, 220), 0.5);  // 170 x 220
        QCOMPARE(cardSize(cardScale(380, 220)), QSizeF(170, 220));
        QCOMPARE(cardScale(10, 10), 0.1);    // never below 34 x 44
        QCOMPARE(cardScale(5000, 5000), 1.4); // never above 476 x 616
        QCOMPARE(progressText(3, 12), QStringLiteral("3/12"));
        QCOMPARE(progressText(1, 0), QStringLiteral("1/1"));
    }

    void durations_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << 30.0 << "0m";
        QTest::newRow("90 s") << 90.0 << "1m";
        QTest::newRow("3599 s") << 3599.0 << "59m";
        QTest::newRow("3600 s") << 3600.0 << "1h";
        QTest::newRow("3660 s") << 3660.0 << "1h 1m";
        QTest::newRow("7200 s") << 7200.0 << "2h";
        QTest::newRow("9000 s") << 9000.0 << "2h 30m";
        QTest::newRow("-120 s") << -120.0 << "0m";
    }
    void durations()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(seconds), text);
    }

    void summaryFiguresAndBars()
    {
        TimelineReviewSummary empty;
        QCOMPARE(empty.ratio(TimelineReviewRating::focused), 0.0);
        QVERIFY(empty.nonZeroRatings().isEmpty());
        QVERIFY(summaryBarWidths(empty, 300).isEmpty());

        TimelineReviewSummary focusOnly;
        focusOnly.durationByRating = {{TimelineReviewRating::neutral, 0}, {TimelineReviewRating::focused, 120}};
        QCOMPARE(focusOnly.nonZeroRatings(), QList<TimelineReviewRating>{TimelineReviewRating::focused});
        QCOMPARE(summaryBarWidths(focusOnly, 300), QList<double>{300});

        TimelineReviewSummary even;
        even.durationByRating = {{TimelineReviewRating::distracted, 60}, {TimelineReviewRating::focused, 60}};
        QCOMPARE(summaryBarWidths(even, 300), (QList<double>{146, 146}));
        QCOMPARE(summaryBarWidths(even, 4), (QList<double>{0, 0}));

        // Segments clipped to the day; unknown ratings add nothing.
        const QList<TimelineReviewRatingSegment> segments{{1, 900, 1100, QStringLiteral("focused")},
                                                          {2, 1100, 1200, QStringLiteral("neutral")},
                                                          {3, 1200, 1300, QStringLiteral("Focused")},
                                                          {4, 1900, 2500, QStringLiteral("distracted")}};
        const TimelineReviewSummary day = TimelineReviewSummary::make(segments, 1000, 2000);
        QCOMPARE(day.durationByRating.value(TimelineReviewRating::focused), 100.0);
        QCOMPARE(day.durationByRating.value(TimelineReviewRating::neutral), 100.0);
        QCOMPARE(day.durationByRating.value(TimelineReviewRating::distracted), 100.0);
        QCOMPARE(day.totalDuration(), 300.0);
        QVERIFY(!timelineReviewRatingFromText(QStringLiteral("Focused")));
    }

    void scrubberLayout()
    {
        const QDateTime start(QDate(2025, 3, 5), QTime(14, 0));
        const QDateTime end = start.addSecs(600);
        // The card's 28-point bar with a 4-point line.
        auto layout = TimelineReviewRules::scrubberLayout(0, 0, start, end, {340, 28}, 4);
        QCOMPARE(layout.track, QRectF(0, 24, 340, 4));
        QCOMPARE(layout.pill, QRectF(0, 5, 48, 16));
        QCOMPARE(layout.labelTime, start);
        layout = TimelineReviewRules::scrubberLayout(900, 300, start, end, {340, 28}, 4);
        QCOMPARE(layout.progress, 1.0); // beyond the end shows the end
        QCOMPARE(layout.pill.right(), 340.0);
        QCOMPARE(layout.played.width(), 340.0);
        QCOMPARE(layout.labelTime, end);
        layout = TimelineReviewRules::scrubberLayout(150, 300, end, start, {340, 28}, 4);
        QCOMPARE(layout.labelTime, end); // a reversed span stays at its start
        QCOMPARE(scrubPosition(-20, 340), 0.0);
        QCOMPARE(scrubPosition(400, 340), 1.0);
        QCOMPARE(scrubPosition(85, 340), 0.25);
    }

    void clockLabelsAreCachedPerMinute()
    {
        TimelineReviewTimeCache cache;
        const QDateTime base(QDate(2025, 3, 5), QTime(10, 15, 5));
        const QString label = cache.string(base);
        QCOMPARE(cache.string(base.addSecs(50)), label);
        QCOMPARE(cache.size(), 1);
        for (int minute = 1; cache.size() <= TimelineReviewTimeCache::limit; ++minute)
            cache.string(base.addSecs(60 * minute));
        QCOMPARE(cache.size(), 501);
        cache.string(base.addDays(3)); // a new minute past the limit empties it first
        QCOMPARE(cache.size(), 1);
    }

    void wheelGestures()
    {
        QStringList events;
        bool accept = true;
        TimelineReviewScrollAdapter adapter({[&](QPointF) { return accept; },
                                             [&] { events << QStringLiteral("began"); },
                                             [&](QPointF d) {
                                                 events << QStringLiteral("changed %1,%2").arg(d.x()).arg(d.y());
                                             },
                                             [&] { events << QStringLiteral("ended"); }});
        // A touchpad with phases and natural scrolling: deltas as they come.
        QVERIFY(adapter.handleWheel({10, 0}, {}, true, Qt::ScrollBegin, true));
        QVERIFY(adapter.handleWheel({30, -2}, {}, true, Qt::ScrollUpdate, true));
        QVERIFY(adapter.handleWheel({5, 0}, {}, true, Qt::ScrollEnd, true));
        QVERIFY(!adapter.handleWheel({40, 0}, {}, true, Qt::ScrollMomentum, true));
        QCOMPARE(events, (QStringList{"began", "changed 10,0", "changed 30,-2", "changed 5,0", "ended"}));

        // A wheel: 8 points per line, signed so that fingers to the right are positive.
        events.clear();
        QVERIFY(adapter.handleWheel({}, {0, 240}, false, Qt::NoScrollPhase, true));
        QCOMPARE(events, (QStringList{"began", "changed 0,-16"}));
        // Outside the review: passed on, and the gesture ends.
        QVERIFY(!adapter.handleWheel({}, {0, 120}, false, Qt::NoScrollPhase, false));
        QCOMPARE(events.last(), QStringLiteral("ended"));

        // Declined in the end phase: still ended, and passed on.
        events.clear();
        QVERIFY(adapter.handleWheel({4, 0}, {}, true, Qt::ScrollUpdate, true));
        accept = false;
        QVERIFY(!adapter.handleWheel({1, 9}, {}, true, Qt::ScrollEnd, true));
        QCOMPARE(events, (QStringList{"began", "changed 4,0", "ended"}));

        // Without phases a gesture ends 150 ms after its last accepted event.
        events.clear();
        accept = true;
        QVERIFY(adapter.handleWheel({}, {-120, 0}, false, Qt::NoScrollPhase, true));
        QVERIFY(adapter.handleWheel({}, {-120, 0}, false, Qt::NoScrollPhase, true));
        QCOMPARE(events, (QStringList{"began", "changed 8,0", "changed 8,0"}));
        QTRY_COMPARE(events.last(), QStringLiteral("ended"));
        QVERIFY(!adapter.isTracking());

        // Removing the review stops tracking without an end.
        events.clear();
        QVERIFY(adapter.handleWheel({}, {-120, 0}, false, Qt::NoScrollPhase, true));
        adapter.stop();
        QTest::qWait(TimelineReviewScrollAdapter::idleEndMs + 100);
        QCOMPARE(events, (QStringList{"began", "changed 8,0"}));
    }
};

QTEST_MAIN(ReviewRulesTest)
#include "tst_review_rules.moc"
