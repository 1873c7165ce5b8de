// The goal views in the view harness, light and dark: the duration picker
// (wheel events, clicks and a drag on its wheels), the goal flow's two
// screens at 1248 × 728 and 648 × 728 (a click in the pool, a pointer drag
// of a chip onto a panel, a chip removed, "Confirm"), and the
// "Today’s targets" header active and skipped.

#include "helpers/TestPaths.h"

#include "Views/Goals/DayGoalFlowModel.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/QmlHarness.h"

#include <QFont>
#include <QSignalSpy>
#include <QAccessible>
#include <QTest>

namespace {

TimelineCategory category(const QString& name, qint64 order, const QString& color)
{
    TimelineCategory c;
    c.id = QUuid::createUuid();
    c.name = name;
    c.order = order;
    c.colorHex = color;
    return c;
}

QString idOf(const TimelineCategory& c) { return c.id.toString(QUuid::WithoutBraces).toUpper(); }

void resize(QQuickItem* root, int width, int height)
{
    root->window()->resize(width, height);
    root->setSize(QSizeF(width, height));
}

QString look(bool dark) { return dark ? u"dark"_qs : u"light"_qs; }

QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

// The day goal header on a backing of the day panel's colours, as the panel
// places it, with the named properties of the header set from outside.
QByteArray headerScene(const QList<QByteArray>& settable)
{
    QByteArray text = QByteArray("import QtQuick\nimport Ombrix.Components\nimport \"")
        + QUrl::fromLocalFile(TestPaths::source("/../src/Views/Goals")).toString().toUtf8()
        + "\"\nRectangle {\n";
    for (const QByteArray& name : settable)
        text += "    property alias " + name + ": header." + name + "\n";
    return text + "    color: Theme.isDark ? \"#26283B\" : \"#FBF8F6\"\n"
                  "    DayGoalHeader { id: header; width: 360; focusTargetDuration: 16200; focusDuration: 12600;\n"
                  "        distractionLimitDuration: 7200; distractedDuration: 2400 }\n"
                  "}\n";
}

void sendWheel(QQuickWindow* window, QPoint at, QPoint pixelDelta, QPoint angleDelta)
{
    QWheelEvent event(at, window->mapToGlobal(at), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window, &event);
}

struct FlowFixture {
    TimelineCategory work = category(u"Work"_qs, 0, u"#5983FF"_qs);
    TimelineCategory code = category(u"Code review"_qs, 1, u"#AC59FF"_qs);
    TimelineCategory social = category(u"Social media"_qs, 2, u"#FF5959"_qs);
    TimelineCategory email = category(u"Email"_qs, 3, u"#FFB859"_qs);
    TimelineCategory news = category(u"News"_qs, 4, u"#59D0FF"_qs);
    DayGoalFlowPresentation presentation;
    QList<DayGoalPlan> confirmed;

    explicit FlowFixture(DayGoalFlowInitialScreen screen)
    {
        presentation.initialScreen = screen;
        presentation.categories = {work, code, social, email, news};
        presentation.plan.day = u"2026-12-14"_qs;
        presentation.plan.focusTargetMinutes = 270;
        presentation.plan.distractionLimitMinutes = 120;
        presentation.plan.focusCategories = {DayGoalCategorySnapshot::fromCategory(work, 0)};
        presentation.plan.distractionCategories = {DayGoalCategorySnapshot::fromCategory(social, 0)};
        presentation.review.day = u"2026-12-13"_qs;
        presentation.review.plan = presentation.plan;
        presentation.review.focusDuration = 5 * 3600 + 10 * 60;
        presentation.review.distractedDuration = 2 * 3600 + 25 * 60;
        presentation.review.focusCategories = {{idOf(work), u"Work"_qs, u"#5983FF"_qs, 3 * 3600},
                                               {idOf(code), u"Code review"_qs, u"#AC59FF"_qs, 2 * 3600 + 600}};
        presentation.setupReferenceStats.yesterdayByCategoryID = {{idOf(work), 3 * 3600}, {idOf(social), 2400}};
        presentation.setupReferenceStats.lastWeekAverageByCategoryID = {{idOf(work), 4 * 3600}, {idOf(social), 3600}};
        presentation.onConfirm = [this](const DayGoalPlan& plan) { confirmed.append(plan); };
    }
};

} // namespace

class GoalViewsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void durationPicker_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void durationPicker()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        QQuickItem* picker = qml.load(QmlHarness::viewUrl(u"Goals/GoalDurationPicker.qml"_qs),
                                      {{u"minutes"_qs, 62}}, QSize(192, 187));
        QVERIFY2(picker, qPrintable(qml.warnings().join('\n')));
        qml.saveScreenshot(u"goal_duration_picker_"_qs + look(dark));
        QSignalSpy edits(picker, SIGNAL(minutesEdited(int)));

        QQuickItem* hours = qml.find(u"hoursWheel"_qs);
        QQuickItem* minutes = qml.find(u"minutesWheel"_qs);
        QVERIFY(hours && minutes);
        // A precise scroll of 50 points makes two steps; a line scroll one.
        sendWheel(qml.window(), centre(hours), {0, 50}, {0, 400});
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.last()[0].toInt(), 182);
        picker->setProperty("minutes", 182);
        sendWheel(qml.window(), centre(minutes), {}, {0, -120});
        // 02 − 5 stops at 00.
        QCOMPARE(edits.last()[0].toInt(), 180);
        picker->setProperty("minutes", 180);
        // A click on the upper half lowers the value.
        QTest::mouseClick(qml.window(), Qt::LeftButton, {}, hours->mapToScene(QPointF(40, 20)).toPoint());
        QCOMPARE(edits.last()[0].toInt(), 120);
        picker->setProperty("minutes", 120);
        // Dragging up by 44 points raises the hours by two.
        const QPoint from = centre(hours);
        QTest::mousePress(qml.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 11; ++step)
            QTest::mouseMove(qml.window(), from - QPoint(0, 4 * step), 5);
        QTest::mouseRelease(qml.window(), Qt::LeftButton, {}, from - QPoint(0, 44));
        QCOMPARE(edits.last()[0].toInt(), 240);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A screen reader reads each wheel's number as its value, not 0. (That
    // each change is announced is checked over AT-SPI in the whole program.)
    void wheelsTellTheNumberShownAsTheirValue()
    {
        QmlHarness qml;
        QQuickItem* picker = qml.load(QmlHarness::viewUrl(u"Goals/GoalDurationPicker.qml"_qs),
                                      {{u"minutes"_qs, 125}}, QSize(192, 187));
        QVERIFY2(picker, qPrintable(qml.warnings().join('\n')));
        QQuickItem* hours = qml.find(u"hoursWheel"_qs);
        QQuickItem* minutes = qml.find(u"minutesWheel"_qs);
        const auto valueOf = [](QQuickItem* wheel) {
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(wheel);
            return node && node->valueInterface() ? node->valueInterface()->currentValue() : QVariant();
        };
        QCOMPARE(valueOf(hours).toInt(), 2);
        QCOMPARE(valueOf(minutes).toInt(), 5);
        QCOMPARE(QAccessible::queryAccessibleInterface(minutes)->valueInterface()->maximumValue().toInt(), 55);

        picker->setProperty("minutes", 190);
        QCOMPARE(valueOf(hours).toInt(), 3);
        QCOMPARE(valueOf(minutes).toInt(), 10);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void goalFlow_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void goalFlow()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        FlowFixture f(DayGoalFlowInitialScreen::review);
        DayGoalFlowModel flow(f.presentation);
        QmlHarness qml;
        QQuickItem* overlay = qml.load(QmlHarness::viewUrl(u"Goals/DayGoalFlowOverlay.qml"_qs),
                                       {{u"flow"_qs, QVariant::fromValue<QObject*>(&flow)}}, QSize(1248, 728));
        QVERIFY2(overlay, qPrintable(qml.warnings().join('\n')));
        QQuickItem* canvas = qml.find(u"goalFlowCanvas"_qs);
        QVERIFY(canvas);
        QCOMPARE(canvas->scale(), 1.0);
        QTest::qWait(300);
        qml.saveScreenshot(u"goal_flow_review_1248_"_qs + look(dark));
        resize(overlay, 648, 728);
        QTRY_COMPARE(canvas->scale(), 0.5);
        qml.saveScreenshot(u"goal_flow_review_648_"_qs + look(dark));
        resize(overlay, 1248, 728);
        QTRY_COMPARE(canvas->scale(), 1.0);

        qml.click(qml.find(u"setTodaysGoalsButton"_qs));
        QCOMPARE(flow.screen(), u"setup"_qs);
        QTest::qWait(50);
        qml.saveScreenshot(u"goal_flow_setup_1248_"_qs + look(dark));

        // A click in the pool makes the category a focus one (its chips laid out first).
        qml.grab();
        QQuickItem* code = qml.find(u"poolChip_Code review"_qs);
        QVERIFY(code);
        qml.click(code);
        QCOMPARE(flow.draft().plan().focusCategories.size(), 2);
        QCOMPARE(flow.draft().plan().focusCategories[1].name, u"Code review"_qs);

        // A pointer drag of a pool chip onto the distraction panel's box (the
        // pool reflowed without the chip just taken: lay it out first).
        qml.grab();
        QQuickItem* email = qml.find(u"poolChip_Email"_qs);
        QQuickItem* box = qml.find(u"distractionCategoryBox"_qs);
        QVERIFY(email && box);
        const QPoint from = centre(email);
        const QPoint to = centre(box);
        QTest::mousePress(qml.window(), Qt::LeftButton, {}, from);
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(qml.window(), from + (to - from) * step / 12, 10);
        QTest::mouseRelease(qml.window(), Qt::LeftButton, {}, to);
        QTRY_COMPARE(flow.draft().plan().distractionCategories.size(), 2);
        QCOMPARE(flow.draft().plan().distractionCategories[1].name, u"Email"_qs);
        QVERIFY(!qml.find(u"goalChipDragGhost"_qs)->isVisible());

        // A chip's remove mark in a panel. The drop rebuilt the panel's chips and
        // its column places new ones at the next polish: a grab runs it now, so
        // the click lands where the chip is drawn and not on its neighbour.
        qml.grab();
        QQuickItem* social = qml.find(u"distractionChip_Social media"_qs);
        QVERIFY(social);
        qml.click(social);
        QTRY_COMPARE(flow.draft().plan().distractionCategories.size(), 1);
        QCOMPARE(flow.draft().plan().distractionCategories[0].name, u"Email"_qs);
        QTest::qWait(50);
        qml.saveScreenshot(u"goal_flow_setup_edited_1248_"_qs + look(dark));
        resize(overlay, 648, 728);
        QTRY_COMPARE(canvas->scale(), 0.5);
        qml.saveScreenshot(u"goal_flow_setup_648_"_qs + look(dark));

        qml.click(qml.find(u"confirmGoalsButton"_qs));
        QCOMPARE(f.confirmed.size(), 1);
        QCOMPARE(f.confirmed[0].focusCategories.size(), 2);
        QVERIFY(!f.confirmed[0].isSkipped);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A long name in a goal panel's box (118 points for a chip) shrinks to
    // 0.8 of its size before it is cut with an ellipsis; the name and the
    // remove mark stay inside the chip and the chip inside the box.
    void longCategoryNamesShrinkInsideTheBox()
    {
        FlowFixture f(DayGoalFlowInitialScreen::setup);
        const TimelineCategory strategy = category(u"Meetings and calls"_qs, 5, u"#6A7EFF"_qs);
        const TimelineCategory longer = category(u"Customer conversations and support"_qs, 6, u"#FFAE8C"_qs);
        f.presentation.categories << strategy << longer;
        f.presentation.plan.focusCategories << DayGoalCategorySnapshot::fromCategory(strategy, 1)
                                            << DayGoalCategorySnapshot::fromCategory(longer, 2);
        DayGoalFlowModel flow(f.presentation);
        QmlHarness qml;
        QQuickItem* overlay = qml.load(QmlHarness::viewUrl(u"Goals/DayGoalFlowOverlay.qml"_qs),
                                       {{u"flow"_qs, QVariant::fromValue<QObject*>(&flow)}}, QSize(1248, 728));
        QVERIFY2(overlay, qPrintable(qml.warnings().join('\n')));
        qml.grab();
        QQuickItem* box = qml.find(u"focusCategoryBox"_qs);
        QVERIFY(box);
        const auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        const QRectF boxRect = sceneRect(box);
        for (const auto& [name, cut] : {std::pair{u"Meetings and calls"_qs, false}, std::pair{u"Customer conversations and support"_qs, true}}) {
            QQuickItem* chip = qml.find(u"focusChip_"_qs + name);
            QVERIFY2(chip, qPrintable(name));
            auto* title = chip->findChild<QQuickItem*>(u"goalChipTitle"_qs);
            auto* mark = chip->findChild<QQuickItem*>(u"goalChipRemoveMark"_qs);
            QVERIFY(title && mark);
            const QRectF chipRect = sceneRect(chip);
            QVERIFY2(chipRect.right() <= boxRect.right() - 11 + 0.5, qPrintable(name));
            QVERIFY2(title->property("contentWidth").toDouble() <= title->width() + 0.5, qPrintable(name));
            QVERIFY2(sceneRect(title).right() <= sceneRect(mark).left() + 0.5, qPrintable(name));
            QVERIFY2(sceneRect(mark).right() <= chipRect.right() + 0.5, qPrintable(name));
            QCOMPARE(title->property("truncated").toBool(), cut);
        }
        QTest::qWait(500);
        qml.saveScreenshot(u"goal_flow_setup_long_names"_qs);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void header_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("skipped");
        QTest::newRow("active light") << false << false;
        QTest::newRow("active dark") << true << false;
        QTest::newRow("skipped light") << false << true;
        QTest::newRow("skipped dark") << true << true;
    }

    void header()
    {
        QFETCH(bool, dark);
        QFETCH(bool, skipped);
        ThemeSingleton::instance().setDark(dark);
        QmlHarness qml;
        const QVariantList categories{
            QVariantMap{{u"id"_qs, u"a"_qs}, {u"name"_qs, u"Work"_qs}, {u"colorHex"_qs, u"#5983FF"_qs}, {u"duration"_qs, 2 * 3600}},
            QVariantMap{{u"id"_qs, u"b"_qs}, {u"name"_qs, u"Code review"_qs}, {u"colorHex"_qs, u"#AC59FF"_qs}, {u"duration"_qs, 3600}},
            QVariantMap{{u"id"_qs, u"c"_qs}, {u"name"_qs, u"Writing"_qs}, {u"colorHex"_qs, u"#FFB859"_qs}, {u"duration"_qs, 1800}},
        };
        const QByteArray text = headerScene({"focusCategories", "showsDisabledState"});
        QQuickItem* backing = qml.loadText(text, {{u"focusCategories"_qs, categories}, {u"showsDisabledState"_qs, skipped}},
                                           QSize(360, 213));
        QVERIFY2(backing, qPrintable(qml.warnings().join('\n')));
        QQuickItem* header = qml.find(u"dayGoalHeader"_qs);
        QVERIFY2(header, qPrintable(qml.warnings().join('\n')));
        QSignalSpy setGoals(header, SIGNAL(setGoals()));
        QTest::qWait(50);
        qml.saveScreenshot(u"goal_header_"_qs + (skipped ? u"skipped_"_qs : u"active_"_qs) + look(dark));
        qml.click(qml.find(skipped ? u"setGoalsButton"_qs : u"editGoalsButton"_qs));
        QCOMPARE(setGoals.size(), 1);
        if (!skipped) {
            // Past the budget: the figure turns prominent.
            header->setProperty("distractedDuration", 7800);
            QTest::qWait(900);
            // In the window's style the prominent figure is Figtree, whose
            // figures stand clear of the bar under them.
            QQuickItem* figure = qml.find(u"distractionMetricValue"_qs);
            QQuickItem* bar = qml.find(u"distractionBar"_qs);
            QVERIFY(figure && bar);
            QCOMPARE(figure->property("font").value<QFont>().family(), u"Figtree"_qs);
            const qreal baseline = figure->mapToScene(QPointF(0, figure->baselineOffset())).y();
            QVERIFY2(baseline < bar->mapToScene(QPointF(0, 0)).y(), qPrintable(QString::number(baseline)));
            qml.saveScreenshot(u"goal_header_past_budget_"_qs + look(dark));
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A target of billions of minutes (an agent may set one) is cut short at
    // the panel's margin instead of running past its edge; a usual one shows whole.
    void theFocusTargetStaysInsideThePanel_data()
    {
        QTest::addColumn<double>("targetSeconds");
        QTest::addColumn<bool>("cut");
        QTest::newRow("four and a half hours") << 16200.0 << false;
        QTest::newRow("a billion minutes") << 6e10 << true;
    }

    void theFocusTargetStaysInsideThePanel()
    {
        QFETCH(double, targetSeconds);
        QFETCH(bool, cut);
        QmlHarness qml;
        const QByteArray text = headerScene({"focusTargetDuration"});
        QQuickItem* backing = qml.loadText(text, {{u"focusTargetDuration"_qs, targetSeconds}}, QSize(360, 213));
        QVERIFY2(backing, qPrintable(qml.warnings().join('\n')));
        QQuickItem* suffix = qml.find(u"focusMetricSuffix"_qs);
        QVERIFY(suffix);
        QTest::qWait(50);
        qml.saveScreenshot(cut ? u"goal_header_huge_target"_qs : u"goal_header_usual_target"_qs);
        const QRectF shown = suffix->mapRectToScene(QRectF(0, 0, suffix->width(), suffix->height()));
        QVERIFY2(shown.right() <= 360 - 17 + 0.5, qPrintable(QString::number(shown.right())));
        QCOMPARE(suffix->property("truncated").toBool(), cut);
        QVERIFY(suffix->property("text").toString().endsWith(u" hr fulfilled"_qs));
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(GoalViewsTest)
#include "tst_goal_views.moc"
