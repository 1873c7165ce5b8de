// The weekly dashboard engine: weeks, card facts and the section builders,
// run under TZ=America/New_York (set for every test by CTest).

#include "Core/Weekly/WeeklyDashboardBuilder.h"
#include "Utilities/StableHash.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

TimelineCard card(const QString& day, const QString& start, const QString& end, const QString& category,
                  const QString& app = QString(), const QString& title = QString())
{
    TimelineCard c;
    c.day = day;
    c.startTimestamp = start;
    c.endTimestamp = end;
    c.category = category;
    c.title = title;
    if (!app.isEmpty())
        c.appSites = AppSites{app, std::nullopt};
    return c;
}

TimelineCategory category(const QString& name, const QString& color, qint64 order, bool idle = false)
{
    TimelineCategory c;
    c.name = name;
    c.colorHex = color;
    c.order = order;
    c.isIdle = idle;
    return c;
}

// The week of Monday 2026-10-26, across the end of daylight-saving time on Sunday 1 November.
const WeeklyDateRange kWeek = WeeklyDateRange::containing(local(2026, 10, 28, 12));

QList<WeeklyCardFact> facts(const QList<TimelineCard>& cards, const QList<TimelineCategory>& categories = {})
{
    QHash<QString, TimelineCategory> lookup;
    for (const TimelineCategory& c : categories)
        if (!lookup.contains(WeeklyDashboardBuilder::normalizedKey(c.name)))
            lookup.insert(WeeklyDashboardBuilder::normalizedKey(c.name), c);
    return WeeklyDashboardBuilder::cardFacts(cards, lookup, kWeek);
}

WeeklyCardFact fact(double start, double end, const QString& category, const QString& app = QStringLiteral("editor"))
{
    WeeklyCardFact f;
    f.dayString = QStringLiteral("2026-10-27");
    f.dayOrder = 1;
    f.startMinute = start;
    f.endMinute = end;
    f.durationMinutes = qint64(std::round(end - start));
    f.categoryKey = WeeklyDashboardBuilder::normalizedKey(category);
    f.categoryName = category;
    f.categoryColorHex = QStringLiteral("112233");
    f.appKey = app;
    f.appName = app;
    return f;
}

} // namespace

Q_DECLARE_METATYPE(WeeklyContextComparisonDay)

class TestWeeklyEngine : public QObject {
    Q_OBJECT

private slots:
    void weekEdges_data();
    void weekEdges();
    void weekLengthAcrossDaylightSaving();
    void shiftsTitleAndNavigation();
    void dayDescriptors();

    void minuteAxis_data();
    void minuteAxis();
    void cardFactRules();
    void normalizedKeysAndDurations();
    void applicationNamesColoursAndKinds_data();
    void applicationNamesColoursAndKinds();

    void workflowWindows_data();
    void workflowWindows();
    void workflowTotalsKeepTheTopSeven();
    void heatmapScores();
    void heatmapEmbeddedDistraction();
    void heatmapSwitchGap_data();
    void heatmapSwitchGap();
    void contextInsightTies_data();
    void contextInsightTies();
    void treemapKeepsEightAppsPerCategory_data();
    void treemapKeepsEightAppsPerCategory();
    void sankeyFolding_data();
    void sankeyFolding();
    void sankeyOtherCategoryKey();
    void overview();
    void previousWeekOnlyChangesTheTreemap();
    void twoBuildsAreIdentical();
    void titleHourLabelAndSourceNameFollowTheLocale_data();
    void titleHourLabelAndSourceNameFollowTheLocale();
    void patternSentenceKeepsNamesHoldingPercent_data();
    void patternSentenceKeepsNamesHoldingPercent();
};

void TestWeeklyEngine::weekEdges_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QDateTime>("expectedStart");
    QTest::newRow("Monday 03:59 belongs to the week before") << local(2026, 3, 16, 3, 59) << local(2026, 3, 9, 4);
    QTest::newRow("Monday 04:00 starts the week") << local(2026, 3, 16, 4) << local(2026, 3, 16, 4);
    QTest::newRow("Sunday 23:59") << local(2026, 3, 22, 23, 59) << local(2026, 3, 16, 4);
    QTest::newRow("the Monday 02:00 after it") << local(2026, 3, 23, 2) << local(2026, 3, 16, 4);
    QTest::newRow("New Year: the ISO week began in December") << local(2027, 1, 1, 12) << local(2026, 12, 28, 4);
    QTest::newRow("New Year's Monday before 04:00") << local(2027, 1, 4, 1) << local(2026, 12, 28, 4);
}

void TestWeeklyEngine::weekEdges()
{
    QFETCH(QDateTime, date);
    QFETCH(QDateTime, expectedStart);
    const WeeklyDateRange week = WeeklyDateRange::containing(date);
    QCOMPARE(week.weekStart, expectedStart);
    QCOMPARE(week.weekEnd, QDateTime(expectedStart.date().addDays(7), QTime(4, 0)));
}

