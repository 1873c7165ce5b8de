#include "Models/Goals/GoalDurationPicker.h"

#include <QTest>

namespace {

using namespace GoalDurationPicker;

// A duration with its two wheels, written through the picker's rules.
struct Picker {
    int minutes = 0;
    GoalNumberWheel hoursWheel{0, 12, 1, [this] { return hours(minutes); },
                               [this](int n) { minutes = withHours(minutes, n); }};
    GoalNumberWheel minutesWheel{0, 55, 5, [this] { return minutePart(minutes); },
                                 [this](int n) { minutes = withMinutes(minutes, n); }};
    explicit Picker(int start) : minutes(start) {}
};

QStringList rows(const GoalNumberWheel& wheel)
{
    QStringList shown;
    for (int offset = -2; offset <= 2; ++offset) {
        const std::optional<int> value = wheel.valueAtOffset(offset);
        shown.append(value ? wheel.formattedValue(*value) : QString());
    }
    return shown;
}

} // namespace

class GoalDurationPickerTest : public QObject {
    Q_OBJECT

private slots:
    void wheelsAtTheEnds()
    {
        Picker zero(0);
        QCOMPARE(rows(zero.hoursWheel), (QStringList{{}, {}, u"0"_qs, u"1"_qs, u"2"_qs}));
        QCOMPARE(rows(zero.minutesWheel), (QStringList{{}, {}, u"00"_qs, u"05"_qs, u"10"_qs}));

        Picker full(720);
        QCOMPARE(rows(full.hoursWheel), (QStringList{u"10"_qs, u"11"_qs, u"12"_qs, {}, {}}));
        QCOMPARE(rows(full.minutesWheel), (QStringList{{}, {}, u"00"_qs, u"05"_qs, u"10"_qs}));
        // Raising the minutes at 12 hours: the wheel moved, the total did not.
        QVERIFY(full.minutesWheel.stepValue(5));
        QCOMPARE(full.minutes, 720);
        QCOMPARE(full.minutesWheel.value(), 0);
        QCOMPARE(full.minutesWheel.wheelOffset(), GoalNumberWheel::rowStride);

        Picker late(11 * 60 + 45);
        late.hoursWheel.clickLowerHalf();
        QCOMPARE(late.minutes, 720);
    }

    // 62 minutes: the remainder is kept until the range clamps it.
    void sixtyTwoMinutes()
    {
        Picker p(62);
        QCOMPARE(p.hoursWheel.value(), 1);
        QCOMPARE(rows(p.minutesWheel), (QStringList{{}, {}, u"02"_qs, u"07"_qs, u"12"_qs}));
        for (int i = 0; i < 10; ++i)
            p.minutesWheel.clickLowerHalf();
        QCOMPARE(p.minutesWheel.value(), 52);
        p.minutesWheel.clickLowerHalf();
        QCOMPARE(p.minutesWheel.value(), 55);
        QVERIFY(!p.minutesWheel.stepValue(5));
        QCOMPARE(p.minutesWheel.wheelOffset(), 0.0);

        Picker q(62);
        q.minutesWheel.clickUpperHalf();
        QCOMPARE(q.minutesWheel.value(), 0);
        QCOMPARE(q.minutesWheel.wheelOffset(), -GoalNumberWheel::rowStride);
    }

    void scrolling()
    {
        Picker p(0);
        GoalNumberWheel& wheel = p.hoursWheel;
        wheel.applyScroll(10, true);
        QCOMPARE(wheel.value(), 0);
        wheel.applyScroll(12, true);
        QCOMPARE(wheel.value(), 1);
        QCOMPARE(wheel.scrollAccumulator(), 0.0);
        wheel.applyScroll(50, true);
        QCOMPARE(wheel.value(), 3);
        QCOMPARE(wheel.scrollAccumulator(), 6.0);
        // At the end the surplus goes.
        wheel.applyScroll(-200, true);
        QCOMPARE(wheel.value(), 0);
        QCOMPARE(wheel.scrollAccumulator(), 0.0);
        // Lines: one step whatever the size.
        wheel.applyScroll(360, false);
        QCOMPARE(wheel.value(), 1);
        wheel.applyScroll(-1, false);
        QCOMPARE(wheel.value(), 0);
        wheel.applyScroll(0, false);
        QCOMPARE(wheel.value(), 0);
    }

    void wheelEvents()
    {
        const Scroll line = scrollFromWheel(QPoint(0, -240), QPoint());
        QCOMPARE(line.isPrecise, false);
        QCOMPARE(line.delta, -240.0);
        const Scroll touchpad = scrollFromWheel(QPoint(0, 48), QPoint());
        QVERIFY(touchpad.isPrecise);
        QCOMPARE(touchpad.delta, 6.0);
        const Scroll pixels = scrollFromWheel(QPoint(0, 120), QPoint(0, 17));
        QVERIFY(pixels.isPrecise);
        QCOMPARE(pixels.delta, 17.0);
    }

    void dragging_data()
    {
        QTest::addColumn<double>("travel"); // upwards, points
        QTest::addColumn<int>("hours");
        QTest::newRow("14 points") << 14.0 << 4;
        QTest::newRow("15 points") << 15.0 << 5;
        QTest::newRow("44 points") << 44.0 << 6;
        QTest::newRow("down 44 points") << -44.0 << 2;
    }

    void dragging()
    {
        QFETCH(double, travel);
        QFETCH(int, hours);
        Picker p(4 * 60);
        p.hoursWheel.dragChanged(-travel / 2);
        p.hoursWheel.dragChanged(-travel);
        QCOMPARE(p.hoursWheel.value(), hours);
        p.hoursWheel.dragEnded(-travel);
        QCOMPARE(p.hoursWheel.value(), hours);
        QVERIFY(!p.hoursWheel.isDragging());
        QCOMPARE(p.hoursWheel.wheelOffset(), 0.0);
    }

    // Past the lower end the numbers follow at 0.35 of the travel.
    void rubberBand()
    {
        Picker p(60);
        p.hoursWheel.dragChanged(100);
        QCOMPARE(p.hoursWheel.value(), 0);
        QCOMPARE(p.hoursWheel.wheelOffset(), (100 - 29) * 0.35);
        p.hoursWheel.reduceMotion = true;
        p.hoursWheel.dragEnded(100);
        QVERIFY(p.hoursWheel.stepValue(1));
        QCOMPARE(p.hoursWheel.wheelOffset(), 0.0);
    }
};

QTEST_GUILESS_MAIN(GoalDurationPickerTest)
#include "tst_goal_duration_picker.moc"
