// The calendar popover's month grid: Monday-first rows across month and year
// ends, no day after the current logical day on offer, and the selected day
// or week. TZ=America/New_York.

#include "Views/Main/TimelineCalendarModel.h"

#include <QTest>

namespace {
QDateTime noon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

QList<QVariantMap> cells(const TimelineCalendarModel& model)
{
    QList<QVariantMap> all;
    for (const QVariant& row : model.weeks())
        for (const QVariant& cell : row.toMap().value(QStringLiteral("days")).toList())
            all.append(cell.toMap());
    return all;
}
} // namespace

class TimelineCalendarTest : public QObject {
    Q_OBJECT

private slots:
    void monthsStartOnMonday_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("leading");
        QTest::newRow("28 days from a Monday") << QDate(2021, 2, 1) << 4 << 0;
        QTest::newRow("30 days from a Sunday") << QDate(2025, 6, 1) << 6 << 6;
        QTest::newRow("31 days from a Sunday") << QDate(2021, 8, 1) << 6 << 6;
        QTest::newRow("December to January") << QDate(2025, 12, 1) << 5 << 0;
    }

    void monthsStartOnMonday()
    {
        QFETCH(QDate, month);
        TimelineCalendarModel model;
        model.setToday(noon(2030, 1, 1));
        model.setSelectedDate(QDateTime(month, QTime(12, 0)));
        const QList<CalendarDay> days = model.daysToDisplay();
        QTEST(int(days.size() / 7), "rows");
        QCOMPARE(days.size() % 7, 0);
        QCOMPARE(days.first().date.dayOfWeek(), int(Qt::Monday));
        QCOMPARE(days.last().date.dayOfWeek(), int(Qt::Sunday));
        int leading = 0;
        while (!days.at(leading).isCurrentMonth)
            ++leading;
        QTEST(leading, "leading");
        QCOMPARE(TimelineCalendarModel::weekdayLabels().size(), 7);
        // Monday first (the C locale of the tests reads as English).
        QCOMPARE(TimelineCalendarModel::weekdayLabels(), (QStringList{"M", "T", "W", "T", "F", "S", "S"}));
    }

    void noDayAfterTheLogicalTodayIsOffered()
    {
        TimelineCalendarModel model;
        // At 02:30 on 9 December the logical day is the 8th: the 9th is not on offer.
        model.setToday(noon(2025, 12, 8));
        model.setSelectedDate(noon(2025, 12, 8));
        for (const QVariantMap& cell : cells(model)) {
            const QDate date = cell.value(QStringLiteral("date")).toDateTime().date();
            QCOMPARE(cell.value(QStringLiteral("isDisabled")).toBool(), date > QDate(2025, 12, 8));
            if (date > QDate(2025, 12, 8))
                QCOMPARE(cell.value(QStringLiteral("textRole")).toString(), QStringLiteral("muted"));
            QCOMPARE(cell.value(QStringLiteral("isSelectedDay")).toBool(), date == QDate(2025, 12, 8));
        }
        model.setCanSelectFutureDates(true);
        for (const QVariantMap& cell : cells(model))
            QVERIFY(!cell.value(QStringLiteral("isDisabled")).toBool());

        // Paging has no bounds, into next year too; far from the selection nothing is marked.
        model.shiftMonth(1);
        QCOMPARE(model.displayMonth(), QDate(2026, 1, 1));
        model.shiftMonth(1);
        for (const QVariantMap& cell : cells(model))
            QVERIFY(!cell.value(QStringLiteral("isSelectedDay")).toBool());
    }

    void weekModeBandsTheSelectedWeek()
    {
        TimelineCalendarModel model;
        model.setToday(noon(2025, 12, 10));
        model.setHighlightsSelectedWeek(true);
        model.setSelectedDate(noon(2025, 12, 3));
        int banded = 0;
        for (const QVariant& row : model.weeks()) {
            const QVariantMap week = row.toMap();
            if (!week.value(QStringLiteral("isSelectedWeek")).toBool())
                continue;
            ++banded;
            const QVariantList days = week.value(QStringLiteral("days")).toList();
            QCOMPARE(days.first().toMap().value(QStringLiteral("date")).toDateTime().date(), QDate(2025, 12, 1));
            for (const QVariant& day : days) {
                QVERIFY(!day.toMap().value(QStringLiteral("isSelectedDay")).toBool());
                QCOMPARE(day.toMap().value(QStringLiteral("textRole")).toString(), QStringLiteral("onAccent"));
            }
        }
        QCOMPARE(banded, 1);
    }
};

QTEST_GUILESS_MAIN(TimelineCalendarTest)
#include "tst_timeline_calendar.moc"