void TestWeeklyEngine::weekLengthAcrossDaylightSaving()
{
    const WeeklyDateRange spring = WeeklyDateRange::containing(local(2026, 3, 4, 12)); // clocks go forward 8 March
    QCOMPARE(spring.weekStart.secsTo(spring.weekEnd), 167 * 3600);
    QCOMPARE(kWeek.weekStart.secsTo(kWeek.weekEnd), 169 * 3600); // clocks go back 1 November
    QCOMPARE(kWeek.weekEnd.time(), QTime(4, 0));
    QCOMPARE(spring.shifted(1).weekStart, local(2026, 3, 9, 4));
}

void TestWeeklyEngine::shiftsTitleAndNavigation()
{
    QCOMPARE(kWeek.shifted(0), kWeek);
    QCOMPARE(kWeek.shifted(-1).shifted(1), kWeek);
    QCOMPARE(kWeek.shifted(-1).weekStart, local(2026, 10, 19, 4));
    QCOMPARE(kWeek.shifted(10).weekStart, local(2027, 1, 4, 4));

    // The title reads weekStart and six days on, never weekEnd.
    WeeklyDateRange inconsistent = kWeek;
    inconsistent.weekEnd = kWeek.weekEnd.addDays(30);
    QCOMPARE(inconsistent.title(), kWeek.title());
    QVERIFY(kWeek.title().contains(QStringLiteral(" - ")));
    QVERIFY2(kWeek.title().contains(QStringLiteral("26")) && kWeek.title().contains(QStringLiteral("1")),
             qPrintable(kWeek.title()));

    const QDateTime now = local(2026, 10, 28, 12);
    QVERIFY(!kWeek.canNavigateForward(now));
    QVERIFY(!kWeek.shifted(1).canNavigateForward(now));
    QVERIFY(kWeek.shifted(-1).canNavigateForward(now));
    QVERIFY(kWeek.shifted(-52).canNavigateForward(now));
}

void TestWeeklyEngine::dayDescriptors()
{
    const QList<WeeklyDayDescriptor> week = WeeklyDays::dayDescriptors(kWeek, {0, 1, 2, 3, 4, 5, 6});
    QStringList ids, labels, days;
    for (const WeeklyDayDescriptor& d : week) {
        ids << d.id;
        labels << d.label;
        days << d.dayString;
        QCOMPARE(d.order, week.indexOf(d));
    }
    QCOMPARE(ids, QStringList({"mon", "tue", "wed", "thu", "fri", "sat", "sun"}));
    QCOMPARE(labels, QStringList({"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"}));
    QCOMPARE(days.first(), QStringLiteral("2026-10-26"));
    QCOMPARE(days.last(), QStringLiteral("2026-11-01"));

    const QList<WeeklyDayDescriptor> beyond = WeeklyDays::dayDescriptors(kWeek, {7});
    QCOMPARE(beyond.size(), 1);
    QCOMPARE(beyond.first().id, QStringLiteral("day-7"));
    QCOMPARE(beyond.first().label, QStringLiteral("Day"));
    QCOMPARE(beyond.first().dayString, QStringLiteral("2026-11-02"));
    QVERIFY(WeeklyDays::dayDescriptors(kWeek, {}).isEmpty());
    QCOMPARE(WeeklyDays::dayDescriptors(kWeek, {6, 0}).first().id, QStringLiteral("sun"));
}

void TestWeeklyEngine::minuteAxis_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<double>("startMinute");
    QTest::addColumn<double>("endMinute");
    QTest::addColumn<qint64>("duration");
    QTest::newRow("across midnight") << "11:30 PM" << "12:30 AM" << 1410.0 << 1470.0 << qint64(60);
    QTest::newRow("after midnight") << "1:00 AM" << "2:00 AM" << 1500.0 << 1560.0 << qint64(60);
    QTest::newRow("across 04:00") << "3:30 AM" << "4:30 AM" << 1650.0 << 1710.0 << qint64(60);
    QTest::newRow("end before start") << "10:00 AM" << "9:00 AM" << 600.0 << 1980.0 << qint64(1380);
    QTest::newRow("equal texts: a full day") << "10:00 AM" << "10:00 AM" << 600.0 << 2040.0 << qint64(1440);
    QTest::newRow("Sunday night") << "11:00 PM" << "1:00 AM" << 1380.0 << 1500.0 << qint64(120);
}

void TestWeeklyEngine::minuteAxis()
{
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(double, startMinute);
    QFETCH(double, endMinute);
    QFETCH(qint64, duration);
    const QList<WeeklyCardFact> made = facts({card(QStringLiteral("2026-11-01"), start, end, QStringLiteral("Work"))});
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().startMinute, startMinute);
    QCOMPARE(made.first().endMinute, endMinute);
    QCOMPARE(made.first().durationMinutes, duration);
    QCOMPARE(made.first().dayOrder, qint64(6));
}

