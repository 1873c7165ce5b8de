#include "Views/Daily/DailyWorkflowGrid.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace DailyWorkflowGrid;

namespace {

DailyWorkflowGridRow row(const QString& id, QList<double> occupancies, const QString& colour = QStringLiteral("4F80FF"))
{
    DailyWorkflowGridRow r{id, id, colour, occupancies, {}};
    r.slotCardInfos = QList<std::optional<DailyWorkflowSlotCardInfo>>(occupancies.size());
    return r;
}

// A day of 48 quarter hours: Work, Distraction and Personal rows, a card in
// Personal's slot 3 and one distraction marker from 10:00 to 10:15.
DailyWorkflowComputationResult dayWithDistractions()
{
    DailyWorkflowComputationResult result;
    result.window = {540, 1260};
    result.rows = {row(QStringLiteral("work"), QList<double>(48, 0.0)), row(QStringLiteral("distraction"), QList<double>(48, 1.0)),
                   row(QStringLiteral("personal"), QList<double>(48, 0.0))};
    result.rows[0].slotOccupancies[4] = 1;
    result.rows[0].slotOccupancies[5] = 1;
    result.rows[0].slotCardInfos[4] = DailyWorkflowSlotCardInfo{QStringLiteral("Spec review"), 75};
    result.rows[0].slotCardInfos[5] = DailyWorkflowSlotCardInfo{QStringLiteral("Spec review"), 75};
    result.rows[2].slotOccupancies[3] = 0.5;
    result.rows[2].slotCardInfos[3] = DailyWorkflowSlotCardInfo{QStringLiteral("Groceries"), 20};
    result.distractionMarkers = {{QStringLiteral("m0"), QStringLiteral("Video site"), 600, 615}};
    result.hasDistractionCategory = true;
    return result;
}

// The centre of a cell in the scrolling content at the page's scale.
QPointF cellCentre(int rowIndex, int slot)
{
    const double s = DailyWorkflowCardModel::pageScale;
    return {slot * 20 * s + 9 * s, 25 * s + rowIndex * 20 * s + 9 * s};
}

} // namespace

