// The Weekly page's rules without a window: the readiness progress and the
// notify button, the entry week, the layout by width, the week's data banner,
// the lock card's scale and the exported pictures' names.

#include "Core/Weekly/WeeklyDateRange.h"
#include "Core/Weekly/WeeklyEntryWeek.h"
#include "Models/Weekly/WeeklyContextChartGeometry.h"
#include "Models/Weekly/WeeklyDonutGeometry.h"
#include "Models/Weekly/WeeklyHeatmapGeometry.h"
#include "Models/Weekly/WeeklyPageRules.h"

#include <QtTest>

namespace {

QDateTime local(int y, int mo, int d, int h, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

// Recorded minutes by weeks back from the current one.
using MinutesByWeek = QHash<int, double>;

} // namespace

class TestWeeklyPageRules : public QObject {
    Q_OBJECT

private slots:
    void accessProgress_data()
    {
        QTest::addColumn<int>("batches");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("remaining");
        QTest::newRow("none") << 0 << "0h / 30h" << 0.0 << false << 120;
        QTest::newRow("negative") << -3 << "0h / 30h" << 0.0 << false << 123;
        QTest::newRow("1") << 1 << "15m / 30h" << 1 / 120.0 << false << 119;
        QTest::newRow("2") << 2 << "30m / 30h" << 2 / 120.0 << false << 118;
        QTest::newRow("3") << 3 << "45m / 30h" << 3 / 120.0 << false << 117;
        QTest::newRow("4") << 4 << "1h / 30h" << 4 / 120.0 << false << 116;
        QTest::newRow("5") << 5 << "1h 15m / 30h" << 5 / 120.0 << false << 115;
        QTest::newRow("8") << 8 << "2h / 30h" << 8 / 120.0 << false << 112;
        QTest::newRow("60") << 60 << "15h / 30h" << 0.5 << false << 60;
        QTest::newRow("119") << 119 << "29h 45m / 30h" << 119 / 120.0 << false << 1;
        QTest::newRow("120") << 120 << "30h / 30h" << 1.0 << true << 0;
        QTest::newRow("500") << 500 << "30h / 30h" << 1.0 << true << 0;
    }
    void accessProgress()
    {
        QFETCH(int, batches);
        const WeeklyAccessProgress p{batches};
        QTEST(p.recordedTimeText(), "text");
        QTEST(p.progress(), "progress");
        QTEST(p.isComplete(), "complete");
        QTEST(p.remainingBatchCount(), "remaining");
        const QDateTime now = local(2026, 10, 28, 14);
        QCOMPARE(now.secsTo(p.estimatedUnlockDate(now)), qint64(p.remainingBatchCount()) * 900);
    }

    void readyIn300MinutesFrom100Batches()
    {
        const QDateTime now = local(2026, 10, 28, 14);
        QCOMPARE(WeeklyAccessProgress{100}.estimatedUnlockDate(now), now.addSecs(300 * 60));
        QCOMPARE(WeeklyAccessProgress{120}.estimatedUnlockDate(now), now);
    }

    void notifyButton()
    {
        using S = WeeklyAccessNotificationState;
        const QList<std::tuple<S, QString, bool>> rows{
            {S::idle, "Notify me when ready", false},
            {S::requesting, "Setting reminder...", true},
            {S::scheduled, "We'll notify you", true},
            {S::denied, "Try again", false}, // no settings pane here: it checks again
            {S::failed, "Try again", false}};
        for (const auto& [state, title, disabled] : rows) {
            QCOMPARE(WeeklyAccessNotification::buttonTitle(state), title);
            QCOMPARE(WeeklyAccessNotification::isButtonDisabled(state), disabled);
        }
    }

