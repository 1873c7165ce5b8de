// The week grid's card rows: rows removed from the end are kept hidden
// ("retired") with the data they had and go a few per frame; rows added
// again take their places; other changes pass through at once.

#include "Views/Timeline/TimelineCardSlotsModel.h"

#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

namespace {

QStringList rowsOf(const TimelineCardSlotsModel& cards)
{
    QStringList rows;
    for (int row = 0; row < cards.rowCount(); ++row) {
        const QModelIndex index = cards.index(row);
        rows << index.data().toString() + (index.data(TimelineCardSlotsModel::RetiredRole).toBool() ? "*" : "");
    }
    return rows;
}

QStringList names(int count, const QString& prefix)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << prefix + QString::number(i);
    return list;
}

void append(QStringListModel& source, const QStringList& values)
{
    const int first = source.rowCount();
    source.insertRows(first, int(values.size()));
    for (int i = 0; i < values.size(); ++i)
        source.setData(source.index(first + i), values.at(i));
}

} // namespace

class TimelineCardSlotsTest : public QObject {
    Q_OBJECT

private slots:
    void rowsRemovedFromTheEndAreRetiredThenGoAFewPerFrame()
    {
        QStringListModel source(names(100, QStringLiteral("a")));
        TimelineCardSlotsModel cards(&source);
        QVERIFY(cards.roleNames().value(TimelineCardSlotsModel::RetiredRole) == "retired");
        QSignalSpy removed(&cards, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&cards, &QAbstractItemModel::dataChanged);

        source.removeRows(10, 90);
        QCOMPARE(cards.rowCount(), 100);
        QCOMPARE(cards.liveCount(), 10);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 10);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 99);
        const QStringList rows = rowsOf(cards);
        QCOMPARE(rows.at(9), QStringLiteral("a9"));
        QCOMPARE(rows.at(10), QStringLiteral("a10*")); // the data it had, hidden
        QCOMPARE(rows.at(99), QStringLiteral("a99*"));

        QTRY_COMPARE(cards.rowCount(), 10);
        QCOMPARE(removed.count(), 3);
        for (const auto& signal : removed)
            QVERIFY(signal.at(2).toInt() - signal.at(1).toInt() + 1 <= TimelineCardSlotsModel::kRetiredRowsPerTurn);
        QCOMPARE(rowsOf(cards), names(10, QStringLiteral("a")));
    }

    void rowsAddedAgainTakeTheRetiredPlaces()
    {
        QStringListModel source(names(6, QStringLiteral("a")));
        TimelineCardSlotsModel cards(&source);
        source.removeRows(2, 4);
        QSignalSpy inserted(&cards, &QAbstractItemModel::rowsInserted);

        append(source, {QStringLiteral("b0")});
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(rowsOf(cards), (QStringList{"a0", "a1", "b0", "a3*", "a4*", "a5*"}));

        append(source, {QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"), QStringLiteral("b4")});
        QCOMPARE(rowsOf(cards), (QStringList{"a0", "a1", "b0", "b1", "b2", "b3", "b4"}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 6);
        QCOMPARE(cards.retiredCount(), 0);
        // Nothing retired is left to remove later.
        QTest::qWait(100);
        QCOMPARE(cards.rowCount(), 7);
    }

    void otherChangesPassThrough()
    {
        QStringListModel source(names(5, QStringLiteral("a")));
        TimelineCardSlotsModel cards(&source);
        source.removeRows(3, 2); // a3, a4 retired
        QSignalSpy removed(&cards, &QAbstractItemModel::rowsRemoved);

        source.removeRows(0, 1); // not at the end: goes at once
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rowsOf(cards), (QStringList{"a1", "a2", "a3*", "a4*"}));

        source.insertRows(0, 1);
        source.setData(source.index(0), QStringLiteral("c"));
        QCOMPARE(rowsOf(cards), (QStringList{"c", "a1", "a2", "a3*", "a4*"}));

        source.setData(source.index(2), QStringLiteral("d"));
        QCOMPARE(rowsOf(cards), (QStringList{"c", "a1", "d", "a3*", "a4*"}));

        source.setStringList({QStringLiteral("z")}); // a reset drops the retired rows
        QCOMPARE(rowsOf(cards), QStringList{"z"});
    }
};

QTEST_GUILESS_MAIN(TimelineCardSlotsTest)
#include "tst_timeline_card_slots.moc"