void TestWeeklyEngine::cardFactRules()
{
    const QList<TimelineCategory> categories{category(QStringLiteral("deep work"), QStringLiteral("#a1b2c3"), 1),
                                             category(QStringLiteral("Blank"), QStringLiteral("  "), 2)};
    TimelineCard distracted = card(QStringLiteral("2026-10-27"), "9:00 AM", "9:30 AM", QStringLiteral("Work"));
    distracted.distractions = QList<Distraction>{Distraction{}};
    const QList<WeeklyCardFact> made = facts(
        {card(QStringLiteral("2026-10-26"), "9:00 AM", "10:00 AM", QStringLiteral("  Deep Work! ")),
         card(QStringLiteral("2026-10-26"), "8:00 AM", "9:00 AM", QStringLiteral("   ")),
         card(QStringLiteral("2026-10-25"), "11:00 PM", "5:00 AM", QStringLiteral("Blank")),
         card(QStringLiteral("2026-10-26"), "nine", "10:00 AM", QStringLiteral("Work")),
         card(QStringLiteral("2026-10-26"), "9:00 AM", "ten", QStringLiteral("Work")),
         card(QStringLiteral("2026-10-27"), "8:00 AM", "9:00 AM", QStringLiteral("System")),
         card(QStringLiteral("2026-10-27"), "8:00 AM", "9:00 AM", QStringLiteral("Idle"), {},
              QStringLiteral("Got Distracted by the news")),
         distracted},
        categories);
    QCOMPARE(made.size(), 6); // the two unreadable clock texts give no fact

    // Sorted by day, then start; equal starts keep the input order; the day outside the week last.
    const WeeklyCardFact& blank = made.at(0);
    QCOMPARE(blank.categoryName, QStringLiteral("Uncategorized"));
    QCOMPARE(blank.categoryKey, QStringLiteral("uncategorized"));
    QCOMPARE(blank.categoryColorHex, QStringLiteral("FFA189"));
    const WeeklyCardFact& deep = made.at(1);
    QCOMPARE(deep.categoryKey, QStringLiteral("deep_work"));
    QCOMPARE(deep.categoryName, QStringLiteral("deep work"));
    QCOMPARE(deep.categoryColorHex, QStringLiteral("A1B2C3"));
    QCOMPARE(deep.dayLabel, QStringLiteral("Mon"));
    QVERIFY(made.at(2).isSystem && !made.at(2).isIdle);
    QVERIFY(made.at(3).isIdle && made.at(3).isDistraction);
    QVERIFY(made.at(4).isDistraction);
    QCOMPARE(made.at(4).appKind, WeeklyApplicationKind::distraction);
    const WeeklyCardFact& outside = made.at(5);
    QCOMPARE(outside.dayLabel, QString());
    QCOMPARE(outside.dayOrder, std::numeric_limits<qint64>::max());
    QCOMPARE(outside.categoryColorHex, QStringLiteral("BFB6AE")); // blank stored colour
}

void TestWeeklyEngine::normalizedKeysAndDurations()
{
    QCOMPARE(WeeklyDashboardBuilder::normalizedKey(QStringLiteral("Café  Work--Time")), QStringLiteral("cafe_work_time"));
    QCOMPARE(WeeklyDashboardBuilder::normalizedKey(QStringLiteral(" Deep Work! ")), QStringLiteral("deep_work"));
    QCOMPARE(WeeklyDashboardBuilder::normalizedKey(QStringLiteral("--!?")), QString());
    QCOMPARE(WeeklyDashboardBuilder::durationText(0), QStringLiteral("0m"));
    QCOMPARE(WeeklyDashboardBuilder::durationText(59), QStringLiteral("59m"));
    QCOMPARE(WeeklyDashboardBuilder::durationText(60), QStringLiteral("1h"));
    QCOMPARE(WeeklyDashboardBuilder::durationText(61), QStringLiteral("1h 1m"));
    QCOMPARE(djb2Hash(QStringLiteral("abc")), quint64(193485963));
    QCOMPARE(WeeklyDashboardBuilder::fallbackColorHex(QStringLiteral("abc")), QStringLiteral("FFA189"));
    QCOMPARE(WeeklyDashboardBuilder::fallbackColorHex(QString()), QStringLiteral("BFB6AE"));
}

void TestWeeklyEngine::applicationNamesColoursAndKinds_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("kind");
    const int work = int(WeeklyApplicationKind::work), personal = int(WeeklyApplicationKind::personal),
              distraction = int(WeeklyApplicationKind::distraction);
    QTest::newRow("Figma on Design") << "My Figma board" << "" << "Design" << "Figma" << "figma" << "FF7262" << work;
    QTest::newRow("Slack before Chrome") << "Chrome, Slack" << "" << "Work" << "Slack" << "slack" << "36C5F0" << work;
    QTest::newRow("Finder") << "com.apple.finder" << "" << "Work" << "Finder" << "finder"
                              << WeeklyDashboardBuilder::fallbackColorHex(QStringLiteral("Finder")) << work;
    QTest::newRow("three-label host") << "docs.example.org" << "" << "Work" << "Docs" << "docs"
                                      << WeeklyDashboardBuilder::fallbackColorHex(QStringLiteral("Docs")) << work;
    QTest::newRow("GitHub from the title") << "" << "Reviewing on GitHub" << "Work" << "GitHub" << "github" << "24292F"
                                           << work;
    QTest::newRow("nothing known: Other") << "" << "Thinking" << "Work" << "Other" << "other" << "D9D9D9" << work;
    QTest::newRow("Meet by host") << "meet.google.com/abc" << "" << "Work" << "Meet" << "meet" << "34A853" << work;
    QTest::newRow("X by its domain") << "https://x.com/home" << "" << "Work" << "X" << "x" << "111111" << distraction;
    QTest::newRow("Xcode is blue and work") << "Xcode" << "" << "Work" << "Xcode" << "xcode" << "4085FD" << work;
    QTest::newRow("Firefox is neither black nor a distraction")
        << "Firefox" << "" << "Work" << "Firefox" << "firefox"
        << WeeklyDashboardBuilder::fallbackColorHex(QStringLiteral("Firefox")) << work;
    QTest::newRow("Excel on Tax work") << "Excel" << "" << "Tax" << "Excel" << "excel"
                                       << WeeklyDashboardBuilder::fallbackColorHex(QStringLiteral("Excel")) << work;
    QTest::newRow("Notion on Personal") << "Notion" << "" << "Personal" << "Notion" << "notion" << "111111"
                                        << personal;
    QTest::newRow("YouTube") << "youtube.com" << "" << "Work" << "YouTube" << "youtube" << "FF0000" << distraction;
}