class DailyWorkflowGridTest : public QObject {
    Q_OBJECT

private slots:
    void heights_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("lane");
        QTest::addColumn<double>("height");
        QTest::newRow("three rows with the lane") << 3 << 1.0 << true << 134.9;
        QTest::newRow("three rows") << 3 << 1.0 << false << 118.9;
        QTest::newRow("no rows count one") << 0 << 1.0 << false << 78.9;
        QTest::newRow("half scale: the axis line's floor") << 1 << 0.5 << false << 12.5 + 9 + 5 + 0.7 + 2.5 + 7 + 3;
    }
    void heights()
    {
        QFETCH(int, rows);
        QFETCH(double, scale);
        QFETCH(bool, lane);
        QFETCH(double, height);
        QVERIFY(qFuzzyCompare(contentHeight(rows, scale, lane), height));
    }

    void renderedRowsAndColumns()
    {
        // No rows: four placeholders of the window's slots, also with the lane on.
        const QList<DailyWorkflowGridRow> placeholders = renderRows({}, 48, true);
        QCOMPARE(placeholders.size(), 4);
        QCOMPARE(columnCount(placeholders, 48), 48);
        QVERIFY(fillColor(placeholders.first(), 0).empty);
        // Only distraction rows while the lane shows them: nothing drawn, the window's width.
        const QList<DailyWorkflowGridRow> onlyDistraction{row(QStringLiteral(" Distractions\n"), {1, 1})};
        QVERIFY(renderRows(onlyDistraction, 48, true).isEmpty());
        QCOMPARE(columnCount(renderRows(onlyDistraction, 48, true), 48), 48);
        // Without the lane they are ordinary rows.
        QCOMPARE(renderRows(onlyDistraction, 48, false).size(), 1);
        // A short row shows its missing cells empty.
        QCOMPARE(columnCount({row("a", {1, 1, 1}), row("b", {1})}, 48), 3);
        QVERIFY(fillColor(row("b", {1}), 2).empty);
        // 48 slots at scale 1.
        QCOMPARE(gridWidth(48, 1), 958.0);
    }

    void cellFills_data()
    {
        QTest::addColumn<double>("occupancy");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("drawn");
        QTest::addColumn<double>("opacity");
        QTest::newRow("zero") << 0.0 << "4F80FF" << true << "" << 1.0;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "4F80FF" << true << "" << 1.0;
        QTest::newRow("a sliver") << 0.01 << "#4f80ff" << false << "#4F80FF" << 0.307;
        QTest::newRow("half") << 0.5 << "4F80FF" << false << "#4F80FF" << 0.65;
        QTest::newRow("full") << 1.0 << "4F80FF" << false << "#4F80FF" << 1.0;
        QTest::newRow("above full") << 1.5 << "4F80FF" << false << "#4F80FF" << 1.0;
        QTest::newRow("no colour is black") << 1.0 << "not a colour" << false << "#000000" << 1.0;
    }
    void cellFills()
    {
        QFETCH(double, occupancy);
        QFETCH(QString, colour);
        QFETCH(bool, empty);
        QFETCH(QString, drawn);
        QFETCH(double, opacity);
        const CellFill fill = fillColor(row("r", {occupancy}, colour), 0);
        QCOMPARE(fill.empty, empty);
        QCOMPARE(fill.color, drawn);
        QVERIFY(qFuzzyCompare(fill.opacity, opacity));
    }

    // The hour alone as the person's locale writes it.
    void axisHourLabels_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("label");
        QTest::newRow("morning") << "en_US" << 9 << "9 AM";
        QTest::newRow("noon") << "en_US" << 12 << "12 PM";
        QTest::newRow("past midnight wraps") << "en_US" << 25 << "1 AM";
        QTest::newRow("before midnight") << "en_US" << -1 << "11 PM";
        QTest::newRow("German") << "de_DE" << 9 << "09 Uhr";
        QTest::newRow("French") << "fr_FR" << 21 << "21 h";
    }
    void axisHourLabels()
    {
        QFETCH(QString, locale);
        QFETCH(int, hour);
        QFETCH(QString, label);
        const QLocale previous;
        QLocale::setDefault(QLocale(locale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        // ICU may put a narrow space before the day period.
        QCOMPARE(axisHourLabel(hour).replace(QChar(0x202F), QLatin1Char(' ')), label);
    }

    void axisLabels()
    {
        // 48 slots at scale 1, 13 ticks: labels 34 wide, the first at the
        // left edge, the last ending at the right edge, none past it.
        const double g = 958, d = g / 12, w = 34;
        QCOMPARE(axisLabelOffset(0, 13, 0, g, w), 0.0);
        QVERIFY(qFuzzyCompare(axisLabelOffset(6, 13, d * 6, g, w), d * 6));
        QCOMPARE(axisLabelOffset(12, 13, d * 12, g, w), 924.0);
        QCOMPARE(axisLabelOffset(11, 13, d * 11, 100, 34), 66.0); // held back at the edge

        DailyWorkflowCardModel card;
        const QVariantList labels = card.axisLabels(); // 09:00 to 21:00
        QCOMPARE(labels.size(), 13);
        const QVariantMap last = labels.last().toMap();
        QVERIFY(qFuzzyCompare(last.value("x").toDouble() + last.value("width").toDouble(), card.gridWidth()));
        QVERIFY(last.value("trailing").toBool());
        QVERIFY(!labels.first().toMap().value("trailing").toBool());
    }

    void nameColumnWidth()
    {
        QCOMPARE(labelColumnWidth({}, 1), 1.0);
        const double shortName = labelColumnWidth({QStringLiteral("Work")}, 1);
        const double longName = labelColumnWidth({QStringLiteral("Work"), QStringLiteral("Deep research and writing")}, 1);
        QCOMPARE(shortName, std::ceil(shortName));
        QVERIFY(longName > shortName);
        // The lane's label widens a column of short names.
        DailyWorkflowCardModel card;
        DailyWorkflowComputationResult day = dayWithDistractions();
        day.rows[0].name = day.rows[2].name = QStringLiteral("A");
        card.setDay(day, true, false, {});
        QCOMPARE(card.labelColumnWidth(), labelColumnWidth({QStringLiteral("Distractions")}, DailyWorkflowCardModel::pageScale));
        day.distractionMarkers.clear();
        card.setDay(day, true, false, {});
        QVERIFY(!card.showsLane());
        QCOMPARE(card.labelColumnWidth(), labelColumnWidth({QStringLiteral("A")}, DailyWorkflowCardModel::pageScale));
    }

    void cardKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::newRow("a card") << "0-4" << "Spec review";
        QTest::newRow("the distraction row is not counted") << "1-3" << "Groceries";
        QTest::newRow("no card in the cell") << "0-7" << "";
        QTest::newRow("slot past the row") << "1-60" << "";
        QTest::newRow("row past the rows") << "2-1" << "";
        QTest::newRow("three pieces") << "0-4-1" << "";
        QTest::newRow("not numbers") << "a-4" << "";
    }
    void cardKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        const DailyWorkflowComputationResult day = dayWithDistractions();
        const auto info = cardInfo(tooltipRows(day.rows, day.hasDistractionCategory), key);
        QCOMPARE(info ? info->title : QString(), title);
    }

    void hoverMovesAtOnceAndClearsLate()
    {
        DailyWorkflowCardModel card;
        card.setDay(dayWithDistractions(), false, false, {});
        QCOMPARE(card.rows().size(), 2);
        const QPointF first = cellCentre(0, 4), second = cellCentre(0, 5);
        card.pointerMoved(first.x(), first.y());
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-4"));
        // To the neighbour through the gap: at once, and the old exit clears nothing.
        card.pointerMoved(first.x() + 9.5 * DailyWorkflowCardModel::pageScale, first.y());
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-4"));
        card.pointerMoved(second.x(), second.y());
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-5"));
        QTest::qWait(150);
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-5"));
        const QVariantList tips = card.tooltips();
        QCOMPARE(tips.size(), 1);
        QCOMPARE(tips.first().toMap().value("duration").toString(), QStringLiteral("1h 15m"));
        QCOMPARE(tips.first().toMap().value("title").toString(), QStringLiteral("Spec review"));
        QCOMPARE(tips.first().toMap().value("accent").toString(), QStringLiteral("accentText"));
        // Leaving the grid clears it after the delay.
        card.pointerExited();
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-5"));
        QTRY_COMPARE(card.hoveredCellKey(), QString());

        // A cell, then the marker: the marker takes over at once and is drawn opaque.
        card.pointerMoved(first.x(), first.y());
        const QVariantMap marker = card.markers().first().toMap();
        card.pointerMoved(marker.value("x").toDouble() + 1, card.laneY() + 5);
        QCOMPARE(card.hoveredCellKey(), QString());
        QCOMPARE(card.hoveredDistractionId(), QStringLiteral("m0"));
        QCOMPARE(card.markers().first().toMap().value("opacity").toDouble(), 1.0);
        const QVariantMap tip = card.tooltips().first().toMap();
        QCOMPARE(tip.value("duration").toString(), QStringLiteral("15m"));
        QCOMPARE(tip.value("accent").toString(), QStringLiteral("#FF5950"));
        // With no delay the exit clears at once.
        card.setExitDelayMs(0);
        card.pointerExited();
        QCOMPARE(card.hoveredDistractionId(), QString());
        QCOMPARE(card.markers().first().toMap().value("opacity").toDouble(), 0.85);
    }

    void shortMarkersAndPlaceholderCells()
    {
        DailyWorkflowCardModel card;
        DailyWorkflowComputationResult day = dayWithDistractions();
        day.distractionMarkers = {{QStringLiteral("m0"), QStringLiteral("Chat"), 600, 600.2}};
        card.setDay(day, false, false, {});
        QCOMPARE(card.markers().first().toMap().value("width").toDouble(), 3 * DailyWorkflowCardModel::pageScale);
        // Placeholder cells have no tooltip.
        card.setDay({}, true, false, {});
        QCOMPARE(card.rows().size(), 4);
        const QPointF centre = cellCentre(0, 0);
        card.pointerMoved(centre.x(), centre.y());
        QCOMPARE(card.hoveredCellKey(), QStringLiteral("0-0"));
        QVERIFY(card.tooltips().isEmpty());
    }

    void totalsWording_data()
    {
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("yesterday");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("empty");
        QTest::newRow("today") << true << false << "Today's total so far" << "Today's total so far  No captured activity yet.";
        QTest::newRow("yesterday") << false << true << "Yesterday's total" << "Yesterday's total  No captured activity during 9am-9pm";
        QTest::newRow("older") << false << false << "Total for Sat, Dec 12" << "Total for Sat, Dec 12  No captured activity during 9am-9pm";
    }
    void totalsWording()
    {
        QFETCH(bool, today);
        QFETCH(bool, yesterday);
        QFETCH(QString, title);
        QFETCH(QString, empty);
        DailyWorkflowCardModel card;
        DailyWorkflowComputationResult day;
        day.totals = {{QStringLiteral("work"), QStringLiteral("Work"), 105, QStringLiteral("zz")}};
        card.setDay(day, today, yesterday, QStringLiteral("Sat, Dec 12"));
        QCOMPARE(card.totalsTitle(), title);
        QCOMPARE(card.emptyTotalsText(), empty);
        const QVariantMap total = card.totals().first().toMap();
        QCOMPARE(total.value("duration").toString(), QStringLiteral("1h 45m"));
        QCOMPARE(total.value("color").toString(), QStringLiteral("#000000"));
    }
};

QTEST_MAIN(DailyWorkflowGridTest)
#include "tst_daily_workflow_grid.moc"
