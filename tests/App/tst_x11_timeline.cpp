// The day canvas and the week grid of the built program, read through the
// accessibility tree: a seeded day's cards (two categories, a failed batch,
// an idle stretch) on the Timeline tab, the status card over the next
// fifteen minutes turning recording on when pressed, the week's seven
// columns with the same cards, a shorter week after a longer one showing
// only its own, and today's canvas back on now after an absence.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace {

// How many showing nodes of that role and name the tree holds.
int showingCount(const QString& tree, const QString& role, const QString& name)
{
    const QList<AccessibleNode> nodes = AccessibleTree::nodes(tree);
    return int(std::count_if(nodes.cbegin(), nodes.cend(), [&](const AccessibleNode& node) {
        return node.role == role && node.name == name && node.isShowing();
    }));
}

bool showing(const QString& tree, const QString& role, const QString& name)
{
    return showingCount(tree, role, name) > 0;
}

const QString kColumnHeader = QStringLiteral("table column header");
const QString kStopped = QStringLiteral("Ombrix isn't recording. Click 'Resume' to generate new activity cards.");

} // namespace

class TimelineEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void seededDayAndWeekShowTheirCards()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // 14:00 on a fixed clock: the logical day is today whatever the hour
        // the test runs at, and the seeded morning lies behind "now".
        const QDate today = QDate::currentDate();
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"),
                            QDateTime(today, QTime(14, 0)).toString(Qt::ISODate));
        const QDate monday = today.addDays(1 - today.dayOfWeek());
        {
            // Today, and two days of the week before (a longer week).
            TimelineSeed seed(sandbox.storage());
            seed.acceptanceDay(today);
            seed.acceptanceDay(monday.addDays(-7));
            seed.acceptanceDay(monday.addDays(-6));
        }
        sandbox.closeStorage();
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QStringList titles{QStringLiteral("Writing the quarterly report"), QStringLiteral("Reading the news"),
                                 QStringLiteral("Processing failed"), QStringLiteral("Fixing the login bug")};
        // The first view of today shows now: the cards of the last hours
        // and, where recording would go on, the status card, which says that
        // Ombrix is not recording and offers to resume.
        for (const QString& title : {titles.at(2), titles.at(3), kStopped}) {
            const bool shown = sandbox.waitForAccessible(title, QStringLiteral("push button"), 60000);
            if (!shown)
                qWarning().noquote() << sandbox.accessibleTree() << sandbox.output();
            QVERIFY2(shown, qPrintable(title));
        }
        {
            // Whole, below the header and the filter bar, above the footer;
            // measured once the first view's scroll to now has ended (read
            // while it ran, two cards' tops came from different scroll
            // positions).
            const QRect status = sandbox.settledExtents(kStopped, QStringLiteral("push button"));
            const QRect header = sandbox.accessibleExtents(QStringLiteral("Previous"), QStringLiteral("push button"));
            const QRect footer = sandbox.accessibleExtents(QStringLiteral("Copy timeline to clipboard"), QStringLiteral("push button"));
            QVERIFY2(status.top() > header.bottom() + 40 && status.bottom() < footer.top(),
                     qPrintable(QStringLiteral("status %1..%2, header %3, footer %4")
                                    .arg(status.top()).arg(status.bottom()).arg(header.bottom()).arg(footer.top())));
        }

        // The blocks stand at the heights of their times: the failed half hour
        // (11:15) is two thirds of the login bug's 45 minutes (12:45), which
        // starts 90 minutes after it.
        // Read as a pair until a second reading gives the same pair: early
        // on, the window's content may still stand a few points off for a
        // moment, and two separate reads can fall on either side of it.
        QRect failed;
        QRect bug;
        for (int reading = 0; reading < 20; ++reading) {
            const QRect failedNow = sandbox.accessibleExtents(QStringLiteral("Processing failed"), QStringLiteral("push button"));
            const QRect bugNow = sandbox.accessibleExtents(QStringLiteral("Fixing the login bug"), QStringLiteral("push button"));
            const bool same = failedNow == failed && bugNow == bug;
            failed = failedNow;
            bug = bugNow;
            if (same)
                break;
        }
        QVERIFY(!failed.isEmpty() && !bug.isEmpty());
        // Each block is two points shorter than its time, a gap to the next.
        const double perMinute = (bug.height() + 2) / 45.0;
        QVERIFY2(qAbs(failed.height() + 2 - 30 * perMinute) <= 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(failed.height()).arg(bug.height())));
        QVERIFY2(qAbs(bug.y() - failed.y() - 90 * perMinute) <= 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(failed.y()).arg(bug.y())));
        // The status card stands where recording would go on, 7.5 minutes
        // before "now": 67.5 minutes below the login bug, which is 90 below
        // the failed half hour (measured on those tops, not on a height,
        // whose rounding would be scaled up over the distance).
        const QRect status = sandbox.accessibleExtents(kStopped, QStringLiteral("push button"));
        QVERIFY2(qAbs(status.y() - bug.y() - (60 + 7.5) / 90 * (bug.y() - failed.y())) <= 3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(status.y()).arg(bug.y())));

        // The morning lies above: scrolled up to, its cards show.
        const auto morningShows = [&] {
            const QString tree = sandbox.accessibleTree();
            return showing(tree, QStringLiteral("push button"), titles.at(0))
                && showing(tree, QStringLiteral("push button"), titles.at(1));
        };
        // One notch at a time (a notch can carry the view a long way).
        for (int i = 0; i < 40 && !morningShows(); ++i) {
            QVERIFY(AppSandbox::scrollAt(status.center(), -1));
            QTest::qWait(300);
        }
        QVERIFY2(morningShows(), qPrintable(sandbox.accessibleTree()));

        // Week mode: seven day columns, today's cards among them.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Week"), QStringLiteral("push button")));
        const QStringList weekdays{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                   QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                   QStringLiteral("Sun")};
        const auto column = [&](int i) { return weekdays.at(i) + u' ' + QString::number(monday.addDays(i).day()); };
        QVERIFY2(sandbox.waitForAccessible(column(0), kColumnHeader, 30000), qPrintable(sandbox.accessibleTree()));
        {
            const QString tree = sandbox.accessibleTree();
            for (int i = 0; i < 7; ++i)
                QVERIFY2(showing(tree, kColumnHeader, column(i)), qPrintable(column(i) + u'\n' + tree));
            QVERIFY2(showing(tree, QStringLiteral("push button"), titles.at(0)), qPrintable(tree));
            QVERIFY2(!showing(tree, QStringLiteral("push button"), kStopped), qPrintable(tree));
        }
        // Today's column holds the cards, at the right of the other six.
        const QRect todayColumn = sandbox.accessibleExtents(column(today.dayOfWeek() - 1), kColumnHeader);
        const QRect weekCard = sandbox.accessibleExtents(titles.at(0), QStringLiteral("push button"));
        QVERIFY2(weekCard.center().x() >= todayColumn.left() && weekCard.center().x() <= todayColumn.right(),
                 qPrintable(QStringLiteral("%1..%2 vs %3").arg(todayColumn.left()).arg(todayColumn.right()).arg(weekCard.center().x())));

        // The week before shows its two days' cards; back on this week, only
        // this week's card of that title shows (none of the longer week's
        // are left behind).
        const auto titleCountBecomes = [&](int expected) {
            QDeadlineTimer deadline(30000);
            int count = -1;
            while (!deadline.hasExpired() && sandbox.isRunning()) {
                count = showingCount(sandbox.accessibleTree(), QStringLiteral("push button"), titles.at(0));
                if (count == expected)
                    return true;
                QTest::qWait(200);
            }
            qWarning("%d cards named \"%s\", expected %d", count, qPrintable(titles.at(0)), expected);
            return false;
        };
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Previous"), QStringLiteral("push button")));
        QVERIFY(titleCountBecomes(2));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        QVERIFY(titleCountBecomes(1));
        QTest::qWait(1000); // the hidden cards are deleted meanwhile
        QVERIFY(titleCountBecomes(1));

        // Back to the day; pressing the status card starts recording.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Day"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(kStopped, QStringLiteral("push button"), 30000));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Generating your next card"), {}, 30000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("isRecording")).toBool(), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
    // Today's canvas scrolled away to the morning comes back to now when the
    // window returns to the present after an absence (20 s here).
    void todayScrollsBackToNowAfterAnAbsence()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QDate today = QDate::currentDate();
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"),
                            QDateTime(today, QTime(14, 0)).toString(Qt::ISODate));
        {
            TimelineSeed seed(sandbox.storage());
            seed.acceptanceDay(today);
        }
        sandbox.closeStorage();
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("idleResetSecondsOverride"), 20}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QString morning = QStringLiteral("Writing the quarterly report");
        const auto nowInView = [&] {
            const QString tree = sandbox.accessibleTree();
            return showing(tree, QStringLiteral("push button"), kStopped)
                && !showing(tree, QStringLiteral("push button"), morning);
        };
        QVERIFY2(sandbox.waitForAccessible(kStopped, QStringLiteral("push button"), 60000), qPrintable(sandbox.accessibleTree()));
        const QRect status = sandbox.settledExtents(kStopped, QStringLiteral("push button"));
        QVERIFY(!status.isEmpty());
        QVERIFY2(nowInView(), qPrintable(sandbox.accessibleTree()));

        // Up to 9:00, where now is out of view.
        const auto morningInView = [&] {
            const QString tree = sandbox.accessibleTree();
            return showing(tree, QStringLiteral("push button"), morning)
                && !showing(tree, QStringLiteral("push button"), kStopped);
        };
        for (int i = 0; i < 40 && !morningInView(); ++i) {
            QVERIFY(AppSandbox::scrollAt(status.center(), -1));
            QTest::qWait(300);
        }
        QVERIFY2(morningInView(), qPrintable(sandbox.accessibleTree()));
        // Still there a moment later: nothing else scrolls it back.
        QTest::qWait(3000);
        QVERIFY2(morningInView(), qPrintable(sandbox.accessibleTree()));

        // Left alone past the threshold, the canvas shows now again.
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired() && sandbox.isRunning() && !nowInView())
            QTest::qWait(500);
        QVERIFY2(nowInView(), qPrintable(sandbox.accessibleTree()));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(TimelineEndToEndTest)
#include "tst_x11_timeline.moc"
