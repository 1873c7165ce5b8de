// The main window's shell models: the logical day (04:00 to 04:00) and its
// functions, Monday-first weeks across daylight-saving changes and month
// ends, the sidebar's tabs, and the timeline card as the views show it.
// Runs with TZ=America/New_York (see tests/CMakeLists.txt).

#include "Models/Timeline/TimelineActivity.h"
#include "Models/TimelineShellModels.h"
#include "Utilities/TimelineWeekRange.h"

#include <QTest>

namespace {

QDateTime at(int y, int m, int d, int h = 12, int min = 0) { return QDateTime(QDate(y, m, d), QTime(h, min)); }

TimelineCard card(std::optional<qint64> recordId, const QString& start, const QString& end,
                  const QString& day = QStringLiteral("2025-12-08"))
{
    TimelineCard c;
    c.recordId = recordId;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.day = day;
    c.title = QStringLiteral("Wrote the report");
    c.category = QStringLiteral("Work");
    c.subcategory = QStringLiteral("Docs");
    return c;
}

} // namespace

class TimelineShellModelsTest : public QObject {
    Q_OBJECT

private slots:
    void logicalDayFollowsTheFourOClockBoundary()
    {
        // 02:30 on 9 December: the 8th is still today.
        const QDateTime early = at(2025, 12, 9, 2, 30);
        QCOMPARE(timelineDisplayDate(at(2025, 12, 9), early), at(2025, 12, 8));
        QVERIFY(timelineIsToday(at(2025, 12, 8), early));
        QVERIFY(!canNavigateForward(at(2025, 12, 8), early));
        QVERIFY(canNavigateForward(at(2025, 12, 7), early));

        // From 04:00 the 9th is today and the 8th can move forward.
        const QDateTime four = at(2025, 12, 9, 4, 0);
        QCOMPARE(timelineDisplayDate(at(2025, 12, 9), four), at(2025, 12, 9));
        QVERIFY(!timelineIsToday(at(2025, 12, 8), four));
        QVERIFY(canNavigateForward(at(2025, 12, 8), four));

        // Only the hour of `now` counts; with now == date it is the date's own logical day.
        QCOMPARE(timelineDisplayDate(at(2025, 12, 8, 2, 0), at(2025, 12, 9, 10, 0)), at(2025, 12, 8));
        QCOMPARE(timelineDisplayDate(at(2025, 12, 8, 2, 0), at(2025, 12, 8, 2, 0)), at(2025, 12, 7));
        QCOMPARE(normalizedTimelineDate(QDateTime(QDate(2025, 12, 8), QTime(23, 59, 59))), at(2025, 12, 8));
    }

    void weeksRunFromMondayFourOClock()
    {
        // Monday 02:30 belongs to the week before; Monday 04:00 starts a week.
        const TimelineWeekRange before = TimelineWeekRange::containing(at(2025, 12, 8, 2, 30));
        QCOMPARE(before.weekStart, at(2025, 12, 1, 4, 0));
        const TimelineWeekRange week = TimelineWeekRange::containing(at(2025, 12, 8, 4, 0));
        QCOMPARE(week.weekStart, at(2025, 12, 8, 4, 0));
        QCOMPARE(week.weekEnd, at(2025, 12, 15, 4, 0));
        QCOMPARE(TimelineWeekRange::containing(at(2025, 12, 14, 23, 0)), week);
        QCOMPARE(week.title(), QStringLiteral("December 8 - December 14"));
        QCOMPARE(week.days.first().dayString, QStringLiteral("2025-12-08"));
        QCOMPARE(week.days.last().dayNumber, QStringLiteral("14"));

        QVERIFY(week.contains(week.weekStart));
        QVERIFY(!week.contains(week.weekEnd));
        QVERIFY(week.contains(week.weekEnd.addSecs(-60))); // Monday 03:59 is still Sunday's

        QVERIFY(!week.canNavigateForward(at(2025, 12, 10)));
        QVERIFY(before.canNavigateForward(at(2025, 12, 10)));
        QVERIFY(week.containsToday(at(2025, 12, 10)));

        // Across a year end the title names both months.
        QCOMPARE(TimelineWeekRange::containing(at(2025, 12, 31)).title(), QStringLiteral("December 29 - January 4"));
    }

    void daylightSavingWeeksKeepSevenDaysAndTheirTitle()
    {
        // Clocks go forward on Sunday 9 March 2025 and back on Sunday 2 November 2025.
        for (const QDateTime& date : {at(2025, 3, 5), at(2025, 10, 29)}) {
            const TimelineWeekRange week = TimelineWeekRange::containing(date);
            QCOMPARE(week.days.size(), 7);
            QSet<QString> days;
            for (const TimelineWeekDay& day : week.days) {
                days.insert(day.dayString);
                QCOMPARE(day.date.time(), QTime(12, 0));
            }
            QCOMPARE(days.size(), 7);
            QCOMPARE(week.weekEnd.time(), QTime(4, 0));
            QCOMPARE(week.weekStart.date().addDays(7), week.weekEnd.date());
        }
        QCOMPARE(TimelineWeekRange::containing(at(2025, 3, 5)).title(), QStringLiteral("March 3 - March 9"));
        QCOMPARE(TimelineWeekRange::containing(at(2025, 3, 5)).weekStart.secsTo(
                     TimelineWeekRange::containing(at(2025, 3, 5)).weekEnd),
                 167 * 3600);
    }