void TestWeeklyEngine::applicationNamesColoursAndKinds()
{
    QFETCH(QString, site);
    QFETCH(QString, title);
    QFETCH(QString, category);
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, colour);
    QFETCH(int, kind);
    const QList<WeeklyCardFact> made =
        facts({card(QStringLiteral("2026-10-26"), "9:00 AM", "10:00 AM", category, site, title)});
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().appName, name);
    QCOMPARE(made.first().appKey, key);
    QCOMPARE(made.first().appColorHex, colour);
    QCOMPARE(int(made.first().appKind), kind);
}

void TestWeeklyEngine::workflowWindows_data()
{
    QTest::addColumn<QList<WeeklyCardFact>>("input");
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("end");
    QTest::newRow("no facts") << QList<WeeklyCardFact>{} << 540.0 << 1320.0;
    QTest::newRow("system and idle only") << [] {
        WeeklyCardFact s = fact(600, 700, QStringLiteral("System"));
        s.isSystem = true;
        WeeklyCardFact i = fact(600, 700, QStringLiteral("Idle"));
        i.isIdle = true;
        return QList<WeeklyCardFact>{s, i};
    }() << 540.0 << 1320.0;
    QTest::newRow("607 to 650") << QList<WeeklyCardFact>{fact(607, 650, QStringLiteral("Work"))} << 570.0 << 690.0;
    QTest::newRow("an end at 1405") << QList<WeeklyCardFact>{fact(600, 1405, QStringLiteral("Work"))} << 570.0 << 1680.0;
    QTest::newRow("an end at 1420") << QList<WeeklyCardFact>{fact(600, 1420, QStringLiteral("Work"))} << 570.0 << 1455.0;
    QTest::newRow("an end at 1500") << QList<WeeklyCardFact>{fact(600, 1500, QStringLiteral("Work"))} << 570.0 << 1530.0;
    QTest::newRow("a start at 250") << QList<WeeklyCardFact>{fact(250, 600, QStringLiteral("Work"))} << 240.0 << 630.0;
}

void TestWeeklyEngine::workflowWindows()
{
    QFETCH(QList<WeeklyCardFact>, input);
    QFETCH(double, start);
    QFETCH(double, end);
    const WeeklyWorkflowSnapshot grid = WeeklyDashboardBuilder::buildWorkflow(input, kWeek);
    QCOMPARE(grid.startMinute, start);
    QCOMPARE(grid.endMinute, end);
    QCOMPARE(grid.rows.size(), 7);
    const qsizetype slotCount = qsizetype((end - start) / 15);
    for (const WeeklyWorkflowRow& row : grid.rows)
        QCOMPARE(row.cells.size(), slotCount);
    if (input.isEmpty()) {
        QCOMPARE(slotCount, 52);
        QCOMPARE(grid.rows.first().id, QStringLiteral("mon"));
        QCOMPARE(grid.rows.first().cells.last().id, QStringLiteral("slot-51"));
        QCOMPARE(grid.timeLabels.size(), 14);
        QCOMPARE(grid.timeLabels.first().id, QStringLiteral("time-540"));
        QVERIFY(grid.totals.isEmpty());
    }
    if (start == 570 && end == 690) {
        QCOMPARE(grid.timeLabels.size(), 2);
        QCOMPARE(grid.timeLabels.at(0).minute, 600.0);
        QCOMPARE(grid.timeLabels.at(1).minute, 660.0);
    }
}

// Eight categories of distinct minutes, the smallest listed among the
// others: the totals keep the seven largest, largest first.
void TestWeeklyEngine::workflowTotalsKeepTheTopSeven()
{
    const QList<std::pair<QString, int>> categories{{QStringLiteral("Email"), 50},   {QStringLiteral("Reading"), 10},
                                                    {QStringLiteral("Coding"), 80},  {QStringLiteral("Meetings"), 30},
                                                    {QStringLiteral("Design"), 70},  {QStringLiteral("Admin"), 20},
                                                    {QStringLiteral("Research"), 60}, {QStringLiteral("Writing"), 40}};
    QList<WeeklyCardFact> input;
    double start = 540;
    for (const auto& [name, minutes] : categories) {
        input.append(fact(start, start + minutes, name));
        start += minutes;
    }
    const WeeklyWorkflowSnapshot grid = WeeklyDashboardBuilder::buildWorkflow(input, kWeek);
    QStringList names;
    QList<qint64> minutes;
    for (const WeeklyWorkflowTotalItem& total : grid.totals) {
        names.append(total.name);
        minutes.append(total.minutes);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Coding"), QStringLiteral("Design"), QStringLiteral("Research"),
                                 QStringLiteral("Email"), QStringLiteral("Writing"), QStringLiteral("Meetings"),
                                 QStringLiteral("Admin")}));
    QCOMPARE(minutes, (QList<qint64>{80, 70, 60, 50, 40, 30, 20}));
}

