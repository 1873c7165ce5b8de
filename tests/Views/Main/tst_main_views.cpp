// The main window's views in the real engine over a real main view model:
// the sidebar switching the right panel, the Timeline header and its
// controls, the pause pill, the calendar popover and the notices, in the
// light and the dark appearance (screenshots in build/tests/screenshots/main/).

#include "System/AppState.h"
#include "Views/Main/MainView.h"
#include "Views/Main/PausePill.h"
#include "Core/Notifications/RecordingStorageNotice.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/Clock.h"
#include "System/AnalyticsService.h"
#include "System/PauseManager.h"
#include "Views/Components/ThemeSingleton.h"
#include "helpers/AccessibilityOn.h"
#include "helpers/QmlHarness.h"
#include "helpers/StorageFixture.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QAccessible>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>

namespace {

// An item by name anywhere below `root`, walking the visual tree (delegates of
// repeaters have no object parent to find them by).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

QString mainFolder() { return QDir::cleanPath(TestPaths::source("/../src/Views/Main")); }

struct Fixture {
    Fixture()
    {
        storage.open();
        categories.addCategory(QStringLiteral("Deep work"), QStringLiteral("#5B8DEF"));
        categories.addCategory(QStringLiteral("Meetings"), QStringLiteral("#F2A65A"));
        MainView::Dependencies deps;
        deps.settings = &storage.settings;
        deps.appState = &appState;
        deps.pauseManager = &pauses;
        deps.storage = &storage.storage();
        deps.categoryStore = &categories;
        deps.analytics = &analytics;
        deps.clock = &clock;
        deps.screenCaptureGranted = [this] { return granted; };
        deps.copyToClipboard = [](const QString&) {};
        deps.isGoalFlowPresented = [this] { return goalFlowPresented; };
        view = std::make_unique<MainView>(deps);
        appState.setIsRecording(true);
    }

    QQuickItem* load(QmlHarness& qml)
    {
        qml.setContextObject(QStringLiteral("mainView"), view.get());
        qml.setContextObject(QStringLiteral("pausePill"), &pill);
        const QByteArray text = "import QtQuick\nimport Ombrix.Components\nimport \""
            + QUrl::fromLocalFile(mainFolder()).toString().toUtf8()
            + "\"\nItem {\n  WindowBackground { anchors.fill: parent }\n  MainView { anchors.fill: parent }\n}\n";
        QQuickItem* root = qml.loadText(text, {}, QSize(1195, 675));
        QTest::qWait(700); // the entrance
        return root;
    }

    StorageFixture storage;
    ManualClock clock{double(QDateTime(QDate(2025, 12, 9), QTime(10, 30)).toSecsSinceEpoch())};
    AppState appState{storage.settings};
    AnalyticsService analytics{storage.settings};
    CategoryStore categories{storage.settings, [this](const QString& event, const QVariantMap& properties) { analytics.capture(event, properties); }, clock};
    PauseManager pauses{&appState, &analytics, &clock};
    PausePill pill{{&appState, &pauses, [](const QString&) {}}};
    bool granted = true;
    bool goalFlowPresented = false;
    std::unique_ptr<MainView> view;
};

} // namespace

class MainViewsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { ThemeSingleton::instance().setDark(false); }
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void timelineTabInLightAndDark()
    {
        for (const bool dark : {false, true}) {
            Fixture f;
            ThemeSingleton::instance().setDark(dark);
            QmlHarness qml;
            QVERIFY2(f.load(qml), qPrintable(qml.warnings().join(u'\n')));
            auto* title = findItem(qml.window()->contentItem(), QStringLiteral("timelineTitle"));
            QVERIFY(title);
            QVERIFY(title->isVisible());
            QCOMPARE(title->property("text").toString(), QStringLiteral("Today, Dec 9"));
            QVERIFY(findItem(qml.window()->contentItem(), QStringLiteral("timelineModeSwitch"))->isVisible());
            QVERIFY(!findItem(qml.window()->contentItem(), QStringLiteral("timelineTodayButton"))->isVisible());
            // Today is the last day: no step forward.
            QVERIFY(!findItem(qml.window()->contentItem(), QStringLiteral("timelineArrow_forward"))->isEnabled());
            // The inspector column of day mode: 358 points.
            QCOMPARE(findItem(qml.window()->contentItem(), QStringLiteral("timelineInspector"))->width(), 358.0);
            QVERIFY(!qml.saveScreenshot(QStringLiteral("main/timeline_%1").arg(dark ? "dark" : "light")).isEmpty());
            QVERIFY_NO_QML_WARNINGS(qml);
        }
    }

    // While the day-goal flow is presented the page shows blurred, and takes
    // no clicks; it shows sharp again once the flow is gone.
    void theGoalFlowBlursThePage()
    {
        Fixture f;
        QmlHarness qml;
        QVERIFY(f.load(qml));
        const QImage sharp = qml.grab();
        auto* blur = qml.find(QStringLiteral("contentBlur"));
        QVERIFY(blur);
        QVERIFY(!blur->isVisible());

        f.goalFlowPresented = true;
        emit f.view->goalFlowPresentedChanged();
        QTRY_VERIFY(blur->property("ready").toBool());
        QTRY_COMPARE(qml.find(QStringLiteral("mainContent"))->opacity(), 0.0); // the page under its picture
        QVERIFY(!findItem(qml.window()->contentItem(), QStringLiteral("timelinePanel"))->isEnabled());
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/goal_flow_blur")).isEmpty());
        const QImage blurred = qml.grab();
        QCOMPARE(blurred.size(), sharp.size());
        // The page still shows, softened: the title's dark text is gone, yet
        // the picture is close to the sharp page on average.
        auto* title = findItem(qml.window()->contentItem(), QStringLiteral("timelineTitle"));
        const QRect titleArea = title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).toAlignedRect();
        const auto darkest = [&](const QImage& image) {
            int value = 255;
            for (int y = titleArea.top(); y <= titleArea.bottom(); ++y)
                for (int x = titleArea.left(); x <= titleArea.right(); ++x)
                    value = std::min(value, qGray(image.pixel(x, y)));
            return value;
        };
        QVERIFY2(darkest(sharp) < 80, qPrintable(QString::number(darkest(sharp))));
        QVERIFY2(darkest(blurred) > darkest(sharp) + 60, qPrintable(QString::number(darkest(blurred))));
        // Frosted, not see-through: the title cannot be made out under the flow.
        const auto contrast = [&](const QImage& image) {
            int low = 255, high = 0;
            for (int y = titleArea.top(); y <= titleArea.bottom(); ++y)
                for (int x = titleArea.left(); x <= titleArea.right(); ++x) {
                    low = std::min(low, qGray(image.pixel(x, y)));
                    high = std::max(high, qGray(image.pixel(x, y)));
                }
            return high - low;
        };
        QVERIFY2(contrast(blurred) < 40, qPrintable(QStringLiteral("%1 against %2").arg(contrast(blurred)).arg(contrast(sharp))));
        const auto meanGray = [](const QImage& image) {
            qint64 sum = 0;
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    sum += qGray(image.pixel(x, y));
            return double(sum) / ((image.height() + 3) / 4 * ((image.width() + 3) / 4));
        };
        QVERIFY2(std::abs(meanGray(blurred) - meanGray(sharp)) < 8,
                 qPrintable(QStringLiteral("%1 %2").arg(meanGray(blurred)).arg(meanGray(sharp))));

        f.goalFlowPresented = false;
        emit f.view->goalFlowPresentedChanged();
        QTRY_VERIFY(!blur->property("ready").toBool());
        QTRY_VERIFY(findItem(qml.window()->contentItem(), QStringLiteral("timelinePanel"))->isEnabled());
        QTRY_COMPARE(qGray(qml.grab().pixel(titleArea.center())), qGray(sharp.pixel(titleArea.center())));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void sidebarSwitchesTheRightPanel()
    {
        Fixture f;
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QPointer<QQuickItem> timeline = findItem(qml.window()->contentItem(), QStringLiteral("timelinePanel"));
        QVERIFY(timeline && timeline->isVisible());
        auto* weekly = findItem(qml.window()->contentItem(), QStringLiteral("sidebarTab_weekly"));
        QVERIFY(weekly);
        QCOMPARE(weekly->width(), 61.6);
        qml.click(weekly);
        QTRY_COMPARE(f.view->selectedIconName(), QStringLiteral("weekly"));
        QTRY_VERIFY(findItem(qml.window()->contentItem(), QStringLiteral("placeholderPage_weekly")));
        // The timeline page is kept, hidden, while another tab shows; back
        // on the timeline the same page shows again.
        QVERIFY(timeline && !timeline->isVisible());
        qml.saveScreenshot(QStringLiteral("main/weekly_tab"));
        qml.click(findItem(qml.window()->contentItem(), QStringLiteral("sidebarTab_timeline")));
        QTRY_VERIFY(timeline && timeline->isVisible());
        QCOMPARE(findItem(qml.window()->contentItem(), QStringLiteral("timelinePanel")), timeline.data());
        QVERIFY(!findItem(qml.window()->contentItem(), QStringLiteral("placeholderPage_weekly")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // With accessibility on, as the program has it, a screen reader is told
    // the chosen tab and timeline mode as checked, and the categories shown
    // in the filter bar, and the checks follow a click. None is checkable
    // (it would read as a check box): a press on the chosen tab or mode
    // leaves it chosen.
    void theChosenTabModeAndShownCategoriesReadChecked()
    {
        AccessibilityOn screenReader;
        Fixture f;
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QQuickItem* scene = qml.window()->contentItem();
        // "checked" and "checkable" of each control (by object name), as a
        // screen reader reads them; "missing" for one not there.
        const auto read = [&](const QStringList& names) {
            QStringList states;
            for (const QString& name : names) {
                QQuickItem* item = findItem(scene, name);
                QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
                if (!node) {
                    states << name + QStringLiteral(" missing");
                    continue;
                }
                QString state = name;
                if (node->state().checked)
                    state += QStringLiteral(" checked");
                if (node->state().checkable)
                    state += QStringLiteral(" checkable");
                states << state;
            }
            return states;
        };
        const QStringList modes{QStringLiteral("timelineMode_day"), QStringLiteral("timelineMode_week")};
        QCOMPARE(read(modes), (QStringList{QStringLiteral("timelineMode_day checked"), QStringLiteral("timelineMode_week")}));
        qml.click(findItem(scene, QStringLiteral("timelineMode_week")));
        QTRY_COMPARE(f.view->timelineModeName(), QStringLiteral("week"));
        QCOMPARE(read(modes), (QStringList{QStringLiteral("timelineMode_day"), QStringLiteral("timelineMode_week checked")}));
        qml.click(findItem(scene, QStringLiteral("timelineMode_week")));
        QCOMPARE(read(modes), (QStringList{QStringLiteral("timelineMode_day"), QStringLiteral("timelineMode_week checked")}));

        const QStringList chips{QStringLiteral("filterChip_Deep work"), QStringLiteral("filterChip_Meetings")};
        QCOMPARE(read(chips), (QStringList{QStringLiteral("filterChip_Deep work checked"), QStringLiteral("filterChip_Meetings checked")}));
        qml.click(findItem(scene, QStringLiteral("filterChip_Meetings")));
        QTRY_COMPARE(f.view->mutedCategoryKeys().size(), 1);
        QCOMPARE(read(chips), (QStringList{QStringLiteral("filterChip_Deep work checked"), QStringLiteral("filterChip_Meetings")}));
        qml.click(findItem(scene, QStringLiteral("filterChip_Meetings")));
        QTRY_VERIFY(f.view->mutedCategoryKeys().isEmpty());
        QCOMPARE(read(chips), (QStringList{QStringLiteral("filterChip_Deep work checked"), QStringLiteral("filterChip_Meetings checked")}));

        const QStringList tabs{QStringLiteral("sidebarTab_timeline"), QStringLiteral("sidebarTab_weekly")};
        QCOMPARE(read(tabs), (QStringList{QStringLiteral("sidebarTab_timeline checked"), QStringLiteral("sidebarTab_weekly")}));
        qml.click(findItem(scene, QStringLiteral("sidebarTab_weekly")));
        QTRY_COMPARE(f.view->selectedIconName(), QStringLiteral("weekly"));
        QTRY_COMPARE(read(tabs), (QStringList{QStringLiteral("sidebarTab_timeline"), QStringLiteral("sidebarTab_weekly checked")}));
        qml.click(findItem(scene, QStringLiteral("sidebarTab_weekly")));
        QCOMPARE(read(tabs), (QStringList{QStringLiteral("sidebarTab_timeline"), QStringLiteral("sidebarTab_weekly checked")}));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The review pill stands in the footer's strip: the day canvas ends above
    // it, so it never covers the text of the last card in view.
    void reviewPillLeavesTheCanvasClear()
    {
        Fixture f;
        TimelineSeed seed(f.storage.storage());
        for (int hour : {7, 8, 9})
            seed.card(QDateTime(QDate(2025, 12, 9), QTime(hour, 0)), QDateTime(QDate(2025, 12, 9), QTime(hour, 50)),
                      QStringLiteral("Writing"), QStringLiteral("Deep work"));
        QmlHarness qml;
        QVERIFY(f.load(qml));
        f.view->updateCardsToReviewCount();
        QQuickItem* pill = findItem(qml.window()->contentItem(), QStringLiteral("reviewPill"));
        QVERIFY(pill);
        QTRY_VERIFY(pill->isVisible());
        QQuickItem* area = findItem(qml.window()->contentItem(), QStringLiteral("timelineArea"));
        const QRectF pillRect = pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height()));
        const QRectF areaRect = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
        QVERIFY2(pillRect.top() >= areaRect.bottom(),
                 qPrintable(QStringLiteral("pill from %1, canvas to %2").arg(pillRect.top()).arg(areaRect.bottom())));
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/review_pill")).isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // More chips than the default window's bar holds: the chips cut by the
    // row's end or beyond it are out of the accessibility tree; the keyboard
    // focus on the last one scrolls it into view with its ring drawn whole,
    // and the wheel scrolls the row back.
    void anOverflowingFilterRowScrollsToTheFocusedChip()
    {
        Fixture f;
        for (const char* name : {"Coding / Debugging", "Code Review", "Research", "Communication"})
            f.categories.addCategory(QString::fromUtf8(name), QStringLiteral("#6A7EFF"));
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QQuickItem* scene = qml.window()->contentItem();
        QQuickItem* row = findItem(scene, QStringLiteral("categoryFilterRow"));
        QQuickItem* pencil = findItem(scene, QStringLiteral("editCategoriesButton"));
        QQuickItem* idle = findItem(scene, QStringLiteral("filterChip_Idle"));
        QVERIFY(row && pencil && idle);
        QTRY_VERIFY(row->property("contentWidth").toDouble() > row->width());
        const auto sceneRect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QVERIFY(sceneRect(row).right() < sceneRect(pencil).left());
        QVERIFY(!idle->property("showsWhole").toBool());

        idle->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(idle->property("showsWhole").toBool());
        QQuickItem* ring = findItem(scene, QStringLiteral("categoryFilterFocusRing"));
        QVERIFY(ring && ring->isVisible());
        const QRectF around = sceneRect(ring);
        QCOMPARE(around, sceneRect(idle).adjusted(-4, -4, 4, 4));
        QVERIFY(around.right() <= sceneRect(pencil).left());
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/filter_bar_focused_last_chip")).isEmpty());

        const double scrolled = row->property("contentX").toDouble();
        const QPoint over = sceneRect(row).center().toPoint();
        QWheelEvent turn(over, qml.window()->mapToGlobal(over), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(qml.window(), &turn);
        QTRY_COMPARE(row->property("contentX").toDouble(), std::max(scrolled - 48, 0.0));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // A thousand categories: the bar builds the chips in view and a view's
    // width beyond, each where the whole row would lay it (its place from
    // the view and its drawn width agree), and the keyboard walks the chips
    // in order on past the built ones.
    void aLongFilterRowBuildsOnlyTheChipsInView()
    {
        Fixture f;
        for (int i = 0; i < 1000; ++i)
            QVERIFY(f.categories.addCategory(QStringLiteral("Category %1").arg(i), QStringLiteral("#6A7EFF")));
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QQuickItem* scene = qml.window()->contentItem();
        QQuickItem* row = findItem(scene, QStringLiteral("categoryFilterRow"));
        QVERIFY(row);
        const auto builtChips = [&] {
            QList<QQuickItem*> chips;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
                if (item->objectName().startsWith(QLatin1String("filterChip_")))
                    chips.append(item);
                for (QQuickItem* child : item->childItems())
                    walk(child);
            };
            walk(row);
            std::sort(chips.begin(), chips.end(), [](QQuickItem* a, QQuickItem* b) { return a->x() < b->x(); });
            return chips;
        };
        const auto checkBuilt = [&] {
            const QList<QQuickItem*> chips = builtChips();
            QVERIFY2(chips.size() > 3 && chips.size() < 60, qPrintable(QString::number(chips.size())));
            for (qsizetype i = 0; i < chips.size(); ++i) {
                const QVariantMap chip = chips[i]->property("modelData").toMap();
                QCOMPARE(chips[i]->width(), chip.value(QStringLiteral("width")).toDouble());
                if (i > 0)
                    QCOMPARE(chips[i]->x(), chips[i - 1]->x() + chips[i - 1]->width() + 5);
            }
            // From the row's first chip, or one cut by the view's start, to one cut by its end.
            QVERIFY(chips.first()->x() <= std::max(row->property("contentX").toDouble(), 2.0));
            QVERIFY(chips.last()->x() + chips.last()->width() >= row->property("contentX").toDouble() + row->width());
        };
        QCOMPARE(row->property("contentWidth").toDouble(), f.view->categoryChipRowWidth());
        checkBuilt();
        QCOMPARE(builtChips().first()->x(), 2.0);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/filter_bar_many_categories")).isEmpty());

        // Tab after Tab, from a chip in view to the ones built as the row scrolls.
        QQuickItem* start = findItem(scene, QStringLiteral("filterChip_Category 3"));
        QVERIFY(start);
        start->forceActiveFocus(Qt::TabFocusReason);
        for (int i = 4; i < 40; ++i) {
            QTest::keyClick(qml.window(), Qt::Key_Tab);
            QQuickItem* focused = qml.window()->activeFocusItem();
            QVERIFY(focused);
            QCOMPARE(focused->objectName(), QStringLiteral("filterChip_Category %1").arg(i));
            QVERIFY(focused->property("showsWhole").toBool());
        }
        QVERIFY(row->property("contentX").toDouble() > 0);
        checkBuilt();
        for (int i = 38; i > 30; --i) {
            QTest::keyClick(qml.window(), Qt::Key_Backtab);
            QCOMPARE(qml.window()->activeFocusItem()->objectName(), QStringLiteral("filterChip_Category %1").arg(i));
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The wheel scrolls the row so far that the focused chip leaves the
    // range of built chips: it is kept, with the focus, and the next Tab goes
    // on from it to the chip after it.
    void aFocusedChipScrolledAwayByTheWheelKeepsTheFocus()
    {
        Fixture f;
        for (int i = 0; i < 1000; ++i)
            QVERIFY(f.categories.addCategory(QStringLiteral("Category %1").arg(i), QStringLiteral("#6A7EFF")));
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QQuickItem* scene = qml.window()->contentItem();
        QQuickItem* row = findItem(scene, QStringLiteral("categoryFilterRow"));
        QVERIFY(row);
        QQuickItem* chip = findItem(scene, QStringLiteral("filterChip_Category 3"));
        QVERIFY(chip);
        chip->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(chip->hasActiveFocus());

        // Turn the wheel over the row until it has scrolled a few views past
        // the chip: far beyond the view's width on either side that is built.
        const QPointF over = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        const double far = chip->x() + 6 * row->width();
        for (int turn = 0; turn < 400 && row->property("contentX").toDouble() < far; ++turn) {
            QWheelEvent wheel(over, qml.window()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(qml.window(), &wheel);
        }
        QVERIFY2(row->property("contentX").toDouble() >= far, qPrintable(QString::number(row->property("contentX").toDouble())));
        QCoreApplication::processEvents(); // the built range follows the row at the next turn of the loop
        QTRY_VERIFY(!findItem(scene, QStringLiteral("filterChip_Category 4")));

        QQuickItem* focused = qml.window()->activeFocusItem();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QStringLiteral("filterChip_Category 3"));
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        focused = qml.window()->activeFocusItem();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QStringLiteral("filterChip_Category 4"));
        QVERIFY(focused->property("showsWhole").toBool());
        QTest::keyClick(qml.window(), Qt::Key_Backtab);
        QCOMPARE(qml.window()->activeFocusItem()->objectName(), QStringLiteral("filterChip_Category 3"));

        // From the row's last chip the keys go on to the edit button.
        QQuickItem* last = nullptr;
        row->setProperty("contentX", row->property("contentWidth").toDouble() - row->width());
        const QString lastName = f.view->categoryChips().constLast().toMap().value(QStringLiteral("name")).toString();
        QTRY_VERIFY((last = findItem(scene, QStringLiteral("filterChip_") + lastName)));
        last->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(qml.window(), Qt::Key_Tab);
        QCOMPARE(qml.window()->activeFocusItem()->objectName(), QStringLiteral("editCategoriesButton"));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    // The category sheet takes the keys while it shows: Escape closes it
    // and the keys go back to the button that opened it.
    void categorySheetClosesOnEscapeAndGivesTheKeysBack()
    {
        Fixture f;
        QmlHarness qml;
        QVERIFY(f.load(qml));
        QQuickItem* button = findItem(qml.window()->contentItem(), QStringLiteral("editCategoriesButton"));
        QVERIFY(button);
        button->forceActiveFocus();
        QTRY_VERIFY(button->hasActiveFocus());
        f.view->requestCategoryEditor();
        QQuickItem* sheet = nullptr;
        QTRY_VERIFY((sheet = findItem(qml.window()->contentItem(), QStringLiteral("categoryOrganizer"))));
        // The sheet's first control has the keyboard.
        QTRY_VERIFY(sheet->isAncestorOf(qml.window()->activeFocusItem()));
        QTest::keyClick(qml.window(), Qt::Key_Escape);
        QTRY_VERIFY(!f.view->showCategoryEditor());
        QTRY_VERIFY(button->hasActiveFocus());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void weekModeBackAWeekWithCalendarAndPill()
    {
        Fixture f;
        QmlHarness qml;
        // The calendar opens over the week's hour labels.
        qml.allowTextOverlap(QStringLiteral("week-hour-0"), QStringLiteral("December 2025"));
        qml.allowTextOverlap(QStringLiteral("week-hour-1"), QStringLiteral("8"));
        QVERIFY(f.load(qml));
        qml.click(findItem(qml.window()->contentItem(), QStringLiteral("timelineMode_week")));
        QTRY_COMPARE(f.view->timelineModeName(), QStringLiteral("week"));
        // No card selected in week mode: the inspector column is gone.
        QTRY_VERIFY(!findItem(qml.window()->contentItem(), QStringLiteral("timelineInspector"))->isVisible());
        qml.click(findItem(qml.window()->contentItem(), QStringLiteral("timelineArrow_back")));
        QTRY_COMPARE(f.view->timelineTitleText(), QStringLiteral("December 1 - December 7"));
        QTRY_VERIFY(findItem(qml.window()->contentItem(), QStringLiteral("timelineTodayButton"))->isVisible());

        qml.click(findItem(qml.window()->contentItem(), QStringLiteral("timelineCalendarButton")));
        QTRY_VERIFY(findItem(qml.window()->contentItem(), QStringLiteral("calendarPopover")));
        f.pill.tap(); // the pill's menu
        QTest::qWait(600);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/week_calendar_pill_menu")).isEmpty());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void noticesAndPausedPill()
    {
        Fixture f;
        f.granted = false;
        ThemeSingleton::instance().setDark(true);
        QmlHarness qml;
        // Notices stack in one place, the newest over the older.
        qml.allowTextOverlap(QStringLiteral("Analysis failed"), QStringLiteral("Ombrix cannot update your timeline until access is restored."));
        qml.allowTextOverlap(QStringLiteral("Gemini answered with an error for the last batch."),
                             QStringLiteral("Ombrix cannot update your timeline until access is restored."));
        qml.allowTextOverlap(QStringLiteral("Open Provider Settings"), QStringLiteral("Supported Sessions"));
        QVERIFY(f.load(qml));
        f.pauses.pause(PauseDuration::minutes15, QStringLiteral("main_app"));
        TimelineFailureToastPayload payload;
        payload.title = QStringLiteral("Analysis failed");
        payload.message = QStringLiteral("Gemini answered with an error for the last batch.");
        TimelineFailureToastCenter::post(payload);
        QTRY_VERIFY(f.view->showFailureToast());
        f.view->showScreenRecordingNoticeIfNeeded();
        QTRY_VERIFY(findItem(qml.window()->contentItem(), QStringLiteral("permissionNotice"))->isVisible());
        QTest::qWait(600);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("main/notices_paused_dark")).isEmpty());
        QVERIFY(findItem(qml.window()->contentItem(), QStringLiteral("pauseStatus"))->isVisible());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void starCardFollowsTheAppearance()
    {
        for (const bool dark : {false, true}) {
            ThemeSingleton::instance().setDark(dark);
            QmlHarness qml;
            QQuickItem* card = qml.load(QmlHarness::viewUrl(QStringLiteral("Main/StarPromptCard.qml")),
                                        {{QStringLiteral("message"), QStringLiteral("A star helps other people find it.")},
                                         {QStringLiteral("actionTitle"), QStringLiteral("Give a star on GitHub")}},
                                        QSize(339, 300));
            QVERIFY2(card, qPrintable(qml.warnings().join(u'\n')));
            const QVariantMap theme = ThemeSingleton::instance().palette(dark);
            QCOMPARE(card->property("color").value<QColor>(), theme.value(QStringLiteral("panelSolid")).value<QColor>());
            QVERIFY(!qml.saveScreenshot(dark ? QStringLiteral("main/star_card_dark") : QStringLiteral("main/star_card_light"))
                         .isEmpty());
            // While the star runs, a spinner stands where the symbol was.
            QQuickItem* progress = qml.find(QStringLiteral("starProgress"));
            QVERIFY(!progress->isVisible());
            card->setProperty("starring", true);
            card->setProperty("starEnabled", false);
            card->setProperty("actionTitle", QStringLiteral("Starring…"));
            QVERIFY(progress->isVisible());
            QVERIFY(!qml.saveScreenshot(dark ? QStringLiteral("main/star_card_starring_dark")
                                             : QStringLiteral("main/star_card_starring_light"))
                         .isEmpty());
            QVERIFY_NO_QML_WARNINGS(qml);
        }
    }
};

QTEST_MAIN(MainViewsTest)
#include "tst_main_views.moc"