    void sidebarListsTheEightTabsInOrder()
    {
        QStringList names, analytics;
        for (SidebarIcon icon : SidebarIcons::allCases()) {
            names << SidebarIcons::displayName(icon);
            analytics << SidebarIcons::analyticsTabName(icon);
        }
        QCOMPARE(names, (QStringList{"Timeline", "Daily", "Weekly", "Chat", "Flow", "Agents", "Support", "Settings"}));
        QCOMPARE(analytics, (QStringList{"timeline", "daily", "weekly", "dashboard", "flow", "agents", "bug_report",
                                         "settings"}));
        QCOMPARE(SidebarIcons::assetName(SidebarIcon::bug), std::nullopt);
        QCOMPARE(SidebarIcons::systemNameFallback(SidebarIcon::settings), QStringLiteral("gearshape.fill"));
        QCOMPARE(TimelineModes::fromRawValue(QStringLiteral("week")), TimelineMode::week);
        QCOMPARE(TimelineModes::fromRawValue(QStringLiteral("month")), std::nullopt);
    }

    void badgesShowOnlyOnDailyAndSupport()
    {
        for (SidebarIcon icon : SidebarIcons::allCases()) {
            const bool expected = icon == SidebarIcon::daily || icon == SidebarIcon::bug;
            QCOMPARE(SidebarIcons::showsBadge(icon, true, 3), expected);
            QVERIFY(!SidebarIcons::showsBadge(icon, false, 0));
        }
        QVERIFY(SidebarIcons::showsBadge(SidebarIcon::daily, true, 0));
        QVERIFY(!SidebarIcons::showsBadge(SidebarIcon::bug, true, 0));
    }

    void stableIdsAndHashes()
    {
        QCOMPARE(TimelineActivity::stableHash(QString()), QStringLiteral("45h"));
        QCOMPARE(TimelineActivity::stableHash(QStringLiteral("abc")), QStringLiteral("3772q3"));

        // The same record twice: the repeat gets a suffix.
        const auto repeated = TimelineActivity::build({card(7, "9:00 AM", "9:30 AM"), card(7, "10:00 AM", "10:30 AM"),
                                                       card(7, "11:00 AM", "11:30 AM")});
        QCOMPARE(repeated.at(0).id, QStringLiteral("record:7"));
        QCOMPARE(repeated.at(1).id, QStringLiteral("record:7-1"));
        QCOMPARE(repeated.at(2).id, QStringLiteral("record:7-2"));

        // Without record or batch: the times and a hash of the texts; the
        // summary plays no part, the title does.
        TimelineCard loose = card(std::nullopt, "9:00 AM", "9:30 AM");
        const QString id = TimelineActivity::build({loose}).first().id;
        QVERIFY(id.startsWith(QStringLiteral("batch:unknown-")));
        loose.summary = QStringLiteral("something else");
        QCOMPARE(TimelineActivity::build({loose}).first().id, id);
        loose.title = QStringLiteral("Another title");
        QVERIFY(TimelineActivity::build({loose}).first().id != id);
        // Copies with a new title or category keep the id.
        const TimelineActivity activity = TimelineActivity::build({card(std::nullopt, "9:00 AM", "9:30 AM")}).first();
        QCOMPARE(activity.withTitle(QStringLiteral("New")).id, activity.id);
        QCOMPARE(activity.withCategory(QStringLiteral("Play")).category, QStringLiteral("Play"));
    }

    void clockTextsBecomeInstantsOnTheLogicalDay_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QDateTime>("startTime");
        QTest::addColumn<QDateTime>("endTime");
        QTest::newRow("across midnight") << "11:30 PM" << "12:15 AM" << at(2025, 12, 8, 23, 30) << at(2025, 12, 9, 0, 15);
        QTest::newRow("after midnight") << "1:00 AM" << "2:00 AM" << at(2025, 12, 9, 1, 0) << at(2025, 12, 9, 2, 0);
        QTest::newRow("across four") << "3:30 AM" << "4:30 AM" << at(2025, 12, 9, 3, 30) << at(2025, 12, 9, 4, 30);
        QTest::newRow("daytime") << "9:05 AM" << "10:00 AM" << at(2025, 12, 8, 9, 5) << at(2025, 12, 8, 10, 0);
    }

    void clockTextsBecomeInstantsOnTheLogicalDay()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        const auto built = TimelineActivity::build({card(1, start, end)});
        QCOMPARE(built.size(), 1);
        QTEST(built.first().startTime, "startTime");
        QTEST(built.first().endTime, "endTime");
    }

    void unreadableCardsAreLeftOut()
    {
        QCOMPARE(TimelineActivity::build({card(1, "25:00", "9:00 AM"), card(2, "9:00 AM", "9:30 AM", "not a day")}).size(),
                 0);
    }
};

QTEST_GUILESS_MAIN(TimelineShellModelsTest)
#include "tst_timeline_shell_models.moc"