void TestWeeklyEngine::heatmapScores()
{
    // Buckets: empty, one focused, empty, two focused, empty, 3 focus + 2 distraction.
    const QList<double> focus{0, 5, 0, 5, 5, 0, 3};
    const QList<double> distraction{0, 0, 0, 0, 0, 0, 2};
    const QList<double> switches(7, 0.0);
    const QList<double> scores = WeeklyDashboardBuilder::heatmapScores(focus, distraction, switches, 5);
    QCOMPARE(scores.at(0), 0.0);
    QVERIFY(qAbs(scores.at(1) - (-(0.35 + 0.65 / 6))) < 1e-9);
    QVERIFY(qAbs(scores.at(1) - (-0.4583)) < 1e-4);
    QVERIFY(qAbs(scores.at(3) - (-0.5667)) < 1e-4);
    QVERIFY(qAbs(scores.at(4) - (-0.5667)) < 1e-4);
    QVERIFY(qAbs(scores.at(6) - 0.29) < 1e-9);

    // Six focused buckets in a row score -1 each.
    const QList<double> run = WeeklyDashboardBuilder::heatmapScores(QList<double>(8, 5.0), QList<double>(8, 0.0),
                                                                     QList<double>(8, 0.0), 5);
    QCOMPARE(run.at(3), -1.0);
}

void TestWeeklyEngine::heatmapEmbeddedDistraction()
{
    WeeklyCardFact work = fact(600, 660, QStringLiteral("Work"));
    TimelineCard withDistraction;
    withDistraction.distractions = QList<Distraction>{[] {
        Distraction d;
        d.startTime = QStringLiteral("10:20 AM");
        d.endTime = QStringLiteral("10:30 AM");
        return d;
    }()};
    work.card = std::make_shared<const TimelineCard>(withDistraction);
    WeeklyCardFact distracted = fact(700, 705, QStringLiteral("DISTRACTION time"));
    const QList<double> values = WeeklyDashboardBuilder::heatmapValues({work, distracted}, 600, 5, 24);
    // 620–630 carry the embedded distraction: 5 distraction minutes, no focus.
    QCOMPARE(values.at(4), 1.0);
    QCOMPARE(values.at(5), 1.0);
    QVERIFY(values.at(0) < 0);
    QVERIFY(values.at(11) < 0);
    QCOMPARE(values.at(20), 1.0); // a whole distraction card
}

// A context switch counts when the next card of another category or
// application starts at most 20 minutes after the previous one ended.
void TestWeeklyEngine::heatmapSwitchGap_data()
{
    QTest::addColumn<double>("nextStart");
    QTest::addColumn<bool>("switched");
    QTest::newRow("overlapping") << 590.0 << true;
    QTest::newRow("15 minutes later") << 615.0 << true;
    QTest::newRow("20 minutes later") << 620.0 << true;
    QTest::newRow("20.5 minutes later") << 620.5 << false;
    QTest::newRow("21 minutes later") << 621.0 << false;
}

void TestWeeklyEngine::heatmapSwitchGap()
{
    QFETCH(double, nextStart);
    QFETCH(bool, switched);
    const WeeklyCardFact first = fact(540, 600, QStringLiteral("Work"), QStringLiteral("editor"));
    const WeeklyCardFact other = fact(nextStart, nextStart + 40, QStringLiteral("Work"), QStringLiteral("browser"));
    // The same minutes in the same application never switch: only the switch
    // pressure tells the two rows apart.
    const WeeklyCardFact same = fact(nextStart, nextStart + 40, QStringLiteral("Work"), QStringLiteral("editor"));
    const QList<double> withOther = WeeklyDashboardBuilder::heatmapValues({first, other}, 540, 5, 36);
    const QList<double> withSame = WeeklyDashboardBuilder::heatmapValues({first, same}, 540, 5, 36);
    const qsizetype bucket = qsizetype((nextStart - 540) / 5);
    QCOMPARE(withOther.at(bucket) > withSame.at(bucket), switched);
    QCOMPARE(withOther != withSame, switched);
}