    void entryWeek_data()
    {
        // Minutes per week back from the current one (0 = current).
        QTest::addColumn<MinutesByWeek>("minutes");
        QTest::addColumn<int>("expectedBack");
        QTest::newRow("900 this week") << MinutesByWeek{{0, 900}, {1, 5000}} << 0;
        QTest::newRow("899 this week, 900 the week before") << MinutesByWeek{{0, 899}, {1, 900}} << 1;
        QTest::newRow("899.9 counts as 899") << MinutesByWeek{{0, 899.9}, {3, 1200}} << 3;
        QTest::newRow("none at 900: the newest with any")
            << MinutesByWeek{{2, 0.5}, {4, 10}, {9, 899}} << 4;
        QTest::newRow("all empty: the current week") << MinutesByWeek{} << 0;
        QTest::newRow("never 52 weeks back") << MinutesByWeek{{52, 5000}, {60, 5000}} << 0;
        QTest::newRow("51 weeks back is searched") << MinutesByWeek{{51, 900}, {52, 5000}, {20, 3}} << 51;
    }
    void entryWeek()
    {
        QFETCH(MinutesByWeek, minutes);
        QFETCH(int, expectedBack);
        const QDateTime now = local(2026, 10, 28, 14);
        const WeeklyDateRange current = WeeklyDateRange::containing(now);
        int reads = 0;
        const WeeklyDateRange chosen = WeeklyEntryWeek::search(
            [&](const QDateTime& from, const QDateTime& to) {
                ++reads;
                for (int back = 0; back < 80; ++back)
                    if (current.shifted(-back).weekStart == from) {
                        [&] { QCOMPARE(current.shifted(-back).weekEnd, to); }();
                        return minutes.value(back);
                    }
                return -1.0;
            },
            now);
        QCOMPARE(chosen, current.shifted(-expectedBack));
        QVERIFY(reads <= 52);
    }

    void layout_data()
    {
        QTest::addColumn<double>("panel");
        QTest::addColumn<double>("inset");
        QTest::addColumn<double>("content");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<double>("donut");
        QTest::addColumn<double>("context");
        QTest::newRow("1200") << 1200.0 << 36.0 << 1128.0 << true << 484.0 << 617.0;
        QTest::newRow("1000: stacked") << 1000.0 << 30.0 << 940.0 << false << 461.0 << 452.0;
        QTest::newRow("1600") << 1600.0 << 48.0 << 1500.0 << true << 620.0 << 853.0;
        QTest::newRow("2400") << 2400.0 << 56.0 << 1500.0 << true << 620.0 << 853.0;
        QTest::newRow("narrow: inset 24") << 500.0 << 24.0 << 452.0 << false << 461.0 << 1.0;
        // Side by side from a content width of 958: 1020 gives 958.8, 1019 gives 957.86.
        QTest::newRow("1020: side by side") << 1020.0 << 1020 * 0.03 << 1020 * 0.94 << true << 461.0 << 1020 * 0.94 - 488;
        QTest::newRow("1019: stacked") << 1019.0 << 1019 * 0.03 << 1019 * 0.94 << false << 461.0 << 1019 * 0.94 - 488;
    }
    void layout()
    {
        QFETCH(double, panel);
        const WeeklyAdaptiveLayout l{panel};
        QTEST(l.horizontalPadding(), "inset");
        QFETCH(double, content);
        QVERIFY2(qAbs(l.contentWidth() - content) < 1e-9, qPrintable(QString::number(l.contentWidth(), 'f', 12)));
        QTEST(l.usesTopRowColumns(), "sideBySide");
        QTEST(l.donutCardWidth(), "donut");
        QFETCH(double, context);
        QVERIFY(qAbs(l.contextCardWidth() - context) < 1e-9);
        QCOMPARE(l.sankeyHeight(), l.contentWidth() * 933 / 1748);
    }

