// Saving a Weekly card as a picture in the whole program: over the workflow
// card its download button shows; pressing it asks the desktop's file chooser
// portal where to save, and a PNG at twice the card's picture size lands there.
// The name proposed is the week shown, and the window shows afterwards what
// it showed before: nothing of the picture stays painted in it.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>

namespace {
QDateTime at(int month, int day, int hour, int minute = 0) { return QDateTime(QDate(2026, month, day), QTime(hour, minute)); }

// The program on a clock at Wednesday 28 October 2026, 14:00, with enough
// analysed batches for the Weekly page and a card a day of October from
// `firstDay` to `lastDay`.
void seedWeeks(AppSandbox& sandbox, int firstDay, int lastDay)
{
    sandbox.setVariable(u"OMBRIX_TEST_CLOCK_START"_qs, at(10, 28, 14).toString(Qt::ISODate));
    sandbox.unsetVariable(u"QT_QPA_PLATFORMTHEME"_qs); // the program picks the portal itself
    // Today's goal question is answered and the star prompt done: they stay off the page.
    sandbox.writeSettings({{u"didOnboard"_qs, true}, {u"isRecording"_qs, false},
                           {u"dayGoalPromptHandledTimelineDay"_qs, u"2026-10-28"_qs}, {u"gitHubStarPromptDone"_qs, true}});
    TimelineSeed seed(sandbox.storage());
    seed.batches(120, at(9, 1, 9));
    for (int day = firstDay; day <= lastDay; ++day)
        seed.card(at(10, day, 9), at(10, day, 14), u"Design"_qs, u"Work"_qs, u"Figma"_qs);
    sandbox.closeStorage();
}

QImage screenArea(const QRect& area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The area once two reads in a row agree (a hover fading in still changes it).
QImage settledArea(const QRect& area)
{
    QImage last = screenArea(area);
    for (int reads = 0; reads < 50; ++reads) {
        QTest::qWait(100);
        const QImage now = screenArea(area);
        if (now == last)
            return now;
        last = now;
    }
    return {};
}

// Whether the window's controls are in the program's tree and the launch
// movie no longer shows over them.
bool launchHasPlayed(const AppSandbox& sandbox)
{
    bool controls = false;
    for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree())) {
        if (node.name == u"Ombrix is starting"_qs && node.isShowing())
            return false;
        controls = controls || node.name == u"Weekly"_qs;
    }
    return controls;
}
} // namespace

class WeeklyExportRoadTest : public QObject {
    Q_OBJECT

private slots:
    void workflowCardSavedAsADoubleSizePng()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedWeeks(sandbox, 26, 28);

        FakeDesktopPortal portal(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        QVERIFY(portal.start());
        QVERIFY(QDir().mkpath(sandbox.path(u"chosen"_qs)));
        const QString target = sandbox.path(u"chosen/workflow.png"_qs);
        portal.fileChooser().setAnswer(target);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(u"Your workflow this week"_qs, u"heading"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The button shows while the pointer is over the card.
        const QRect title = sandbox.accessibleExtents(u"Your workflow this week"_qs, u"heading"_qs);
        QVERIFY(title.isValid());
        QVERIFY(AppSandbox::moveTo(title.center() + QPoint(0, 60)));
        const QString button = u"Download Weekly workflow as a full-resolution PNG"_qs;
        QVERIFY2(sandbox.pressAccessible(button, u"push button"_qs, 20000), qPrintable(sandbox.accessibleTree()));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QVERIFY2(portal.fileChooser().proposedNames().value(0).startsWith(u"ombrix-weekly-monday-october-26"_qs),
                 qPrintable(portal.fileChooser().proposedNames().join(u',')));
        QVERIFY(portal.fileChooser().proposedNames().value(0).endsWith(u"-weekly-workflow.png"_qs));
        const QImage picture(target);
        QCOMPARE(picture.size(), QSize(1916, 584)); // 958 × 292 points at twice the resolution
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void anExportNamesTheWeekShownAndLeavesTheWindowAsItWas()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        seedWeeks(sandbox, 12, 26);

        FakeDesktopPortal portal(sandbox.environment().value(u"DBUS_SESSION_BUS_ADDRESS"_qs));
        QVERIFY(portal.start());
        const QString target = sandbox.path(u"context.png"_qs);
        portal.fileChooser().setAnswer(target);

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The launch movie covers the window below the menu bar until it has
        // played, and a still frame of it passes for a settled window: the
        // window is read once it has gone (its fade long over by the time
        // the week below is shown).
        BOUNDED_TRY_VERIFY2(launchHasPlayed(sandbox), qPrintable(sandbox.accessibleTree()), 60000);
        QVERIFY2(sandbox.pressAccessible(u"Weekly"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        // The page opens on the week before this one; the export follows it
        // to the week before that.
        QVERIFY2(sandbox.waitForAccessible(u"Monday, October 19 - Sunday, October 25"_qs, u"heading"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(u"Previous week"_qs, u"push button"_qs, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Monday, October 12 - Sunday, October 18"_qs, u"heading"_qs, 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The donut's legend, in the card left of the context charts.
        const QString legend = u"Work, 100%"_qs;
        QVERIFY2(sandbox.waitForAccessible(legend, {}, 30000), qPrintable(sandbox.accessibleTree()));

        // The window's top strip (the menu bar) and its bottom strip, the
        // pointer over the context charts.
        const QRect window = sandbox.accessibleExtents(u"Ombrix"_qs, u"frame"_qs);
        QVERIFY2(window.isValid(), qPrintable(sandbox.accessibleTree()));
        const QRect top(window.x(), window.y(), window.width(), 40);
        const QRect bottom(window.x(), window.bottom() - 40, window.width(), 40);
        const QRect donut = sandbox.accessibleExtents(legend);
        QVERIFY(AppSandbox::moveTo(QPoint(window.right() - 300, donut.center().y())));
        const QImage topBefore = settledArea(top);
        const QImage bottomBefore = settledArea(bottom);
        QVERIFY(!topBefore.isNull() && !bottomBefore.isNull());

        QVERIFY2(sandbox.pressAccessible(u"Download Context charts as a full-resolution PNG"_qs, u"push button"_qs, 20000),
                 qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target), 30000);
        QVERIFY2(portal.fileChooser().proposedNames().value(0).startsWith(u"ombrix-weekly-monday-october-12"_qs),
                 qPrintable(portal.fileChooser().proposedNames().join(u',')));

        QVERIFY(settledArea(top) == topBefore);
        QVERIFY(settledArea(bottom) == bottomBefore);
        screenArea(window).save(TestPaths::screenshots("/weekly_after_export.png"));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(WeeklyExportRoadTest)
#include "tst_x11_weekly_export_road.moc"