// The insight names the day with the most shifts and distractions together;
// on a tie the earliest day of the week wins.
void TestWeeklyEngine::contextInsightTies_data()
{
    using Days = QList<WeeklyContextComparisonDay>;
    const auto day = [](const char* label, qint64 shifts, qint64 distracted) {
        WeeklyContextComparisonDay d;
        d.day = QString::fromLatin1(label);
        d.shifts = shifts;
        d.distracted = distracted;
        return d;
    };
    const QString none = QStringLiteral("No context shift or distraction pattern was detected in this week.");
    QTest::addColumn<Days>("days");
    QTest::addColumn<QString>("insight");
    QTest::newRow("no days") << Days{} << none;
    QTest::newRow("all zero") << Days{day("Sun", 0, 0), day("Mon", 0, 0)} << none;
    QTest::newRow("a later day one more wins")
        << Days{day("Sun", 0, 0), day("Mon", 2, 1), day("Tue", 3, 1)}
        << QStringLiteral("Tue had the most interruptions, with 3 context shifts and 1 distractions.");
    QTest::newRow("a tie keeps the earlier day")
        << Days{day("Sun", 0, 0), day("Mon", 2, 1), day("Tue", 1, 2), day("Wed", 0, 3)}
        << QStringLiteral("Mon had the most interruptions, with 2 context shifts and 1 distractions.");
    QTest::newRow("a tie on the first day")
        << Days{day("Sun", 1, 0), day("Mon", 0, 1)}
        << QStringLiteral("Sun had the most interruptions, with 1 context shifts and 0 distractions.");
}

void TestWeeklyEngine::contextInsightTies()
{
    QFETCH(QList<WeeklyContextComparisonDay>, days);
    QTEST(WeeklyDashboardBuilder::contextInsight(days), "insight");
}

// A category keeps its eight largest applications; the rest are dropped, not
// folded into "Other".
void TestWeeklyEngine::treemapKeepsEightAppsPerCategory_data()
{
    QTest::addColumn<int>("appCount");
    QTest::addColumn<int>("kept");
    QTest::newRow("7 apps") << 7 << 7;
    QTest::newRow("8 apps") << 8 << 8;
    QTest::newRow("9 apps") << 9 << 8;
    QTest::newRow("12 apps") << 12 << 8;
}

void TestWeeklyEngine::treemapKeepsEightAppsPerCategory()
{
    QFETCH(int, appCount);
    QFETCH(int, kept);
    QList<WeeklyCardFact> week;
    for (int i = 0; i < appCount; ++i) // app0 the largest
        week.append(fact(540 + 40 * i, 540 + 40 * i + 30 - i, QStringLiteral("Work"), QStringLiteral("app%1").arg(i)));
    const WeeklyTreemapSnapshot treemap = WeeklyDashboardBuilder::buildTreemap(week, {});
    QCOMPARE(treemap.categories.size(), 1);
    QStringList names;
    for (const WeeklyTreemapApp& app : treemap.categories.first().apps)
        names.append(app.name);
    QStringList expected;
    for (int i = 0; i < kept; ++i)
        expected.append(QStringLiteral("app%1").arg(i));
    QCOMPARE(names, expected);
}

void TestWeeklyEngine::sankeyFolding_data()
{
    QTest::addColumn<int>("categoryCount");
    QTest::addColumn<int>("appCount");
    QTest::addColumn<int>("shownCategories");
    QTest::addColumn<int>("shownApps");
    QTest::addColumn<bool>("categoryOther");
    QTest::addColumn<bool>("appOther");
    QTest::newRow("6 categories, 10 apps") << 6 << 10 << 6 << 10 << false << false;
    QTest::newRow("7 categories, 11 apps") << 7 << 11 << 6 << 10 << true << true;
}

void TestWeeklyEngine::sankeyFolding()
{
    QFETCH(int, categoryCount);
    QFETCH(int, appCount);
    QFETCH(int, shownCategories);
    QFETCH(int, shownApps);
    QFETCH(bool, categoryOther);
    QFETCH(bool, appOther);
    QList<WeeklyCardFact> input;
    for (int i = 0; i < std::max(categoryCount, appCount); ++i) {
        WeeklyCardFact f = fact(300 + 10 * i, 300 + 10 * i + 100 - i, QStringLiteral("Cat %1").arg(i % categoryCount),
                                QStringLiteral("app%1").arg(i % appCount));
        input.append(f);
    }
    const WeeklySankeySnapshot sankey = WeeklyDashboardBuilder::buildSankey(input, kWeek);
    QCOMPARE(sankey.categories.size(), shownCategories);
    QCOMPARE(sankey.apps.size(), shownApps);
    QCOMPARE(sankey.categories.last().id == QLatin1String("other"), categoryOther);
    QCOMPARE(sankey.apps.last().id == QLatin1String("other"), appOther);
    if (categoryOther)
        QCOMPARE(sankey.categories.last().minutes, qint64((100 - 5) + (100 - 6)));
    qint64 linked = 0, total = 0;
    for (const WeeklySankeySnapshotLink& link : sankey.links)
        linked += link.minutes;
    for (const WeeklySankeySnapshotCategory& c : sankey.categories)
        total += c.minutes;
    QCOMPARE(linked, total);
    QCOMPARE(WeeklyDashboardBuilder::buildSankey(input, kWeek).id, sankey.id);
}

