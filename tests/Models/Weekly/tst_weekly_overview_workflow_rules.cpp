// The overview and workflow cards' rules without a window: segment geometry
// on the 9:00–18:00 bar and the footer's figures; the workflow grid's size,
// cell fills, axis labels and tooltip texts.

#include "Models/Weekly/WeeklyOverviewRules.h"
#include "Models/Weekly/WeeklyWorkflowRules.h"

#include <QtTest>

namespace {

WeeklyWorkflowSnapshot workflowOf(int columns, double start = 540, double end = 1080, double slot = 15)
{
    WeeklyWorkflowSnapshot s;
    s.startMinute = start;
    s.endMinute = end;
    s.slotMinutes = slot;
    WeeklyWorkflowRow row{QStringLiteral("mon"), QStringLiteral("Mon"), {}};
    for (int i = 0; i < columns; ++i)
        row.cells.append({QString::number(i), std::nullopt, std::nullopt, 0, 0});
    if (columns > 0)
        s.rows = {row};
    return s;
}

} // namespace

class TestWeeklyOverviewWorkflowRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void segments_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::newRow("whole window") << 540.0 << 1080.0 << 1.0 << 834.0;
        QTest::newRow("one minute: the minimum width") << 1050.0 << 1051.0 << 790.5555 << 2.0;
        QTest::newRow("Monday's research") << 921.0 << 1065.0 << 590.8444 << 220.9333;
        QTest::newRow("before the window: unclipped") << 500.0 << 600.0 << 1.0 << 152.8148;
    }
    void segments()
    {
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(double, x);
        QFETCH(double, width);
        QVERIFY(std::abs(WeeklyOverviewRules::segmentX(start) - x) < 0.001);
        QVERIFY(std::abs(WeeklyOverviewRules::segmentWidth(start, end) - width) < 0.001);
    }

    void gradientEnds()
    {
        // 22 % towards white at the leading end, 8 % towards black at the trailing end.
        const QColor light = WeeklyOverviewRules::gradientLight(QStringLiteral("000000"));
        QVERIFY(std::abs(light.redF() - 0.22) < 0.01);
        const QColor dark = WeeklyOverviewRules::gradientDark(QStringLiteral("FFFFFF"));
        QVERIFY(std::abs(dark.greenF() - 0.92) < 0.01);
        QCOMPARE(WeeklyOverviewRules::gradientLight(QStringLiteral("nothex")), QColor(142, 142, 147));
    }

    void compactDurations_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("59") << qint64(59) << "59m";
        QTest::newRow("60") << qint64(60) << "1hr";
        QTest::newRow("61") << qint64(61) << "1hr 1m";
        QTest::newRow("734") << qint64(734) << "12hr 14m";
        QTest::newRow("1478") << qint64(1478) << "24hr 38m";
    }
    void compactDurations()
    {
        QFETCH(qint64, minutes);
        QTEST(WeeklyOverviewRules::compactDurationText(minutes), "text");
    }

    void footerOfTheSample()
    {
        const auto groups = WeeklyOverviewRules::footerGroups(WeeklyOverviewRules::previewSample());
        QStringList values;
        for (const auto& group : groups)
            for (const auto& metric : group.metrics)
                values.append(metric.value);
        QCOMPARE(values, (QStringList{"52 times", "7 times / day", "24hr 38m", "4hr 5m, Wednesday",
                                      "Design, 12hr 14m"}));
        WeeklyOverviewSnapshot empty;
        empty.contextSwitchAverage = 12;
        const auto none = WeeklyOverviewRules::footerGroups(empty);
        QCOMPARE(none.at(0).metrics.at(0).value, QStringLiteral("0 times"));
        QCOMPARE(none.at(0).metrics.at(1).value, QStringLiteral("12 times / day"));
        QCOMPARE(none.at(1).metrics.at(1).value, QStringLiteral("No focus yet"));
        QCOMPARE(none.at(1).metrics.at(2).value, QStringLiteral("No focus yet"));
    }

    void axisHasTenHours() { QCOMPARE(WeeklyOverviewRules::axisLabels().size(), 10); }

    void workflowWidths_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("grid");
        QTest::addColumn<double>("picture");
        QTest::newRow("none") << 0 << 0.0 << 958.0;
        QTest::newRow("52") << 52 << 778.0 << 958.0;
        QTest::newRow("64") << 64 << 958.0 << 1089.0;
    }
    void workflowWidths()
    {
        QFETCH(int, columns);
        const WeeklyWorkflowSnapshot s = workflowOf(columns);
        QTEST(WeeklyWorkflowRules::gridWidth(WeeklyWorkflowRules::columnCount(s)), "grid");
        QTEST(WeeklyWorkflowRules::exportWidth(s), "picture");
    }

    void cellFills_data()
    {
        QTest::addColumn<QVariant>("hex");
        QTest::addColumn<double>("occupancy");
        QTest::addColumn<QColor>("fill");
        const QColor empty(1, 2, 3);
        QTest::newRow("half") << QVariant("FF0000") << 0.5 << QColor::fromRgbF(1, 0, 0, 0.65f);
        QTest::newRow("over full counts as full") << QVariant("FF0000") << 1.4 << QColor::fromRgbF(1, 0, 0, 1);
        QTest::newRow("colour, nothing filled") << QVariant("FF0000") << 0.0 << empty;
        QTest::newRow("filled, no colour") << QVariant() << 0.8 << empty;
        QTest::newRow("unreadable colour: black") << QVariant("zz") << 1.0 << QColor(Qt::black);
    }
    void cellFills()
    {
        QFETCH(QVariant, hex);
        QFETCH(double, occupancy);
        QFETCH(QColor, fill);
        WeeklyWorkflowCell cell;
        if (hex.isValid())
            cell.colorHex = hex.toString();
        cell.occupancy = occupancy;
        const QColor got = WeeklyWorkflowRules::cellFill(cell, QColor(1, 2, 3));
        QCOMPARE(got.rgb(), fill.rgb());
        QVERIFY(std::abs(got.alphaF() - fill.alphaF()) < 0.01);
    }

    void axisLabels_data()
    {
        QTest::addColumn<double>("minute");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("align");
        // 52 columns: a grid 778 wide over 540 … 1080.
        QTest::newRow("at the start") << 540.0 << 0.0 << -1;
        QTest::newRow("at the end") << 1080.0 << 744.0 << 1;
        QTest::newRow("middle") << 810.0 << 372.0 << 0;
        QTest::newRow("near the start") << 545.0 << 0.0 << 0;
        QTest::newRow("near the end") << 1078.0 << 744.0 << 0;
    }
    void axisLabels()
    {
        QFETCH(double, minute);
        const WeeklyWorkflowSnapshot s = workflowOf(52);
        QTEST(WeeklyWorkflowRules::axisOffset(s, minute), "offset");
        QTEST(WeeklyWorkflowRules::axisAlignment(s, minute), "align");
        // A window that does not run forwards puts every label at 0.
        QCOMPARE(WeeklyWorkflowRules::axisOffset(workflowOf(52, 600, 600), minute), 0.0);
    }

    void tooltipsAndFooter()
    {
        WeeklyWorkflowSnapshot s = workflowOf(0, 540, 1090, 15);
        const WeeklyWorkflowRow row{QStringLiteral("mon"), QStringLiteral("Mon"), {}};
        const WeeklyWorkflowCell filled{QStringLiteral("a"), QStringLiteral("Deep work"), QStringLiteral("FF0000"), 12, 0.8};
        const WeeklyWorkflowCell empty{QStringLiteral("b"), std::nullopt, std::nullopt, 0, 0};
        const QString nbsp = QString(QChar(0x202F)); // Qt may put a narrow space before AM/PM
        auto plain = [&](QString text) { return text.replace(nbsp, QStringLiteral(" ")); };
        QCOMPARE(plain(WeeklyWorkflowRules::cellHelp(s, row, filled, 0)), QStringLiteral("Mon 9:00 AM-9:15 AM: Deep work, 12m"));
        QCOMPARE(plain(WeeklyWorkflowRules::cellHelp(s, row, empty, 1)), QStringLiteral("Mon 9:15 AM-9:30 AM: No activity"));
        // The last slot ends at the window's end (18:10), not 15 minutes on.
        QCOMPARE(plain(WeeklyWorkflowRules::slotRangeText(s, 36)), QStringLiteral("6:00 PM-6:10 PM"));
        // Past midnight the clock wraps.
        QCOMPARE(plain(WeeklyWorkflowRules::clockText(1500)), QStringLiteral("1:00 AM"));
        s.endMinute = 1500;
        QCOMPARE(plain(WeeklyWorkflowRules::emptyFooterText(s)),
                 QStringLiteral("Week total  No captured activity during 9:00 AM-1:00 AM"));
    }

    void workflowDurations()
    {
        QCOMPARE(WeeklyWorkflowRules::durationText(0), QStringLiteral("0m"));
        QCOMPARE(WeeklyWorkflowRules::durationText(59), QStringLiteral("59m"));
        QCOMPARE(WeeklyWorkflowRules::durationText(60), QStringLiteral("1h"));
        QCOMPARE(WeeklyWorkflowRules::durationText(135), QStringLiteral("2h 15m"));
    }
};

QTEST_GUILESS_MAIN(TestWeeklyOverviewWorkflowRules)
#include "tst_weekly_overview_workflow_rules.moc"