    void banner_data()
    {
        QTest::addColumn<qint64>("recorded");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<double>("marker");
        QTest::newRow("0 of 900") << qint64(0) << "0h / 15h" << 0.0 << "15h more to unlock this week" << 0.0;
        QTest::newRow("45 of 900") << qint64(45) << "45m / 15h" << 0.05 << "14h 15m more to unlock this week" << 9.0;
        QTest::newRow("600 of 900") << qint64(600) << "10h / 15h" << 600 / 900.0 << "5h more to unlock this week"
                                    << 420 * 600 / 900.0 - 12;
        QTest::newRow("200 of 900") << qint64(200) << "3h 20m / 15h" << 200 / 900.0
                                    << "11h 40m more to unlock this week" << 420 * 200 / 900.0 - 12;
        QTest::newRow("over the target") << qint64(1000) << "16h 40m / 15h" << 1.0 << "0h more to unlock this week"
                                         << 396.0;
    }
    void banner()
    {
        QFETCH(qint64, recorded);
        QTEST(WeeklyDataRequirement::recordedTimeText(recorded), "pill");
        QFETCH(double, progress);
        QVERIFY(qAbs(WeeklyDataRequirement::progress(recorded) - progress) < 1e-12);
        QTEST(WeeklyDataRequirement::remainingText(recorded), "remaining");
        QFETCH(double, marker);
        QVERIFY(qAbs(WeeklyDataRequirement::markerOffset(progress, 420) - marker) < 1e-9);
        QCOMPARE(WeeklyDataRequirement::progress(5, 0), 1.0);
        QCOMPARE(WeeklyDataRequirement::durationText(855), QStringLiteral("14h 15m"));
    }

    void lockCardScale()
    {
        QCOMPARE(weeklyLockCardScale(600, 400), 1.0);
        QVERIFY(qAbs(weeklyLockCardScale(400, 300) - 336.0 / 485) < 1e-12); // 0.693
        QCOMPARE(weeklyLockCardScale(549, 340), 1.0);
        QCOMPARE(weeklyLockCardScale(300, 200), 0.66);
        QCOMPARE(weeklyLockCardScale(0, 0), 0.66);

        // The preview behind it.
        QCOMPARE(weeklyPreviewScale(400), 0.58);
        QCOMPARE(weeklyPreviewScale(1054), 0.95); // (1054 - 96) / 958 = 1, held at 0.95
        QCOMPARE(weeklyPreviewScale(96 + 958 * 0.7), 0.7);
        QCOMPARE(weeklyPreviewTravel(0.58, 2000), 96.0);
        QCOMPARE(weeklyPreviewTravel(0.95, 500), 860.0);
        QCOMPARE(weeklyPreviewTravel(0.7, 1600), 0.7 * 2925 - 1600 + 180);
    }

    // The legend beside the donut: the card less its paddings, the donut and
    // the gap (the row's shift right does not narrow it); a name gets what the
    // swatch, spacer, percentage and its inset leave.
    void donutLegendWidths_data()
    {
        QTest::addColumn<double>("card");
        QTest::addColumn<double>("percent");
        QTest::addColumn<double>("legend");
        QTest::addColumn<double>("name");
        const double at461 = 461 - 36 - 461 * 0.43 * 0.86 - 38; // 216.5
        QTest::newRow("the row's card, \"16%\"") << 461.0 << 28.0 << at461 << at461 - 130;
        QTest::newRow("a wide percentage") << 461.0 << 40.0 << at461 << at461 - 138;
        QTest::newRow("the widest card") << 620.0 << 28.0 << 620 - 36 - 235 * 0.86 - 38 << 620 - 36 - 235 * 0.86 - 38 - 130;
        QTest::newRow("too narrow for names") << 200.0 << 28.0 << 200 - 36 - 176 * 0.86 - 38 << 0.0;
    }

    void donutLegendWidths()
    {
        QFETCH(double, card);
        QFETCH(double, percent);
        QFETCH(double, legend);
        QFETCH(double, name);
        QVERIFY(qAbs(WeeklyDonutGeometry::legendWidth(card) - std::max(legend, 0.0)) < 1e-9);
        QVERIFY(qAbs(WeeklyDonutGeometry::legendNameWidth(card, percent) - name) < 1e-9);
    }