void TestWeeklyEngine::sankeyOtherCategoryKey()
{
    QList<WeeklyCardFact> input;
    for (int i = 0; i < 7; ++i)
        input.append(fact(300, 500 - i, i == 0 ? QStringLiteral("Other") : QStringLiteral("Cat %1").arg(i)));
    WeeklySankeySnapshot folded = WeeklyDashboardBuilder::buildSankey(input, kWeek);
    QCOMPARE(folded.categories.size(), 5); // four real categories and "Other"
    QCOMPARE(folded.categories.last().id, QStringLiteral("other"));
    QCOMPARE(folded.categories.last().minutes, qint64(200 + 195 + 194));

    input.removeLast(); // six categories: "Other" stays its own node
    const WeeklySankeySnapshot kept = WeeklyDashboardBuilder::buildSankey(input, kWeek);
    QCOMPARE(kept.categories.size(), 6);
    QCOMPARE(kept.categories.first().id, QStringLiteral("other"));
    QCOMPARE(kept.categories.first().colorHex, QStringLiteral("112233"));

    const WeeklySankeySnapshot empty = WeeklyDashboardBuilder::buildSankey({}, kWeek);
    QCOMPARE(empty.id, QStringLiteral("empty-weekly-sankey"));
    QCOMPARE(empty.seedLabel, QStringLiteral("Timeline data"));
    QVERIFY(empty.categories.isEmpty() && empty.links.isEmpty());
}

void TestWeeklyEngine::overview()
{
    const QString tue = QStringLiteral("2026-10-27");
    QList<TimelineCard> cards{
        card(tue, "8:30 AM", "10:00 AM", QStringLiteral("A")), // clipped to 540–600
        card(tue, "10:00 AM", "11:00 AM", QStringLiteral("B")),
        card(tue, "11:00 AM", "12:00 PM", QStringLiteral("A")),
        card(tue, "6:00 PM", "7:00 PM", QStringLiteral("C")), // no segment, but counted
    };
    WeeklyOverviewSnapshot o = WeeklyOverviewBuilder::build(cards, {}, kWeek);
    QCOMPARE(o.rows.size(), 7);
    QCOMPARE(o.rows.at(3).label, QStringLiteral("Thu"));
    QCOMPARE(o.rows.at(3).weekdayName, QStringLiteral("Thursday"));
    const QList<WeeklyOverviewSegment>& segments = o.rows.at(1).segments;
    QCOMPARE(segments.size(), 3);
    QCOMPARE(segments.first().startMinute, 540.0);
    QCOMPARE(segments.first().endMinute, 600.0);
    QVERIFY(segments.first().id.startsWith(QStringLiteral("-1")));
    QCOMPARE(o.contextSwitchTotal, qint64(3));
    QCOMPARE(o.legendItems.size(), 3);

    // Averages over seven days round halves away: 10 → 1, 11 → 2.
    auto switches = [&](int count) {
        QList<TimelineCard> flips;
        for (int i = 0; i <= count; ++i)
            flips.append(card(tue, QTime(6, 0).addSecs(i * 600).toString(QStringLiteral("h:mm AP")),
                              QTime(6, 10).addSecs(i * 600).toString(QStringLiteral("h:mm AP")),
                              i % 2 ? QStringLiteral("A") : QStringLiteral("B")));
        return WeeklyOverviewBuilder::build(flips, {}, kWeek);
    };
    QCOMPARE(switches(10).contextSwitchTotal, qint64(10));
    QCOMPARE(switches(10).contextSwitchAverage, qint64(1));
    QCOMPARE(switches(11).contextSwitchAverage, qint64(2));

    // Focus blocks join across a gap of 4 minutes, not 5.
    auto longest = [&](const QString& secondStart) {
        return WeeklyOverviewBuilder::build({card(tue, "9:00 AM", "10:00 AM", QStringLiteral("A")),
                                             card(tue, secondStart, "11:00 AM", QStringLiteral("B"))},
                                            {}, kWeek)
            .longestFocus->minutes;
    };
    QCOMPARE(longest(QStringLiteral("10:04 AM")), qint64(120));
    QCOMPARE(longest(QStringLiteral("10:05 AM")), qint64(60));

    // Six categories: four in the legend by their order, then "Other".
    QList<TimelineCategory> stored;
    QList<TimelineCard> six;
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        stored.append(category(name, QStringLiteral("#10203%1").arg(i), 10 - i));
        six.append(card(tue, QTime(9, 0).addSecs(i * 3600).toString(QStringLiteral("h:mm AP")),
                        QTime(9, 0).addSecs(i * 3600 + (60 - i) * 60).toString(QStringLiteral("h:mm AP")), name));
    }
    o = WeeklyOverviewBuilder::build(six, stored, kWeek);
    QStringList legend;
    for (const WeeklyOverviewLegendItem& item : o.legendItems)
        legend << item.name;
    QCOMPARE(legend, QStringList({"K3", "K2", "K1", "K0", "Other"}));
    QCOMPARE(o.legendItems.first().colorHex, QStringLiteral("102033"));
    QCOMPARE(o.legendItems.last().colorHex, QStringLiteral("BFB6AE"));
    six.removeLast();
    QCOMPARE(WeeklyOverviewBuilder::build(six, stored, kWeek).legendItems.size(), 5);
}

