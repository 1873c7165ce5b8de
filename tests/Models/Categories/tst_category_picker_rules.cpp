#include "Models/Categories/CategoryPickerRules.h"

#include <QTest>

namespace {

TimelineCategory category(const QString& name, qint64 order, const QString& colorHex = u"#AC59FF"_qs, bool idle = false)
{
    TimelineCategory c;
    c.name = name;
    c.order = order;
    c.colorHex = colorHex;
    c.isIdle = idle;
    c.isSystem = idle;
    return c;
}

QStringList names(const QList<TimelineCategory>& list)
{
    QStringList result;
    for (const TimelineCategory& c : list)
        result.append(c.name);
    return result;
}

} // namespace

class CategoryPickerRulesTest : public QObject {
    Q_OBJECT

private slots:
    void order_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("current of order 2 first") << u"Two"_qs << QStringList{u"Two"_qs, u"Zero"_qs, u"One"_qs};
        QTest::newRow("no match keeps the order") << u"Other"_qs << QStringList{u"Zero"_qs, u"One"_qs, u"Two"_qs};
        QTest::newRow("case and spaces ignored") << u"  tWO\n"_qs << QStringList{u"Two"_qs, u"Zero"_qs, u"One"_qs};
    }

    void order()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, expected);
        const QList<TimelineCategory> given{category(u"Two"_qs, 2), category(u"Zero"_qs, 0), category(u"One"_qs, 1)};
        QCOMPARE(names(CategoryPickerRules::ordered(given, current)), expected);
    }

    // Equal orders keep their given order; of two names with one key both
    // are highlighted and only the first moves to the front.
    void ties()
    {
        const QList<TimelineCategory> given{category(u"B"_qs, 1), category(u"work"_qs, 1), category(u"A"_qs, 0),
                                            category(u"Work "_qs, 2)};
        QCOMPARE(names(CategoryPickerRules::ordered(given, u"Other"_qs)), (QStringList{u"A"_qs, u"B"_qs, u"work"_qs, u"Work "_qs}));
        QCOMPARE(names(CategoryPickerRules::ordered(given, u"WORK"_qs)), (QStringList{u"work"_qs, u"A"_qs, u"B"_qs, u"Work "_qs}));
        QVERIFY(CategoryPickerRules::isSelected(given[3], u"WORK"_qs));
        QVERIFY(CategoryPickerRules::ordered({}, u"Work"_qs).isEmpty());
    }

    void idleBorderAndDot()
    {
        const TimelineCategory idle = category(u"Idle"_qs, 0, u"not a colour"_qs, true);
        QVERIFY(CategoryPickerRules::hasDashedBorder(idle, false));
        QVERIFY(!CategoryPickerRules::hasDashedBorder(idle, true));
        QVERIFY(!CategoryPickerRules::hasDashedBorder(category(u"Work"_qs, 1), false));
        QCOMPARE(CategoryPickerRules::dotColor(idle), QColor(142, 142, 147));
        QCOMPARE(CategoryPickerRules::dotColor(category(u"Work"_qs, 1)), QColor(0xAC, 0x59, 0xFF));
    }
};

QTEST_GUILESS_MAIN(CategoryPickerRulesTest)
#include "tst_category_picker_rules.moc"
