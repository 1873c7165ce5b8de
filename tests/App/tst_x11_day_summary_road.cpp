// The day panel in the whole program, driven from outside: three earlier
// days of cards, yesterday's stored plan (not skipped), no plan for today,
// the program on a test clock at 09:00. At launch the daily prompt opens the
// goal flow on yesterday's review ("NAILED IT": 70 minutes of Work against
// a 60-minute target); "Set today’s goals", a pool chip and "Confirm" store
// today's plan, and the header beside the timeline reads "Today’s targets"
// with the chosen categories. On the next launch the prompt stays handled;
// the panel shows the day's total in its donut and "No reviews yet." (light
// and dark), and the focus editor's chip changes today's stored plan. The
// day before reads "Yesterday’s targets" and "Your day yesterday".

#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

namespace {

QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(9, 0));
    return start;
}

QString dayText(int daysBack)
{
    return clockStart().date().addDays(-daysBack).toString(Qt::ISODate);
}

// The showing labels under the first showing node of that name in an
// accessibility tree ("depth\trole\tname\tstates" lines).
QStringList labelsUnder(const QString& tree, const QString& name)
{
    QStringList labels;
    int depth = -1;
    for (const AccessibleNode& node : AccessibleTree::nodes(tree)) {
        if (!node.isShowing())
            continue;
        if (depth < 0) {
            if (node.name == name)
                depth = node.depth;
        } else if (node.depth <= depth) {
            break;
        } else if (node.role == QLatin1String("label")) {
            labels.append(node.name);
        }
    }
    return labels;
}

void saveScreen(const QString& name)
{
    QGuiApplication::primaryScreen()->grabWindow(0).save(TestPaths::screenshots("/") + name
                                                        + QStringLiteral(".png"));
}

void savePanel(const AppSandbox& sandbox, const QString& name)
{
    QRect panel = sandbox.accessibleExtents(QStringLiteral("Your day so far"));
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (panel.isValid())
        shot = shot.copy(QRect(panel.x() - 40, 0, 420, shot.height()));
    shot.save(TestPaths::screenshots("/") + name + QStringLiteral(".png"));
}

} // namespace

class DaySummaryRoadTest : public QObject {
    Q_OBJECT

private slots:
    void dayPanelBesideTheTimeline()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = 2; // light
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        TimelineSeed seed(sandbox.storage());
        const QDate today = clockStart().date();
        for (int back = 1; back <= 3; ++back) {
            const QDate day = today.addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 10)), QStringLiteral("Earlier work"),
                      QStringLiteral("Work"));
        }
        // Today: 90 minutes of work before the clock's 09:00.
        seed.card(QDateTime(today, QTime(7, 0)), QDateTime(today, QTime(8, 30)), QStringLiteral("Morning plan"),
                  QStringLiteral("Work"));
        DayGoalPlan yesterday;
        yesterday.day = dayText(1);
        yesterday.focusTargetMinutes = 60;
        yesterday.distractionLimitMinutes = 30;
        yesterday.focusCategories = {{QStringLiteral("00000000-0000-0000-0000-0000000000AA"), QStringLiteral("Work"),
                                      QStringLiteral("#4F8EF7"), 0}};
        QVERIFY(sandbox.storage().saveDayGoalPlan(yesterday));
        sandbox.closeStorage();

        const QString focusNames = QStringLiteral("SELECT group_concat(category_name, ',') FROM (SELECT category_name FROM "
                                                  "day_goal_categories WHERE day = '%1' AND kind = 'focus' ORDER BY sort_order)")
                                       .arg(dayText(0));

        // First launch: the daily prompt presents the goal flow on yesterday's review.
        QVERIFY(sandbox.launch());
        {
            auto guard = qScopeGuard([&] { sandbox.kill(); });
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Yesterday’s review"), QStringLiteral("dialog"), 60000),
                     qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("NAILED IT")), qPrintable(sandbox.accessibleTree()));
            BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("dayGoalPromptHandledTimelineDay")).toString(),
                                dayText(0), 20000);
            BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("dayGoalReviewShownTimelineDay")).toString(),
                                dayText(0), 20000);
            QTest::qWait(500);
            saveScreen(QStringLiteral("day_goal_road_review"));

            // Today's set-up, carried forward from yesterday: Personal joins
            // Work from the pool (one click moves it to focus), then Confirm.
            QVERIFY2(sandbox.pressAccessible(QStringLiteral("Set today’s goals"), QStringLiteral("push button")),
                     qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today’s goals"), QStringLiteral("dialog")),
                     qPrintable(sandbox.accessibleTree()));
            QVERIFY2(sandbox.pressTopmostAccessible(QStringLiteral("Personal"), QStringLiteral("push button")),
                     qPrintable(sandbox.accessibleTree()));
            QTest::qWait(500);
            saveScreen(QStringLiteral("day_goal_road_setup"));
            QVERIFY2(sandbox.pressAccessible(QStringLiteral("Confirm"), QStringLiteral("push button")),
                     qPrintable(sandbox.accessibleTree()));

            BOUNDED_TRY_COMPARE(sandbox.queryText(focusNames), QStringLiteral("Work,Personal"), 20000);
            QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT is_skipped FROM day_goals WHERE day = '%1'").arg(dayText(0))), 0);
            // The flow is gone; the header shows the plan with its categories.
            BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(QStringLiteral("\tToday’s goals\t")), 20000);
            BOUNDED_TRY_VERIFY2(labelsUnder(sandbox.accessibleTree(), QStringLiteral("Today’s targets"))
                                    .contains(QStringLiteral("Personal")),
                                qPrintable(sandbox.accessibleTree()), 20000);
            QVERIFY(labelsUnder(sandbox.accessibleTree(), QStringLiteral("Today’s targets")).contains(QStringLiteral("Work")));
            QTest::qWait(500);
            savePanel(sandbox, QStringLiteral("day_goal_road_header"));
            QVERIFY(sandbox.isRunning());
            guard.dismiss();
            QCOMPARE(sandbox.terminate(), 0);
        }

        // Second launch: the prompt is handled; the panel shows the day.
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Your day so far"), QString(), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("1 hour"), QString(), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForScrolledAccessible(QStringLiteral("30 minutes")));
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("No reviews yet."), QStringLiteral("label")),
                 qPrintable(sandbox.accessibleTree()));
        QTest::qWait(800);
        savePanel(sandbox, QStringLiteral("day_summary_road_light"));

        // The focus editor: Personal leaves today's focus categories again.
        // The panel scrolls its focus section into view; the editor's chip is
        // the last "Personal" in the window (the filter bar has one too).
        const QRect heading = sandbox.accessibleExtents(QStringLiteral("Your day so far"));
        QVERIFY(heading.isValid());
        QVERIFY(AppSandbox::scrollAt(heading.center() + QPoint(0, 200), 10));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Edit focus categories"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressTopmostAccessible(QStringLiteral("Personal"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.queryText(focusNames), QStringLiteral("Work"), 20000);
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT is_skipped FROM day_goals WHERE day = '%1'").arg(dayText(0))), 0);
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Done"), QStringLiteral("push button")));

        QVERIFY(portal.sendSettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u));
        QTest::qWait(1500);
        savePanel(sandbox, QStringLiteral("day_summary_road_dark"));

        // The day before: the panel's titles speak of that day, not of today.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Yesterday’s targets"), QString(), 20000),
                 qPrintable(sandbox.accessibleTree()));
        // The panel is still scrolled down: its heading may lie above the view.
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("Your day yesterday")), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(QStringLiteral("Your day so far")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(DaySummaryRoadTest)
#include "tst_x11_day_summary_road.moc"