    void donut()
    {
        using namespace WeeklyDonutGeometry;
        QVERIFY(qAbs(donutSize(461) - 461 * 0.43 * 0.86) < 1e-9); // 170.5
        QVERIFY(qAbs(donutSize(620) - 235 * 0.86) < 1e-9);        // 202.1
        QCOMPARE(donutSize(958), donutSize(620));
        QVERIFY(qAbs(donutSize(300) - 176 * 0.86) < 1e-9);        // 151.4
        QCOMPARE(percentageText(1, 3), QStringLiteral("33%"));
        QCOMPARE(percentageText(2, 3), QStringLiteral("67%"));
        QCOMPARE(percentageText(1, 200), QStringLiteral("1%")); // 0.5 away from zero
        QCOMPARE(percentageText(1, 201), QStringLiteral("0%"));
        QCOMPARE(percentageText(5, 0), QStringLiteral("0%"));
        QCOMPARE(hoursLine(2573) + u'/' + minutesLine(2573), QStringLiteral("42 hours/53 minutes"));
        QCOMPARE(hoursLine(59) + u'/' + minutesLine(59), QStringLiteral("0 hours/59 minutes"));

        // Sectors clockwise from the top in proportion; a single value is the whole ring.
        const QList<Sector> four = sectors({1, 1, 1, 1}, 200);
        QCOMPARE(four.size(), 4);
        QCOMPARE(four.at(1).startAngle, 90.0);
        QCOMPARE(four.at(3).endAngle, 360.0);
        for (const Sector& sector : four)
            QVERIFY(sector.path.startsWith(u"M ") && sector.path.endsWith(u" Z"));
        // The first outline starts right of the top: the 0.75-point half inset and the corner.
        const double firstX = four.first().path.section(u' ', 1, 1).toDouble();
        QVERIFY2(firstX > 100.75 && firstX < 110, qPrintable(four.first().path));
        const QList<Sector> one = sectors({0, 5}, 200);
        QVERIFY(one.first().path.isEmpty());
        QCOMPARE(one.last().endAngle, 360.0);
        QCOMPARE(one.last().path.count(u'A'), 4); // two full circles
        QVERIFY(sectors({}, 200).isEmpty());
        QVERIFY(sectors({0, 0}, 200).isEmpty());
    }

