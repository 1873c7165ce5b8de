// Where blocks, labels and the recording window go on the day canvas and in
// the week grid, the rules the cards follow (colours, compact layouts,
// titles) and the thinking spinner's animation, without a window.

#include "Models/Timeline/TimelineDays.h"
#include "Models/Timeline/TimelinePositioning.h"
#include "Models/Timeline/TimelineSpinner.h"

#include <QtTest>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

TimelineDisplaySegment segment(const QDateTime& start, const QDateTime& end, const QString& category = QStringLiteral("Work"))
{
    TimelineActivity lead;
    lead.id = start.toString(Qt::ISODate);
    lead.startTime = start;
    lead.endTime = end;
    lead.title = QStringLiteral("Card");
    lead.category = category;
    return TimelineDisplaySegment(lead, start, end);
}

TimelineCategory category(const QString& name, const QString& colorHex)
{
    TimelineCategory c;
    c.name = name;
    c.colorHex = colorHex;
    return c;
}

PositionedActivity weekCard(int column, double y, double height = 20)
{
    PositionedActivity card;
    card.columnIndex = column;
    card.yPosition = y;
    card.height = height;
    return card;
}

} // namespace

class TimelinePositioningTest : public QObject {
    Q_OBJECT

private slots:
    void dayBlocksStandAtTheirClockTimes_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("minutes");
        QTest::newRow("04:00 for an hour") << local(2024, 3, 5, 4, 0) << local(2024, 3, 5, 5, 0) << 1.0 << 166.0 << 60.0;
        QTest::newRow("one minute is 10 high") << local(2024, 3, 5, 10, 0) << local(2024, 3, 5, 10, 1) << 1009.0 << 10.0 << 1.0;
        QTest::newRow("five minutes are 12 high") << local(2024, 3, 5, 10, 0) << local(2024, 3, 5, 10, 5) << 1009.0 << 12.0 << 5.0;
        QTest::newRow("03:59 in the last slot") << local(2024, 3, 6, 3, 59) << local(2024, 3, 6, 4, 0) << 4030.2 << 10.0 << 1.0;
        QTest::newRow("00:30") << local(2024, 3, 6, 0, 30) << local(2024, 3, 6, 1, 0) << 3445.0 << 82.0 << 30.0;
        QTest::newRow("seconds do not move the top") << local(2024, 3, 5, 9, 15, 59) << local(2024, 3, 5, 9, 30) << 883.0
                                                     << (14.0 + 1.0 / 60) * 2.8 - 2 << 14.0 + 1.0 / 60;
        QTest::newRow("end before start") << local(2024, 3, 5, 10, 0) << local(2024, 3, 5, 9, 0) << 1009.0 << 10.0 << 0.0;
    }

    void dayBlocksStandAtTheirClockTimes()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        const QList<PositionedActivity> blocks = DayCanvasGeometry::positionedActivities({segment(start, end)}, 168);
        QCOMPARE(blocks.size(), 1);
        QTEST(blocks[0].yPosition, "y");
        QTEST(blocks[0].height, "height");
        QTEST(blocks[0].durationMinutes, "minutes");
        QCOMPARE(blocks[0].timeLabel, TimelineDays::shortTime(start) + QStringLiteral(" - ") + TimelineDays::shortTime(end));
    }

    void blocksCarryTheirLabelAndIconHosts()
    {
        TimelineDisplaySegment s = segment(local(2024, 3, 5, 9, 5), local(2024, 3, 5, 9, 40));
        s.activity.appSites = AppSites{QStringLiteral("GitHub.com"), QStringLiteral("Slack")};
        const PositionedActivity block = DayCanvasGeometry::positionedActivities({s}, 168).constFirst();
        // The short time style of the process's locale (POSIX English here).
        const QString start = TimelineDays::shortTime(local(2024, 3, 5, 9, 5));
        QVERIFY2(start.startsWith(QStringLiteral("9:05")) && start.endsWith(QStringLiteral("AM")), qPrintable(start));
        QCOMPARE(block.timeLabel, start + QStringLiteral(" - ") + TimelineDays::shortTime(local(2024, 3, 5, 9, 40)));
        QCOMPARE(block.faviconPrimaryHost, std::optional<QString>(QStringLiteral("github.com")));
        // An application's name is never made into a host.
        QCOMPARE(block.faviconSecondaryHost, std::nullopt);
        QCOMPARE(DayCanvasGeometry::hourLabel(4), TimelineDays::shortTime(QDateTime(QDate::currentDate(), QTime(4, 0))));
    }

    void hourLabelsDarkenUpToTheCurrentHour()
    {
        auto futureHours = [](const QDateTime& now) {
            QList<int> hours;
            for (int h = 4; h < 28; ++h) {
                if (DayCanvasGeometry::hourLabelIsFuture(h, now))
                    hours.append(h);
            }
            return hours;
        };
        QCOMPARE(futureHours(local(2024, 3, 5, 10, 15)).constFirst(), 11);
        QCOMPARE(futureHours(local(2024, 3, 5, 10, 15)).size(), 17);
        QCOMPARE(futureHours(local(2024, 3, 6, 2, 30)), QList<int>{27});
        QCOMPARE(DayCanvasGeometry::nowCenteredTargetHourIndex(local(2024, 3, 5, 14, 30)), 8);
        QCOMPARE(DayCanvasGeometry::nowCenteredTargetHourIndex(local(2024, 3, 5, 5, 10)), 0);
        QCOMPARE(DayCanvasGeometry::nowCenteredTargetHourIndex(local(2024, 3, 6, 0, 10)), 18);
        QCOMPARE(DayCanvasGeometry::nowCenteredTargetHourIndex(local(2024, 3, 6, 3, 10)), 21);
    }

    // The first view of today shows now, three quarters of the way down, in a view
    // of any height the window allows; at the day's ends the view stops at
    // the canvas's edge with now still in it.
    void firstViewOfTheDayShowsNow()
    {
        const double hourHeight = DayCanvasGeometry::kDefaultHourHeight;
        const double content = 24 * hourHeight;
        for (const QDateTime& now : {local(2024, 3, 5, 14, 30), local(2024, 3, 5, 4, 10), local(2024, 3, 5, 9, 59),
                                     local(2024, 3, 6, 3, 50)}) {
            for (const double viewport : {300.0, 480.0, 900.0}) {
                const double y = DayCanvasGeometry::nowScrollY(now, hourHeight, viewport, content);
                const double nowY = DayCanvasGeometry::yPosition(now, hourHeight);
                QVERIFY2(y >= 0 && y <= content - viewport, qPrintable(now.toString()));
                QVERIFY2(nowY >= y && nowY < y + viewport - 20, qPrintable(now.toString() + QString::number(viewport)));
            }
        }
        QCOMPARE(DayCanvasGeometry::nowScrollY(local(2024, 3, 5, 14, 30), hourHeight, 480, content), 10.5 * hourHeight - 360);
    }

    // A full day seen in the afternoon: the cards in view rise from the first
    // of them on, not from the day's first card (which put the afternoon's
    // seconds behind the switch), and a tall view does not wait on a long
    // queue either; the cards out of view take their places without rising.
    void entrancesStaggerFromTheFirstCardInView_data()
    {
        QTest::addColumn<double>("viewTop");
        QTest::addColumn<double>("viewHeight");
        QTest::addColumn<QList<int>>("delays");
        // Twelve half-hour cards of 50 points from y 0 to 600.
        const int x = DayCanvasGeometry::kEntranceAtOnce;
        QTest::newRow("afternoon in view") << 340.0 << 130.0
                                           << QList<int>{x, x, x, x, x, x, 0, 30, 60, 90, x, x};
        QTest::newRow("whole day in view, the queue capped")
            << 0.0 << 600.0 << QList<int>{0, 30, 60, 90, 120, 120, 120, 120, 120, 120, 120, 120};
        QTest::newRow("view not laid out yet") << 0.0 << 0.0
                                               << QList<int>{0, 30, 60, 90, 120, 120, 120, 120, 120, 120, 120, 120};
        QTest::newRow("view below every card") << 900.0 << 300.0 << QList<int>(12, x);
        QTest::newRow("card edges touching the view stay out") << 100.0 << 100.0
                                                               << QList<int>{x, x, 0, 30, x, x, x, x, x, x, x, x};
    }

    void entrancesStaggerFromTheFirstCardInView()
    {
        QFETCH(double, viewTop);
        QFETCH(double, viewHeight);
        QFETCH(QList<int>, delays);
        QList<PositionedActivity> blocks;
        for (int i = 0; i < 12; ++i) {
            PositionedActivity block;
            block.yPosition = i * 50;
            block.height = 50;
            blocks.append(block);
        }
        QCOMPARE(DayCanvasGeometry::entranceDelaysMs(blocks, viewTop, viewHeight), delays);
    }

    void weekCardsAndLabels()
    {
        QCOMPARE(WeekGridGeometry::yPosition(local(2024, 3, 5, 9, 0)) + 1, 556.0);
        QCOMPARE(WeekGridGeometry::cardHeight(60), 109.0);
        QCOMPARE(WeekGridGeometry::cardHeight(0), 16.0);
        QCOMPARE(WeekGridGeometry::cardHeight(5), 16.0);
        QCOMPARE(WeekGridGeometry::yPosition(local(2024, 3, 6, 2, 30)) + 1, 2498.5);
        QCOMPARE(WeekGridGeometry::projectionHeight({local(2024, 3, 5, 10, 0), local(2024, 3, 5, 9, 0)}), 16.0);
        QCOMPARE(WeekGridGeometry::cardWidth(8), 0.0);
        QCOMPARE(WeekGridGeometry::cardXPosition(2, 100), 203.0);
        QCOMPARE(WeekGridGeometry::dayWidth(40), 0.0);

        const QStringList expected{QStringLiteral("4:00 AM"), QStringLiteral("12:00 PM"), QStringLiteral("1:00 PM"),
                                   QStringLiteral("12:00 AM"), QStringLiteral("3:00 AM")};
        QCOMPARE((QStringList{WeekGridGeometry::hourLabel(4), WeekGridGeometry::hourLabel(12), WeekGridGeometry::hourLabel(13),
                              WeekGridGeometry::hourLabel(24), WeekGridGeometry::hourLabel(27)}),
                 expected);

        // The recording window keeps clear of what today's cards cover on screen.
        const QList<TimelineDisplaySegment> stretched = WeekGridGeometry::visualBlockingSegments(
            {segment(local(2024, 3, 5, 10, 0), local(2024, 3, 5, 10, 0)), segment(local(2024, 3, 5, 11, 0), local(2024, 3, 5, 12, 0))});
        QCOMPARE(stretched[0].end, local(2024, 3, 5, 10, 9));
        QCOMPARE(stretched[1].end, local(2024, 3, 5, 12, 0));

        QCOMPARE(WeekGridGeometry::effectiveHeight(40, true, 90.0), 94.0);
        QCOMPARE(WeekGridGeometry::effectiveHeight(40, true, 20.0), 40.0);
        QCOMPARE(WeekGridGeometry::effectiveHeight(40, true, std::nullopt), 44.0);
        QCOMPARE(WeekGridGeometry::effectiveHeight(40, false, 90.0), 40.0);
    }

    void weekScrollsToTheRelevantHour()
    {
        const TimelineWeekRange week = TimelineDays::weekContaining(local(2024, 3, 6, 12, 0));
        const QString wednesday = QStringLiteral("2024-03-06");
        const QDateTime elsewhere = local(2024, 4, 1, 12, 0);
        QCOMPARE(WeekGridGeometry::targetHourIndex({weekCard(2, 611.5)}, std::nullopt, week, wednesday, QString(), elsewhere), 5);
        QCOMPARE(WeekGridGeometry::targetHourIndex({weekCard(2, 556)}, std::nullopt, week, wednesday, QString(), elsewhere), 4);
        QCOMPARE(WeekGridGeometry::targetHourIndex({}, std::nullopt, week, wednesday, QString(), elsewhere), 0);
        // Nothing on the selected day, the week holds today at 03:00.
        QCOMPARE(WeekGridGeometry::targetHourIndex({weekCard(0, 556)}, std::nullopt, week, wednesday, QStringLiteral("2024-03-07"),
                                                   local(2024, 3, 8, 3, 0)),
                 22);
        QCOMPARE(WeekGridGeometry::hourIndex(-50, 60), 0);
        QCOMPARE(WeekGridGeometry::hourIndex(5000, 60), 23);

        // Several cards: the earliest of the selected day, in any order; another
        // day's earlier card does not count while the selected day has one.
        const QList<PositionedActivity> several{weekCard(2, 1500), weekCard(0, 556), weekCard(2, 900), weekCard(2, 1200)};
        QCOMPARE(WeekGridGeometry::targetHourIndex(several, std::nullopt, week, wednesday, QString(), elsewhere), 7);
        // Nothing on the selected day, the week without today: the week's earliest card.
        QCOMPARE(WeekGridGeometry::targetHourIndex(several, std::nullopt, week, QStringLiteral("2024-03-07"), QString(), elsewhere),
                 4);
        // Today selected, the recording window above its cards: the window.
        const TimelineRecordingProjectionWindow window{local(2024, 3, 6, 8, 0), local(2024, 3, 6, 8, 15)};
        QCOMPARE(WeekGridGeometry::targetHourIndex(several, window, week, wednesday, wednesday, local(2024, 3, 6, 8, 0)), 3);
    }

    // The cards shown: the hours in view and one more above and below, on
    // whole hours (111 points each).
    void weekShowsCardsNearTheView_data()
    {
        QTest::addColumn<double>("viewTop");
        QTest::addColumn<double>("viewHeight");
        QTest::addColumn<double>("top");
        QTest::addColumn<double>("bottom");
        QTest::newRow("at the top") << 0.0 << 876.0 << -111.0 << 1110.0;
        QTest::newRow("within the first hour") << 110.0 << 876.0 << -111.0 << 1110.0;
        QTest::newRow("at the next hour") << 111.0 << 876.0 << 0.0 << 1221.0;
        QTest::newRow("views of whole hours") << 444.0 << 888.0 << 333.0 << 1554.0;
        QTest::newRow("not laid out yet") << 0.0 << 0.0 << -111.0 << 222.0;
        QTest::newRow("at the end") << 1796.0 << 876.0 << 1665.0 << 2886.0;
    }
    void weekShowsCardsNearTheView()
    {
        QFETCH(double, viewTop);
        QFETCH(double, viewHeight);
        QFETCH(double, top);
        QFETCH(double, bottom);
        const WeekGridGeometry::ShownBand band = WeekGridGeometry::shownBand(viewTop, viewHeight);
        QCOMPARE(band.top, top);
        QCOMPARE(band.bottom, bottom);
    }

    void weekCardsOfTheSmallHoursStandInTheDayBefore_data()
    {
        // Monday 2024-03-04 … Sunday 2024-03-10: a logical day runs from 04:00
        // to 04:00, so midnight to 04:00 is the bottom of the day before.
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("column"); // -1: not in this week
        QTest::addColumn<double>("y");
        QTest::newRow("Wednesday 00:00") << local(2024, 3, 6, 0, 0) << 1 << 1200 * 1.85 + 1;
        QTest::newRow("Wednesday 02:10") << local(2024, 3, 6, 2, 10) << 1 << 1330 * 1.85 + 1;
        QTest::newRow("Wednesday 03:59") << local(2024, 3, 6, 3, 59) << 1 << 1439 * 1.85 + 1;
        QTest::newRow("Wednesday 04:00") << local(2024, 3, 6, 4, 0) << 2 << 1.0;
        QTest::newRow("next Monday 00:00 is Sunday's") << local(2024, 3, 11, 0, 0) << 6 << 1200 * 1.85 + 1;
        QTest::newRow("Monday 03:30 is the week before") << local(2024, 3, 4, 3, 30) << -1 << 0.0;
        QTest::newRow("next Monday 04:00 is the week after") << local(2024, 3, 11, 4, 0) << -1 << 0.0;
    }
    void weekCardsOfTheSmallHoursStandInTheDayBefore()
    {
        QFETCH(QDateTime, start);
        QFETCH(int, column);
        QFETCH(double, y);
        const TimelineWeekRange week = TimelineDays::weekContaining(local(2024, 3, 6, 12, 0));
        const QList<PositionedActivity> cards
            = WeekGridGeometry::positionedActivities({segment(start, start.addSecs(20 * 60)).activity}, week);
        if (column < 0) {
            QVERIFY(cards.isEmpty());
            return;
        }
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].columnIndex, column);
        QCOMPARE(cards[0].yPosition, y);
    }

    void weeklyHoursLabelOverlap()
    {
        const QRectF layer(60, 100, 700, 4032);
        const QList<PositionedActivity> blocks{weekCard(0, 300, 100)};
        const TimelineRecordingProjectionWindow window{local(2024, 3, 5, 10, 0), local(2024, 3, 5, 10, 15)};
        const double windowTop = 100 + 1009; // 10:00 at 168 per hour
        QVERIFY(!WeeklyHoursOverlap::dayCanvas(QRectF(), layer, blocks, window, 168));
        QVERIFY(WeeklyHoursOverlap::dayCanvas(QRectF(500, 420, 80, 20), layer, blocks, window, 168));
        QVERIFY(WeeklyHoursOverlap::dayCanvas(QRectF(500, windowTop + 5, 80, 20), layer, blocks, window, 168));
        QVERIFY(!WeeklyHoursOverlap::dayCanvas(QRectF(500, 1000, 80, 20), layer, blocks, window, 168));

        // Week: column 1 of seven 100-wide columns; the window in today's column.
        const QRectF weekLayer(48, 0, 700, 2664);
        const QList<PositionedActivity> cards{weekCard(1, 200, 50)};
        QVERIFY(WeeklyHoursOverlap::weekGrid(QRectF(48 + 150, 210, 10, 10), weekLayer, cards, std::nullopt, std::nullopt));
        QVERIFY(!WeeklyHoursOverlap::weekGrid(QRectF(48 + 20, 210, 10, 10), weekLayer, cards, std::nullopt, std::nullopt));
        const double projectionTop = 360 * 1.85 + 1;
        QVERIFY(WeeklyHoursOverlap::weekGrid(QRectF(48 + 420, projectionTop + 2, 10, 10), weekLayer, cards, window, 4));
        QVERIFY(!WeeklyHoursOverlap::weekGrid(QRectF(48 + 420, projectionTop + 2, 10, 10), weekLayer, cards, window, std::nullopt));
    }

    void cardColoursFollowTheCategoryByName()
    {
        const QList<TimelineCategory> categories{category(QStringLiteral("Personal"), QStringLiteral("#33AA55")),
                                                 category(QStringLiteral("work"), QStringLiteral("#112233")),
                                                 category(QStringLiteral("Broken"), QStringLiteral("#zz"))};
        QCOMPARE(TimelineCardStyle::dayAccent(QStringLiteral("  Work \n"), categories), QColor(0x11, 0x22, 0x33));
        QCOMPARE(TimelineCardStyle::weekAccent(QStringLiteral("WORK"), categories), QColor(0x11, 0x22, 0x33));
        // Unknown names take the first category's colour.
        QCOMPARE(TimelineCardStyle::dayAccent(QStringLiteral("Gaming"), categories), QColor(0x33, 0xAA, 0x55));
        QCOMPARE(TimelineCardStyle::weekAccent(QString(), categories), QColor(0x33, 0xAA, 0x55));
        // A colour text that does not read: a fixed blue on the canvas, system blue in the week.
        QCOMPARE(TimelineCardStyle::dayAccent(QStringLiteral("Broken"), categories), QColor(0x4F, 0x80, 0xEB));
        QCOMPARE(TimelineCardStyle::weekAccent(QStringLiteral("Broken"), categories), TimelineCardStyle::systemBlue());
        // No categories at all: the first built-in one.
        QCOMPARE(TimelineCardStyle::categoryFor(QStringLiteral("Work"), {}).name,
                 CategoryPersistence::defaultCategories().constFirst().name);
    }

    void cardTextRules()
    {
        QVERIFY(TimelineCardStyle::isSystemCategory(QStringLiteral("System")));
        QVERIFY(TimelineCardStyle::isSystemCategory(QStringLiteral("  system ")));
        QVERIFY(TimelineCardStyle::isSystemCategory(QStringLiteral("SYSTEM")));
        QVERIFY(!TimelineCardStyle::isSystemCategory(QStringLiteral("Systems")));

        QCOMPARE(TimelineCardStyle::displayTitle(QStringLiteral("Processing failed"), 1), QStringLiteral("Processing failed"));
        QCOMPARE(TimelineCardStyle::displayTitle(QStringLiteral("Processing failed"), 2),
                 QStringLiteral("Processing failed \u00B7 2 intervals"));
        QCOMPARE(TimelineCardStyle::displayTitle(QStringLiteral("processing failed"), 3), QStringLiteral("processing failed"));

        QVERIFY(!TimelineCardStyle::dayShowsText(9.9));
        QVERIFY(TimelineCardStyle::dayShowsText(10));
        QVERIFY(!TimelineCardStyle::dayShowsText(qQNaN()));
        QVERIFY(!TimelineCardStyle::dayIsCompact(13, 13));
        QVERIFY(TimelineCardStyle::dayIsCompact(12.9, 13));
        QCOMPARE(TimelineCardStyle::dayVerticalPadding(true, false, 0, 6), 0.0);
        QCOMPARE(TimelineCardStyle::dayVerticalPadding(false, true, 1, 6), 1.0);

        QVERIFY(TimelineCardStyle::weekIsCompact(23.9, 100));
        QVERIFY(TimelineCardStyle::weekIsCompact(24, 39.9));
        QVERIFY(!TimelineCardStyle::weekIsCompact(24, 40));
        QCOMPARE(TimelineCardStyle::weekMaxUnhoveredTitleLines(40, false, false), 2);
        QCOMPARE(TimelineCardStyle::weekMaxUnhoveredTitleLines(3, true, false), 1);
        QCOMPARE(TimelineCardStyle::weekMaxUnhoveredTitleLines(40, false, true), 1);

        QCOMPARE(TimelineCardStyle::secondaryTextFontSize(10), 8.0);
        QCOMPARE(TimelineCardStyle::secondaryTextFontSize(16), 13.0);
        QCOMPARE(TimelineCardStyle::titleFontWeight(QStringLiteral("bold")), std::optional<int>(700));
        QCOMPARE(TimelineCardStyle::titleFontWeight(QStringLiteral("Bold")), std::nullopt);
    }

    void spinnerLoopIsComputedOnce()
    {
        const TimelineSpinnerConfig reference = TimelineSpinnerConfig::reference();
        const TimelineSpinnerAnimation animation(reference);
        QCOMPARE(animation.frameCount(), 90);
        QCOMPARE(animation.values(0).size(), 91);
        // The top-left and bottom-right pixels (phases 0 and 1) peak at the loop's start.
        for (const int pixel : {0, 8}) {
            const QList<double>& values = animation.values(pixel);
            QCOMPARE(*std::max_element(values.begin(), values.end()), values.constFirst());
        }
        TimelineSpinnerConfig fast = reference;
        fast.cycleDuration = 0.001;
        QCOMPARE(TimelineSpinnerAnimation(fast).values(4).size(), 2);

        // Below 0.45 dim to middle, from 0.45 middle to hot.
        QVERIFY(qAbs(TimelineSpinnerAnimation::color(0.45, 1, reference).redF() - 0.878) < 1e-3);
        QVERIFY(qAbs(TimelineSpinnerAnimation::color(0, 1, reference).greenF() - 0.102) < 1e-3);
        QVERIFY(qAbs(TimelineSpinnerAnimation::color(1, 1, reference).greenF() - 0.624) < 1e-3);
        QCOMPARE(TimelineSpinnerAnimation::bloomAlpha(1, reference), 1.0);
        QCOMPARE(TimelineSpinnerAnimation::bloomAlpha(0.5, reference), 0.5);
        QCOMPARE(TimelineSpinnerAnimation::bloomAlpha(0.25, reference), 0.0);

        QCOMPARE(reference.sideLength(), 30.0);
        QCOMPARE(TimelineSpinnerConfig::statusCard().sideLength(), 26.0);
        TimelineSpinnerConfig tiny = reference;
        tiny.gap += 1e-8;
        QCOMPARE(tiny.identityKey(), reference.identityKey());
        tiny.gap += 1e-3;
        QVERIFY(tiny.identityKey() != reference.identityKey());
        QCOMPARE(reference.identityKey().count(QLatin1Char('|')), 22);
    }
};

QTEST_GUILESS_MAIN(TimelinePositioningTest)
#include "tst_timeline_positioning.moc"