void TestWeeklyEngine::previousWeekOnlyChangesTheTreemap()
{
    const QList<TimelineCard> cards{
        card(QStringLiteral("2026-10-27"), "9:00 AM", "9:45 AM", QStringLiteral("Work"), QStringLiteral("Figma")),
        card(QStringLiteral("2026-10-28"), "9:00 AM", "9:20 AM", QStringLiteral("Work"), QStringLiteral("Slack"))};
    const QList<TimelineCard> previous{
        card(QStringLiteral("2026-10-20"), "9:00 AM", "9:10 AM", QStringLiteral("Work"), QStringLiteral("Figma")),
        card(QStringLiteral("2026-10-21"), "9:00 AM", "9:50 AM", QStringLiteral("Work"), QStringLiteral("Slack"))};
    const WeeklyDashboardSnapshot alone = WeeklyDashboardBuilder::build(cards, {}, {}, kWeek);
    const WeeklyDashboardSnapshot compared = WeeklyDashboardBuilder::build(cards, previous, {}, kWeek);
    QCOMPARE(compared.donut, alone.donut);
    QCOMPARE(compared.overview, alone.overview);
    QCOMPARE(compared.sankey, alone.sankey);
    QCOMPARE(compared.workflow, alone.workflow);
    QCOMPARE(compared.heatmap, alone.heatmap);
    QVERIFY(!(compared.treemap == alone.treemap));
    const QList<WeeklyTreemapApp>& apps = compared.treemap.categories.first().apps;
    QCOMPARE(apps.at(0).change->text, QStringLiteral("+ 35m"));
    QCOMPARE(apps.at(0).change->kind, WeeklyTreemapChange::Kind::positive);
    QCOMPARE(apps.at(1).change->text, QStringLiteral("- 30m"));
    QCOMPARE(apps.at(1).change->kind, WeeklyTreemapChange::Kind::negative);
    QVERIFY(!alone.treemap.categories.first().apps.first().change);
}

void TestWeeklyEngine::twoBuildsAreIdentical()
{
    // Equal minutes and names equal but for case: the keys decide, in both builds.
    const QList<TimelineCard> cards{
        card(QStringLiteral("2026-10-27"), "9:00 AM", "9:30 AM", QStringLiteral("alpha"), QStringLiteral("beta.io")),
        card(QStringLiteral("2026-10-27"), "10:00 AM", "10:30 AM", QStringLiteral("Alpha!"), QStringLiteral("Beta.io")),
        card(QStringLiteral("2026-10-28"), "9:00 AM", "9:30 AM", QStringLiteral("Beta"), QStringLiteral("alpha.io"))};
    const WeeklyDashboardSnapshot a = WeeklyDashboardBuilder::build(cards, {}, {}, kWeek);
    const WeeklyDashboardSnapshot b = WeeklyDashboardBuilder::build(cards, {}, {}, kWeek);
    QCOMPARE(a.sankey, b.sankey);
    QCOMPARE(a.treemap, b.treemap);
    QCOMPARE(a.workflow, b.workflow);
    QCOMPARE(a.overview, b.overview);
}

void TestWeeklyEngine::titleHourLabelAndSourceNameFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("source");
    // English first, so that a formatter kept from it would show in German.
    QTest::newRow("en_US") << "en_US" << "Monday, October 26 - Sunday, November 1" << "9\u202FAM" << "Oct 26-Nov 1";
    QTest::newRow("de_DE") << "de_DE" << "Montag, 26. Oktober - Sonntag, 1. November" << "09 Uhr" << "26. Okt.-1. Nov.";
}

void TestWeeklyEngine::titleHourLabelAndSourceNameFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(QString, hour);
    QFETCH(QString, source);
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    QCOMPARE(kWeek.title(), title);
    QCOMPARE(WeeklyDashboardBuilder::hourAxisLabel(540), hour);
    QCOMPARE(WeeklyDashboardBuilder::sankeySourceName(kWeek), source);
}

void TestWeeklyEngine::patternSentenceKeepsNamesHoldingPercent_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("plain") << QStringLiteral("Editor") << QStringLiteral("Terminal");
    QTest::newRow("first holds %3") << QStringLiteral("100%3 Focus") << QStringLiteral("Terminal");
    QTest::newRow("first holds %2") << QStringLiteral("Notes %2") << QStringLiteral("Mail");
    QTest::newRow("second holds %1") << QStringLiteral("Editor") << QStringLiteral("Mail %1%");
}

void TestWeeklyEngine::patternSentenceKeepsNamesHoldingPercent()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    auto appFact = [](double start, const QString& name) {
        WeeklyCardFact f = fact(start, start + 30, QStringLiteral("Work"), name.toLower());
        f.appName = name;
        return f;
    };
    const WeeklyApplicationInteractionsSnapshot snapshot =
        WeeklyDashboardBuilder::buildApplicationInteractions({appFact(600, from), appFact(630, to)});
    QVERIFY(!snapshot.patterns.isEmpty());
    QCOMPARE(snapshot.patterns.first().description,
             QStringLiteral("Moves from ") + from + QStringLiteral(" to ") + to
                 + QStringLiteral(" an average of 1 times per active day."));
}

QTEST_GUILESS_MAIN(TestWeeklyEngine)
#include "tst_weekly_engine.moc"
