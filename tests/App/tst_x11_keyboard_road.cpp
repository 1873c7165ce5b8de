// The built program used from the keyboard, driven from outside over AT-SPI
// and the test's X display: Tab walks the timeline header's controls in
// reading order (and Shift+Tab back), goes on from a header button clicked
// with the pointer, Space presses, Alt+O opens the menu
// bar's menu (without Reset Onboarding) and Escape closes it, Return
// runs Check for Updates from it and Escape closes the result, and Escape
// closes the slideshow.

#include "helpers/AppSandbox.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");

// The program runs on a clock started at 14:00 today: the day it shows is
// today whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QString node(const QString& role, const QString& name)
{
    return role + u'\t' + name;
}

// Whether a node of that name (and role, when given) shows in the tree.
bool shows(const QString& tree, const QString& name, const QString& role = {})
{
    for (const QString& line : tree.split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() >= 4 && fields.at(2) == name && (role.isEmpty() || fields.at(1) == role)
            && fields.at(3).split(u',').contains(QLatin1String("showing")))
            return true;
    }
    return false;
}

bool showsButton(const AppSandbox& sandbox, const QString& name)
{
    return shows(sandbox.accessibleTree(), name, kButton);
}

} // namespace

class KeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void tabWalksTheTimelineHeaderInReadingOrder()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // "Previous" shows the day before (so that "Next" is
        // there to reach); Tab then walks the sidebar to "Previous".
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Previous"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.accessibleTree().contains(QStringLiteral("\tpush button\tNext\tenabled,")), 10000);
        QString focused;
        for (int presses = 0; presses < 16 && focused != node(kButton, QStringLiteral("Previous")); ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, node(kButton, QStringLiteral("Previous")));

        // Every control of the header, left to right (the day switch, Today
        // and the title where they fit the window), then the pause pill at
        // its trailing edge (not recording: it resumes).
        QStringList order{QStringLiteral("Next"), QStringLiteral("Calendar")};
        const QString header = sandbox.accessibleTree();
        for (const char* name : {"Day", "Week", "Today", "Choose a date"})
            if (shows(header, QLatin1String(name), kButton))
                order.append(QLatin1String(name));
        QVERIFY2(order.contains(QStringLiteral("Week")), qPrintable(header));
        order.append(QStringLiteral("Resume"));
        for (const QString& name : order) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            QVERIFY2(focused == node(kButton, name), qPrintable(name + QStringLiteral(" expected, focus on ") + focused));
        }
        // Shift+Tab goes back the same way, to "Week".
        for (qsizetype i = order.size() - 2; i >= order.indexOf(QStringLiteral("Week")); --i) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
            focused = sandbox.focusedAccessible(focused);
            QCOMPARE(focused, node(kButton, order.at(i)));
        }

        // The focused control works from the keyboard: Space on "Week" shows
        // the week of the day shown.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        const QDate shown = QDate::currentDate().addDays(-1);
        const QDate monday = shown.addDays(1 - shown.dayOfWeek());
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Mon %1").arg(monday.day()), QStringLiteral("table column header"), 30000),
                 qPrintable(sandbox.accessibleTree()));

        // The menu bar's one menu opens with Alt+O and holds what a person
        // needs, not Reset Onboarding (a release build); Escape closes it.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates…")), qPrintable(sandbox.accessibleTree()));
        {
            const QString tree = sandbox.accessibleTree();
            for (const char* name : {"View Release Notes", "Quit"})
                QVERIFY2(shows(tree, QLatin1String(name)), qPrintable(tree));
            QVERIFY2(!tree.contains(QLatin1String("Reset Onboarding")), qPrintable(tree));
        }
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!shows(sandbox.accessibleTree(), QStringLiteral("View Release Notes")), 20000);

        // Check for Updates from the keyboard alone: Return on the menu item
        // opens its result with the focus on OK, and Escape closes it.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates…")), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Down")));
        QCOMPARE(sandbox.focusedAccessible(focused), node(QStringLiteral("menu item"), QStringLiteral("Check for Updates…")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates"), QStringLiteral("dialog"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.focusedAccessible(node(QStringLiteral("menu item"), QStringLiteral("Check for Updates…"))),
                 node(kButton, QStringLiteral("OK")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!shows(sandbox.accessibleTree(), QStringLiteral("Check for Updates"), QStringLiteral("dialog")), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A pointer click on a header button leaves the keyboard focus on it:
    // Tab goes on from there, Shift+Tab comes back to it.
    void tabGoesOnFromAClickedHeaderButton()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QRect previous = sandbox.accessibleExtents(QStringLiteral("Previous"), kButton, 60000);
        QVERIFY2(previous.isValid(), qPrintable(sandbox.accessibleTree()));
        // The launch animation covers the window until it has played.
        QTRY_VERIFY_WITH_TIMEOUT(!shows(sandbox.accessibleTree(), QStringLiteral("Ombrix is starting")), 30000);
        QVERIFY2(sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(previous.center()));
        // The click showed the day before, so "Next" is there to reach.
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")), 10000);
        QVERIFY2(sandbox.accessibleTree().contains(QStringLiteral("\tpush button\tNext\tenabled,")), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QString focused = sandbox.focusedAccessible();
        QCOMPARE(focused, node(kButton, QStringLiteral("Next")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        focused = sandbox.focusedAccessible(focused);
        QCOMPARE(focused, node(kButton, QStringLiteral("Previous")));

        // The same for the calendar button, whose click opens its popover.
        const QRect calendar = sandbox.accessibleExtents(QStringLiteral("Calendar"), kButton);
        QVERIFY(calendar.isValid());
        QVERIFY(AppSandbox::clickAt(calendar.center()));
        QCOMPARE(sandbox.focusedAccessible(focused), node(kButton, QStringLiteral("Calendar")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void escapeClosesTheSlideshow()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        // A card an hour before now, over real captures.
        const QDateTime start = clockStart().addSecs(-3600);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Drafting the plan"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Play slideshow"), kButton), qPrintable(sandbox.accessibleTree()));
        const QRect close = sandbox.accessibleExtents(QStringLiteral("Close slideshow"), kButton, 30000);
        QVERIFY2(close.isValid(), qPrintable(sandbox.accessibleTree()));
        // The keys go to the window under the pointer: a click on the
        // slideshow's header, beside its close button, which does nothing.
        QVERIFY(AppSandbox::clickAt(close.center() - QPoint(close.width() + 40, 0)));
        QVERIFY(showsButton(sandbox, QStringLiteral("Close slideshow")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        QTRY_VERIFY_WITH_TIMEOUT(!showsButton(sandbox, QStringLiteral("Close slideshow")), 20000);
        // The inspector it was opened from is still there.
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Play slideshow"), kButton));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(KeyboardRoadTest)
#include "tst_x11_keyboard_road.moc"
