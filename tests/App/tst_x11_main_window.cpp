// The main window of the built program, read and driven through the
// accessibility tree a screen reader gets: the eight tabs in order switching
// the right panel, the Timeline header, the logical day at 02:30 and its
// change at 04:00 on a clock started for the test, the pause pill against
// clicks and deep links, the return to today after an absence, and the notice
// a session without capture gets; no OpenGL driver in the program.

#include "Utilities/LocalizedDates.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

namespace {

// Whether a node of that role and name shows.
bool shows(const QString& tree, const QString& role, const QString& name)
{
    return AccessibleTree::shows(tree, name, role);
}

QString todayTitle(const QDate& day)
{
    const SkeletonDateFormatter formatter(QStringLiteral("MMMd"));
    return QStringLiteral("Today, ") + formatter.format(QDateTime(day, QTime(12, 0)));
}

} // namespace

class MainWindowEndToEndTest : public QObject {
    Q_OBJECT

private:
    void launchOnboarded(AppSandbox& sandbox, bool recording)
    {
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), recording}});
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree() + QString::fromLocal8Bit(sandbox.output())));
    }

private slots:
    // The window shows its page (launchOnboarded) drawn with the software
    // renderer: no OpenGL driver is loaded into the program.
    void theWindowDrawsWithoutAnOpenGlDriver()
    {
        AppSandbox sandbox;
        launchOnboarded(sandbox, false);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QFile maps(QStringLiteral("/proc/%1/maps").arg(sandbox.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* driver : {"libLLVM", "swrast_dri", "libGLX_mesa", "llvmpipe"})
            QVERIFY2(!mapped.contains(driver), driver);
    }

    void tabsReadInOrderAndSwitchThePanel()
    {
        AppSandbox sandbox;
        launchOnboarded(sandbox, false);
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QString tree = sandbox.accessibleTree();
        qsizetype previous = -1;
        for (const char* name : {"Timeline", "Daily", "Weekly", "Chat", "Flow", "Agents", "Support", "Settings"}) {
            const qsizetype at = tree.indexOf(QStringLiteral("\tpush button\t%1\t").arg(QLatin1String(name)));
            QVERIFY2(at > previous, qPrintable(QStringLiteral("%1 out of order:\n%2").arg(QLatin1String(name), tree)));
            previous = at;
        }
        // The Timeline tab's header: arrows, calendar, the switch and the day's title.
        for (const char* name : {"Previous", "Next", "Calendar", "Day", "Week", "Copy timeline to clipboard"})
            QVERIFY2(shows(tree, QStringLiteral("push button"), QLatin1String(name)), name);
        QVERIFY2(shows(tree, QStringLiteral("heading"), todayTitle(QDate::currentDate()))
                     || shows(tree, QStringLiteral("heading"), todayTitle(QDate::currentDate().addDays(-1))),
                 qPrintable(tree));

        // A tab switches the right panel; back on Timeline the header returns.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Weekly"), QStringLiteral("push button")));
        // The Weekly page shows: on a new journal, its lock card. (Its
        // dashboard stays hidden behind the lock, and hidden things are not
        // in the tree.)
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Notify me when ready"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("push button"), QStringLiteral("Calendar")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Timeline"), QStringLiteral("push button")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Calendar"), QStringLiteral("push button")));

        // Back one day: "Today" appears; pressing it comes back.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Today"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(
            !shows(sandbox.accessibleTree(), QStringLiteral("push button"), QStringLiteral("Today")), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Started at 03:59:20: the window shows yesterday, can't go forward, and
    // moves to the new day once the clock passes 04:00.
    void followsTheLogicalDayAcrossFourOClock()
    {
        AppSandbox sandbox;
        const QDate today = QDate::currentDate();
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"),
                            QDateTime(today, QTime(3, 59, 20)).toString(Qt::ISODate));
        launchOnboarded(sandbox, false);
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.waitForAccessible(todayTitle(today.addDays(-1)), QStringLiteral("heading"), 10000),
                 qPrintable(sandbox.accessibleTree()));
        // Forward is blocked on today.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        QTest::qWait(1000);
        QVERIFY2(shows(sandbox.accessibleTree(), QStringLiteral("heading"), todayTitle(today.addDays(-1))),
                 qPrintable(sandbox.accessibleTree()));

        QVERIFY2(sandbox.waitForAccessible(todayTitle(today), QStringLiteral("heading"), 150000),
                 qPrintable(sandbox.accessibleTree()));
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void pausePillPausesAndFollowsDeepLinks()
    {
        AppSandbox sandbox;
        launchOnboarded(sandbox, true);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Pause"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));

        // Pause for 15 minutes: the pill turns into "Resume" with the time left.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Pause"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Pause for 15 minutes"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Resume"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(sandbox.accessibleTree().contains(QLatin1String("Ombrix paused for 1")), 20000);
        // A timed pause keeps the saved wish to record.
        QCOMPARE(sandbox.settings().value(QStringLiteral("isRecording")).toBool(), true);

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Resume"), QStringLiteral("push button")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Pause"), QStringLiteral("push button")));

        // Deep links change the pill without a click.
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://pause")}), 0);
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Resume"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.runSecondLaunch({QStringLiteral("ombrix://resume")}), 0);
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Pause"), QStringLiteral("push button")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Left alone for the idle threshold (20 s here), the window comes back
    // from an earlier day to today.
    void returnsToTodayAfterAnAbsence()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("idleResetSecondsOverride"), 20}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Previous"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today"), QStringLiteral("push button"), 15000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(
            !shows(sandbox.accessibleTree(), QStringLiteral("push button"), QStringLiteral("Today")), 120000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void sessionWithoutCaptureShowsThePermissionNotice()
    {
        AppSandbox sandbox;
        sandbox.setVariable(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        launchOnboarded(sandbox, true);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Screen recording access needed")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Supported Sessions"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Close"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(
            !sandbox.waitForAccessible(QStringLiteral("Screen recording access needed"), QString(), 1000), 20000);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(MainWindowEndToEndTest)
#include "tst_x11_main_window.moc"
