// The goal header's figures and bars and the goal flow's cards.

#include "Models/Goals/DayGoalCardRules.h"
#include "Models/Goals/DayGoalHeaderRules.h"
#include "Models/Goals/DistractionLossTracker.h"

#include <QTest>

using namespace DayGoalHeaderRules;

namespace {

TargetCategoryProgress progress(const QString& name, double seconds) { return {name, name, u"#AC59FF"_qs, seconds}; }

double sum(const QList<double>& widths)
{
    double total = 0;
    for (double w : widths)
        total += w;
    return total;
}

} // namespace

class DayGoalRulesTest : public QObject {
    Q_OBJECT

private slots:
    void dayPanelTitlesFollowTheShownDay_data()
    {
        QTest::addColumn<QDate>("shown");
        QTest::addColumn<QString>("targets");
        QTest::addColumn<QString>("summary");
        QTest::newRow("today") << QDate(2025, 12, 9) << u"Today’s targets"_qs << u"Your day so far"_qs;
        QTest::newRow("yesterday") << QDate(2025, 12, 8) << u"Yesterday’s targets"_qs << u"Your day yesterday"_qs;
        QTest::newRow("a week before") << QDate(2025, 12, 2) << u"Targets for Tue, Dec 2"_qs
                                       << u"Your day on Tue, Dec 2"_qs;
        QTest::newRow("not known") << QDate() << u"Today’s targets"_qs << u"Your day so far"_qs;
    }

    void dayPanelTitlesFollowTheShownDay()
    {
        QFETCH(QDate, shown);
        QFETCH(QString, targets);
        QFETCH(QString, summary);
        const DayPanelTitles titles = dayPanelTitles(shown, QDate(2025, 12, 9), u"en_US"_qs);
        QCOMPARE(titles.targets, targets);
        QCOMPARE(titles.summary, summary);
    }

    void focusBarWidths()
    {
        // Track 37, four segments: 34 less three gaps of 2.55.
        const FocusBarLayout narrow = focusBar({progress(u"A"_qs, 1), progress(u"B"_qs, 1), progress(u"C"_qs, 1),
                                                progress(u"D"_qs, 1)},
                                               3600, 4, 40, 3, 2.55, 3);
        QCOMPARE(narrow.trackWidth, 37.0);
        QCOMPARE(qRound(narrow.availableWidth * 100), 2635);

        const QList<TargetCategoryProgress> half{progress(u"A"_qs, 1200), progress(u"B"_qs, 0), progress(u"C"_qs, 600)};
        const FocusBarLayout halfway = focusBar(half, 3600, 1800, 206, 3, 2.55, 3);
        QCOMPARE(halfway.segments.size(), 2); // the one without time is left out
        QCOMPARE(qRound(sum(halfway.widths) * 1000), qRound(halfway.availableWidth / 2 * 1000));
        QVERIFY(!halfway.isFulfilled);

        // Above the target: the whole width, in shares of the total.
        const FocusBarLayout above = focusBar({progress(u"A"_qs, 3000), progress(u"B"_qs, 1000)}, 3600, 4000, 206, 3, 2.55, 3);
        QCOMPARE(qRound(sum(above.widths) * 1000), qRound(above.availableWidth * 1000));
        QCOMPARE(qRound(above.widths[0] * 1000), qRound(above.availableWidth * 0.75 * 1000));
        QVERIFY(above.isFulfilled);

        // Target 0: never fulfilled, shares of the whole width.
        const FocusBarLayout noTarget = focusBar({progress(u"A"_qs, 100), progress(u"B"_qs, 300)}, 0, 400, 206, 3, 2.55, 3);
        QVERIFY(!noTarget.isFulfilled);
        QCOMPARE(qRound(sum(noTarget.widths) * 1000), qRound(noTarget.availableWidth * 1000));

        // Reached through time not shown in the segments: fulfilled, partly covered.
        const FocusBarLayout reached = focusBar({progress(u"A"_qs, 600)}, 3600, 3600, 206, 3, 2.55, 3);
        QVERIFY(reached.isFulfilled);
        QVERIFY(sum(reached.widths) < reached.availableWidth);
        QVERIFY(focusBar({}, 3600, 0, 206, 3, 2.55, 3).widths.isEmpty());
    }

    void figures()
    {
        const QLocale english(QLocale::English);
        QCOMPARE(formatCompactHours(0, english), u"0"_qs);
        QCOMPARE(formatCompactHours(3600, english), u"1"_qs);
        QCOMPARE(formatCompactHours(3610, english), u"1"_qs);
        QCOMPARE(formatCompactHours(3636, english), u"1.0"_qs);
        QCOMPARE(formatCompactHours(5400, english), u"1.5"_qs);
        QCOMPARE(formatCompactHours(9000, english), u"2.5"_qs);
        QVERIFY(!isFocusPastTarget(3600, 3600));
        QVERIFY(isFocusPastTarget(3600, 3601));
        // Limit 0: nothing used, never past the budget.
        QCOMPARE(distractionUsedRatio(600, 0), 0.0);
        QVERIFY(!isDistractionPastBudget(0, 600));
        QVERIFY(distractionSummarySuffix(0, 600).startsWith(u"/ "_qs));
        QVERIFY(!distractionSummarySuffix(0, 600).endsWith(u" used"_qs));
        // Past the budget: the time used, " used" after the limit.
        QVERIFY(isDistractionPastBudget(7200, 7800));
        QVERIFY(distractionSummarySuffix(7200, 7800).endsWith(u" used"_qs));
        QCOMPARE(distractionSummaryValue(7200, 7800), u"2h 10m"_qs);
        QCOMPARE(distractionSummaryValue(7200, 3000), u"1h 10m"_qs); // the time left
        QCOMPARE(distractionSummaryValue(0, 7800), u"0m"_qs);
    }