    void heatmapSwell_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("drawn");
        QTest::newRow("three 0.5s stay") << QList<double>{0.5, 0.5, 0.5} << QList<double>{0.5, 0.5, 0.5};
        QTest::newRow("four 0.5s swell") << QList<double>{0.5, 0.5, 0.5, 0.5}
                                         << QList<double>{0.175, 0.6676, 0.6676, 0.175};
        QTest::newRow("six 0.9s") << QList<double>(6, 0.9)
                                  << QList<double>{0.315, 0.5561, 0.9288, 0.9288, 0.5561, 0.315};
        QTest::newRow("five focused -0.5s") << QList<double>(5, -0.5)
                                            << QList<double>{-0.175, -0.5075, -0.84, -0.5075, -0.175};
        QTest::newRow("an empty bucket splits a run") << QList<double>{0.5, 0.5, 0.04, 0.5, 0.5}
                                                      << QList<double>{0.5, 0.5, 0.04, 0.5, 0.5};
        QTest::newRow("opposite signs end both runs") << QList<double>{0.5, 0.5, -0.5, -0.5, 0.5}
                                                      << QList<double>{0.5, 0.5, -0.5, -0.5, 0.5};
    }
    void heatmapSwell()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, drawn);
        for (qsizetype i = 0; i < values.size(); ++i)
            QVERIFY2(qAbs(WeeklyHeatmapGeometry::adjustedValue(values, i) - drawn.at(i)) < 5e-5,
                     qPrintable(QString::number(WeeklyHeatmapGeometry::adjustedValue(values, i))));
    }

    void heatmapColoursAndWidths()
    {
        using namespace WeeklyHeatmapGeometry;
        const QColor empty(1, 2, 3);
        QCOMPARE(cellColor(0.04, empty), empty);
        QCOMPARE(cellColor(-0.04, empty), empty);
        QCOMPARE(cellColor(-1.5, empty).name(), QStringLiteral("#4276e9"));
        QCOMPARE(cellColor(1, empty).name(), QStringLiteral("#fc7645"));
        const QColor palest = cellColor(0.045, empty); // progress 0.045^0.72 ≈ 0.107
        QVERIFY(qAbs(palest.redF() - (0xF8 + 0.107 * (0xFC - 0xF8)) / 255.0) < 0.01);
        QVERIFY(qAbs(palest.greenF() - (0xD1 + 0.107 * (0x76 - 0xD1)) / 255.0) < 0.01);
        QCOMPARE(gridWidth(108, 1), 755.0);
        QCOMPARE(exportWidth(108, 1), 958.0);
        QCOMPARE(exportWidth(150, 1), 1167.0);
        QCOMPARE(exportWidth(0, 1), 958.0);
        QCOMPARE(gridWidth(10, -3), 60.0);
        QCOMPARE(axisOffset(540, 540, 1080, 755), 0.0);
        QCOMPARE(axisOffset(1080, 540, 1080, 755), 721.0);
        QCOMPARE(axisOffset(810, 540, 1080, 755), 755 / 2.0 - 17);
        QCOMPARE(axisOffset(545, 540, 1080, 755), 0.0);
        QCOMPARE(axisOffset(700, 600, 600, 755), 0.0);
        QCOMPARE(axisAlignment(600, 600, 600), -1);
        QCOMPARE(axisAlignment(601, 600, 600), 1);
        QCOMPARE(axisAlignment(700, 600, 800), 0);
    }

    void contextChart()
    {
        using namespace WeeklyContextChartGeometry;
        QCOMPARE(yMax({}, {}), 4.0);
        QCOMPARE(yMax({0, 0}, {0, 0}), 4.0);
        QCOMPARE(yMax({2}, {1}), 4.0);
        QCOMPARE(yMax({1}, {3}), 5.0);
        QCOMPARE(yMax({12, 8, 16}, {15, 10, 28}), 30.0);
        QCOMPARE(chartWidth(300), 320.0);
        QCOMPARE(chartWidth(958), 910.0);

        const QList<QPointF> one = points({3}, 5, 910, 104);
        QCOMPARE(one, QList<QPointF>{QPointF(0, 104 - 3 / 5.0 * 104)});
        const QList<QPointF> week = points({0, 4, 2}, 4, 100, 104);
        QCOMPARE(week, (QList<QPointF>{{0, 104}, {50, 0}, {100, 52}}));
        // The line passes through every point: each curve ends on the next one.
        const QString path = smoothPath(week);
        QVERIFY(path.startsWith(QStringLiteral("M 0.000 104.000 C ")));
        QCOMPARE(path.count(u'C'), 2);
        QVERIFY(path.contains(QStringLiteral(" 50.000 0.000 C ")));
        QVERIFY(path.endsWith(QStringLiteral(" 100.000 52.000")));
        QCOMPARE(smoothPath(one), QStringLiteral("M 0.000 41.600"));
        QVERIFY(smoothPath({}).isEmpty());
        // Equal points in a row give no division by zero.
        QVERIFY(!smoothPath({{0, 1}, {0, 1}, {5, 1}}).contains(u'n')); // no "nan"
    }

    // Days of the current week still to come have no count: the lines stop at
    // today, which turns at 04:00 like the week itself.
    void contextChartDaysSoFar_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("days");
        // The week of Monday 2025-03-03 04:00 to Monday 2025-03-10 04:00.
        QTest::newRow("before the week") << local(2025, 3, 3, 3, 59) << 0;
        QTest::newRow("Monday morning") << local(2025, 3, 3, 4) << 1;
        QTest::newRow("Wednesday afternoon") << local(2025, 3, 5, 16) << 3;
        QTest::newRow("Thursday 03:00 is still Wednesday") << local(2025, 3, 6, 3) << 3;
        QTest::newRow("Sunday night") << local(2025, 3, 9, 23) << 7;
        QTest::newRow("the next Monday at 03:59") << local(2025, 3, 10, 3, 59) << 7;
        QTest::newRow("a later week") << local(2025, 4, 1, 12) << 7;
    }
    void contextChartDaysSoFar()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, days);
        const WeeklyDateRange week = WeeklyDateRange::containing(local(2025, 3, 5, 12));
        QCOMPARE(WeeklyContextChartGeometry::daysSoFar(week, now, 7), days);
    }

    void contextChartFutureDaysAndFloor()
    {
        using namespace WeeklyContextChartGeometry;
        // Three days of seven so far: three points, spaced for seven.
        const QList<QPointF> soFar = points({2, 0, 4, 0, 0, 0, 0}, 6, 600, 104, 3);
        QCOMPARE(soFar.size(), 3);
        QCOMPARE(soFar.last().x(), 200.0);
        QCOMPARE(points({1, 2}, 4, 100, 104, 0), QList<QPointF>{});

        // A peak between two zeros: an unclamped Catmull-Rom curve swings
        // below the axis next to it; with the floor it never passes y = 104.
        const QList<QPointF> spike = points({0, 0, 9, 0, 0}, 11, 400, 104);
        auto lowest = [](const QString& path) {
            double maxY = -1;
            const QStringList parts = path.split(u' ', Qt::SkipEmptyParts);
            for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
                bool xOk = false, yOk = false;
                parts.at(i).toDouble(&xOk);
                const double y = parts.at(i + 1).toDouble(&yOk);
                if (xOk && yOk) {
                    maxY = std::max(maxY, y);
                    ++i;
                }
            }
            return maxY;
        };
        QVERIFY(lowest(smoothPath(spike)) > 104);
        QCOMPARE(lowest(smoothPath(spike, 104)), 104.0);
        // The floor moves no point the line passes through.
        QVERIFY(smoothPath(spike, 104).contains(QStringLiteral(" 200.000 ") + QString::number(104 - 9 / 11.0 * 104, 'f', 3)));
    }

    void exportFileName()
    {
        QCOMPARE(weeklyExportFileName(QStringLiteral("Monday, March 3 - Sunday, March 9"), QStringLiteral("weekly-workflow")),
                 QStringLiteral("ombrix-weekly-monday-march-3-sunday-march-9-weekly-workflow.png"));
        QCOMPARE(weeklyExportFileName(QStringLiteral("Lundi 3 mars – Dimanche 9 mars"), QStringLiteral("focus-heatmap")),
                 QStringLiteral("ombrix-weekly-lundi-3-mars-dimanche-9-mars-focus-heatmap.png"));
        QCOMPARE(weeklyExportFileName(QString(), QStringLiteral("x")), QStringLiteral("ombrix-weekly--x.png"));
    }

    // The lock screen preview's own Sankey week: its identity, and links that
    // add up to each category's and each app's minutes.
    void accessPreviewSankeyAddsUp()
    {
        const WeeklySankeySnapshot& preview = weeklyAccessPreviewSankey();
        QCOMPARE(preview.id, QStringLiteral("weekly-access-preview"));
        QCOMPARE(preview.seedLabel, QStringLiteral("Weekly preview"));
        QCOMPARE(preview.sourceName, QStringLiteral("Weekly"));
        QCOMPARE(preview.categories.size(), 6);
        QCOMPARE(preview.apps.size(), 8);
        QCOMPARE(preview.links.size(), 14);
        QCOMPARE(preview.links.first().id, QStringLiteral("research-chatgpt"));
        QHash<QString, qint64> out, in;
        for (const WeeklySankeySnapshotLink& link : preview.links) {
            out[link.from] += link.minutes;
            in[link.to] += link.minutes;
        }
        for (const WeeklySankeySnapshotCategory& category : preview.categories)
            QCOMPARE(out.value(category.id), category.minutes);
        for (const WeeklySankeySnapshotApp& app : preview.apps) {
            QCOMPARE(in.value(app.id), app.minutes);
            QVERIFY(!app.faviconPrimaryRaw && !app.faviconPrimaryHost);
        }
    }
};

QTEST_GUILESS_MAIN(TestWeeklyPageRules)
#include "tst_weekly_page_rules.moc"