    void legendAndDistractionBar()
    {
        QCOMPARE(visibleLegendCount({220, 10, 10}), 0);
        QCOMPARE(visibleLegendCount({40, 40, 40}), 3);
        QCOMPARE(visibleLegendCount({90, 90, 10}), 2);

        // The header's frame: the loss capsule of 0.2 to 0.3.
        const DistractionBarGeometry header = distractionBar(259, 14, 0.5, 0.2, 0.3);
        QCOMPARE(header.lossStart, 55.0);
        QCOMPARE(header.lossWidth, 25.5);
        QCOMPARE(distractionBar(259, 14, -1).remainingWidth, 255.0);
        QCOMPARE(distractionBar(259, 14, 2).remainingWidth, 0.0);
        QCOMPARE(distractionBar(259, 4, 0).inset, 0.0);
        QCOMPARE(distractionBar(259, 14, 0.5, 0.3, 0.3).lossWidth, 0.0);
        QCOMPARE(shakeOffset(1.5, 3, 0.5), -1.5);
        QVERIFY(qAbs(shakeOffset(1.5, 3, 1)) < 1e-9);
    }

    void lossSnapshots()
    {
        ManualClock clock;
        DistractionLossTracker tracker(clock);
        // One second more: no snapshot, no shake; a second and a half: both.
        QVERIFY(!tracker.animate(600, 601, 3600, false));
        QVERIFY(!tracker.snapshot());
        QVERIFY(!tracker.animate(601, 600, 3600, false));
        QVERIFY(tracker.animate(900, 901.5, 3600, false));
        QCOMPARE(tracker.impactToken(), 1);
        QCOMPARE(tracker.snapshot()->startRatio, 0.25);

        // Two growths 0.5 s apart: the second snapshot lives 0.76 s after the second.
        clock.advance(0.5);
        const QUuid first = tracker.snapshot()->token;
        QVERIFY(tracker.animate(901.5, 1800, 3600, false));
        QVERIFY(tracker.snapshot()->token != first);
        QCOMPARE(tracker.impactToken(), 2);
        clock.advance(0.5);
        QVERIFY(tracker.snapshot()); // 1 s after the first growth
        clock.advance(0.25);
        QVERIFY(tracker.snapshot());
        clock.advance(0.02);
        QVERIFY(!tracker.snapshot());

        // Limit 0: a divisor of one second, both ratios 1.
        QVERIFY(tracker.animate(5, 60, 0, false));
        QCOMPARE(tracker.snapshot()->startRatio, 1.0);
        QCOMPARE(tracker.snapshot()->endRatio, 1.0);
        tracker.clear();
        QVERIFY(!tracker.snapshot());
        // Reduce motion: nothing recorded.
        QVERIFY(!tracker.animate(0, 600, 3600, true));
        QVERIFY(!tracker.snapshot());
    }

    // Review badges: a focus target of 0 is always met; a limit of 0 only
    // without distracted time.
    void reviewCards()
    {
        using DayGoalCardRules::reviewSucceeded;
        QVERIFY(reviewSucceeded(DayGoalCategoryKind::focus, 0, 0));
        QVERIFY(reviewSucceeded(DayGoalCategoryKind::focus, 0, 1200));
        QVERIFY(reviewSucceeded(DayGoalCategoryKind::distraction, 0, 0));
        QVERIFY(!reviewSucceeded(DayGoalCategoryKind::distraction, 0, 1));
        QVERIFY(!reviewSucceeded(DayGoalCategoryKind::distraction, 3600, 3601));
        QCOMPARE(DayGoalCardRules::progressRatio(0, 1200), 0.0);
        QCOMPARE(DayGoalCardRules::progressRatio(3600, 7200), 1.0);
        // The flow's canvas: scale 1 at 1248 × 728, 0.5 at 648 × 728 and 1248 × 388.
        QCOMPARE(DayGoalCardRules::canvasScale(1248, 728), 1.0);
        QCOMPARE(DayGoalCardRules::canvasScale(648, 728), 0.5);
        QCOMPARE(DayGoalCardRules::canvasScale(1248, 388), 0.5);
        QCOMPARE(DayGoalCardRules::canvasScale(3000, 3000), 1.0);
    }
};

QTEST_GUILESS_MAIN(DayGoalRulesTest)
#include "tst_day_goal_rules.moc"
