// The built program used from the keyboard, driven from outside over AT-SPI
// and the test's X display: Tab walks the timeline header's controls in
// reading order (and Shift+Tab back), goes on from a header button clicked
// with the pointer, Space presses, Alt+O (and F10) opens the menu bar's menu
// on its first item every time, on the Timeline and on Settings, and Escape
// closes it, Return runs Check for Updates from it and Escape closes the
// result, and Escape closes the slideshow. A page with nothing to press keeps
// the keyboard on its sidebar item; Settings › Export names each of its Tab
// stops apart; Support's copy links are Tab stops that Space and Return
// press, the clipboard then holding the log or the address.
// A card opened with Return takes the keyboard into its inspector, whose
// controls Tab walks, thumbs included; the feedback form
// exists only while open, and closing it, then Escape on the inspector, give
// the keyboard back each time to what opened it. A control that goes as it
// acts leaves the keyboard where the next key acts: a page chosen in the
// sidebar on the page's first control, "Today" and a "Next" that reaches
// today on the title of the day shown. Modifiers pressed in another program
// wake none of the program's threads, and count as they are when it has the
// keyboard back.

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TimelineSeed.h"
#include "helpers/X11WindowManager.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

namespace {

const QString kButton = QStringLiteral("push button");

// The program runs on a clock started at 14:00 today: the day it shows is
// today whatever the hour the test runs at.
QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

// Set up, not recording, on the test's clock.
void setUpNotRecording(AppSandbox& sandbox, QJsonObject settings = {})
{
    sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
    settings.insert(QStringLiteral("didOnboard"), true);
    settings.insert(QStringLiteral("isRecording"), false);
    sandbox.writeSettings(settings);
}

QString node(const QString& role, const QString& name)
{
    return role + u'\t' + name;
}

using AccessibleTree::shows;

bool showsButton(const AppSandbox& sandbox, const QString& name)
{
    return shows(sandbox.accessibleTree(), name, kButton);
}

// Whether the program's window is "active" or "inactive"; empty when it is
// not in the tree.
QString windowState(const QString& tree)
{
    const std::optional<QStringList> states = AccessibleTree::statesOf(tree, QStringLiteral("Ombrix"), QStringLiteral("frame"));
    if (!states)
        return {};
    return states->contains(QLatin1String("active")) ? QStringLiteral("active") : QStringLiteral("inactive");
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The X window of the visible window of that title.
QString visibleWindow(const QString& title)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                              u'^' + title + u'$'});
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return {};
    const QStringList windows = QString::fromLatin1(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return windows.size() == 1 ? windows.first() : QString();
}

// How often the program's thread that reads its X connection has gone to
// sleep and been woken since it started; -1 when it cannot be read.
qint64 xConnectionWakeUps(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + u'/' + task + QStringLiteral("/comm"));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "QXcbEventQueue")
            continue;
        QFile status(tasks + u'/' + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("voluntary_ctxt_switches:\\s*(\\d+)")).match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }
    return -1;
}

// How often the program's X connection woke while a hundred modifiers were
// typed (shift and ctrl, fifty times each); -1 when it cannot be read.
qint64 wakeUpsForAHundredModifiers(qint64 pid)
{
    const qint64 before = xConnectionWakeUps(pid);
    if (before < 0
        || !xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("--repeat"),
                     QStringLiteral("50"), QStringLiteral("shift"), QStringLiteral("ctrl")}))
        return -1;
    return xConnectionWakeUps(pid) - before;
}

// Launches the program and waits for the timeline, once the launch
// animation no longer covers it (until then the keys reach no control).
bool launchOnTheTimeline(AppSandbox& sandbox)
{
    const auto playing = [&] { return shows(sandbox.accessibleTree(), QStringLiteral("Ombrix is starting")); };
    return sandbox.launch() && sandbox.waitForAccessible(QStringLiteral("Choose a date"), kButton, 60000)
           && !BoundedWait::lastReading(playing, [](bool still) { return !still; }, 30000);
}

} // namespace

class KeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void tabWalksTheTimelineHeaderInReadingOrder()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // "Previous" shows the day before (so that "Next" is
        // there to reach); Tab then walks the sidebar to "Previous".
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Previous"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(sandbox.accessibleTree().contains(QStringLiteral("\tpush button\tNext\tenabled,")), 10000);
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
        // needs; Escape closes it.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates…")), qPrintable(sandbox.accessibleTree()));
        {
            const QString tree = sandbox.accessibleTree();
            for (const char* name : {"Reset Onboarding", "View Release Notes", "Quit"})
                QVERIFY2(shows(tree, QLatin1String(name)), qPrintable(tree));
        }
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("View Release Notes")), 20000);

        // Check for Updates from the keyboard alone: Return on the menu item
        // opens its result with the focus on OK, and Escape closes it.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates…")), qPrintable(sandbox.accessibleTree()));
        // Reset Onboarding comes first; the second item is Check for Updates.
        QCOMPARE(sandbox.focusedAccessible(focused), node(QStringLiteral("menu item"), QStringLiteral("Reset Onboarding")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Down")));
        QCOMPARE(sandbox.focusedAccessible(node(QStringLiteral("menu item"), QStringLiteral("Reset Onboarding"))),
                 node(QStringLiteral("menu item"), QStringLiteral("Check for Updates…")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check for Updates"), QStringLiteral("dialog"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.focusedAccessible(node(QStringLiteral("menu item"), QStringLiteral("Check for Updates…"))),
                 node(kButton, QStringLiteral("OK")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("Check for Updates"), QStringLiteral("dialog")), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A pointer click on a header button leaves the keyboard focus on it:
    // Tab goes on from there, Shift+Tab comes back to it.
    void tabGoesOnFromAClickedHeaderButton()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QRect previous = sandbox.accessibleExtents(QStringLiteral("Previous"), kButton, 60000);
        QVERIFY2(previous.isValid(), qPrintable(sandbox.accessibleTree()));
        // The launch animation covers the window until it has played.
        BOUNDED_TRY_VERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("Ombrix is starting")), 30000);
        QVERIFY2(sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(previous.center()));
        // The click showed the day before, so "Next" is there to reach.
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")), 10000);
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

    // The sidebar's buttons are made anew with each choice, and "Today" (or
    // "Next" on reaching today) goes with the day it brings back: the
    // keyboard goes on to the chosen page's first control, and to the title
    // that names the day shown, not back to the top of the window.
    void theKeyboardGoesWhereTheNextKeyActs()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Choose a date"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        const auto tabTo = [&](const QString& name, const char* key) {
            QString focused = sandbox.focusedAccessible({}, 1000);
            for (int presses = 0; presses < 30 && focused != node(kButton, name); ++presses) {
                if (!AppSandbox::pressKey(QLatin1String(key)))
                    return false;
                focused = sandbox.focusedAccessible(focused, 5000);
            }
            return focused == node(kButton, name);
        };

        // Settings, chosen from the keyboard: on its first tab, "Account".
        QVERIFY(tabTo(QStringLiteral("Settings"), "Tab"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QCOMPARE(sandbox.focusedAccessible(node(kButton, QStringLiteral("Settings"))), node(kButton, QStringLiteral("Account")));
        // Back to the Timeline (Shift+Tab leads from the page to the
        // sidebar): on its first control, "Previous".
        QVERIFY(tabTo(QStringLiteral("Timeline"), "shift+Tab"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QCOMPARE(sandbox.focusedAccessible(node(kButton, QStringLiteral("Timeline"))), node(kButton, QStringLiteral("Previous")));

        // "Next" from the day before reaches today and is disabled: on to the title.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY(showsButton(sandbox, QStringLiteral("Today")), 20000);
        QVERIFY(tabTo(QStringLiteral("Next"), "Tab"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node(kButton, QStringLiteral("Choose a date")), 20000);
        QVERIFY(sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")));

        // "Today" from the day before goes: on to the title.
        QVERIFY(tabTo(QStringLiteral("Previous"), "shift+Tab"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY(tabTo(QStringLiteral("Today"), "Tab"));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY(!showsButton(sandbox, QStringLiteral("Today")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node(kButton, QStringLiteral("Choose a date")), 20000);
        QVERIFY(sandbox.accessibleTree().contains(QStringLiteral("\theading\tToday, ")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // While another program has the keyboard, or the window is closed, the
    // modifiers typed wake nothing here. A window that takes the keyboard back starts from the
    // keyboard's state of that moment: a Shift held since before, or let go
    // meanwhile, and Caps Lock set meanwhile, count as they are.
    void modifiersTypedElsewhereCountAsTheyAreOnReturn()
    {
        X11WindowManager windowManager;
        QVERIFY(windowManager.start());
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // The text field typed into: Settings, Other, the output language.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Other"), kButton, 20000), qPrintable(sandbox.accessibleTree()));
        const QString language = QStringLiteral("Output language override");
        QVERIFY2(sandbox.waitForAccessible(language), qPrintable(sandbox.accessibleTree()));
        const QString fieldNode = node(QStringLiteral("text"), language);
        QString focused;
        for (int presses = 0; presses < 40 && focused != fieldNode; ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, fieldNode);
        const QString programWindow = visibleWindow(QStringLiteral("Ombrix"));
        QVERIFY(!programWindow.isEmpty());

        // Another program's window.
        QWindow other;
        other.setTitle(QStringLiteral("Another program"));
        other.setGeometry(0, 0, 120, 120);
        other.show();
        const auto otherTakesTheKeyboard = [&] {
            other.requestActivate();
            // Once the program's window shows as no longer active, the
            // program has handled losing the keyboard.
            return QTest::qWaitFor([&] { return other.isActive(); }, 20000)
                   && QTest::qWaitFor([&] { return windowState(sandbox.accessibleTree()) == u"inactive"; }, 20000);
        };
        // The field keeps the window's focus while another window has the
        // keyboard.
        const auto programTakesTheKeyboard = [&] {
            return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), programWindow})
                   && QTest::qWaitFor([&] { return !other.isActive(); }, 20000)
                   && sandbox.focusedAccessible({}, 20000) == fieldNode;
        };
        const auto typed = [&](const QString& key, const QString& expected) {
            if (!xdotool({QStringLiteral("key"), key}))
                return false;
            QString text;
            QTest::qWaitFor([&] { return (text = sandbox.accessibleText(language)) == expected; }, 20000);
            if (text != expected)
                qWarning().noquote() << "typed" << key << "expected" << expected << "the field holds" << text;
            return text == expected;
        };

        // Shift pressed elsewhere and held while the program takes the keyboard.
        QVERIFY(programTakesTheKeyboard());
        QVERIFY(otherTakesTheKeyboard());
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
        QVERIFY(programTakesTheKeyboard());
        QVERIFY(typed(QStringLiteral("a"), QStringLiteral("A")));
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
        QVERIFY(typed(QStringLiteral("b"), QStringLiteral("Ab")));

        // Shift pressed here and let go elsewhere.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
        QVERIFY(otherTakesTheKeyboard());
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
        QVERIFY(programTakesTheKeyboard());
        QVERIFY(typed(QStringLiteral("c"), QStringLiteral("Abc")));

        // A hundred modifiers typed elsewhere wake the program's X connection
        // for none of them (before, twice each: pressed and let go); Caps Lock
        // set meanwhile counts on return.
        QVERIFY(otherTakesTheKeyboard());
        const qint64 wakeUps = wakeUpsForAHundredModifiers(sandbox.processId());
        QVERIFY2(wakeUps >= 0 && wakeUps < 30, qPrintable(QStringLiteral("woken %1 times").arg(wakeUps)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QVERIFY(programTakesTheKeyboard());
        QVERIFY(typed(QStringLiteral("d"), QStringLiteral("AbcD")));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock")}));
        QVERIFY(typed(QStringLiteral("e"), QStringLiteral("AbcDe")));

        // The window closed to the tray while it had the keyboard, with no
        // other window to take it, gives it up as well (Qt may still name it
        // its focus window, and says nothing when it is given up).
        other.hide();
        QVERIFY(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), programWindow, QStringLiteral("key"),
                         QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")}));
        BOUNDED_TRY_VERIFY(visibleWindow(QStringLiteral("Ombrix")).isEmpty(), 20000);
        // Answered by the window's thread once it has handled the close.
        QVERIFY(!sandbox.accessibleTree().isEmpty());
        const qint64 closedWakeUps = wakeUpsForAHundredModifiers(sandbox.processId());
        QVERIFY2(closedWakeUps >= 0 && closedWakeUps < 30, qPrintable(QStringLiteral("woken %1 times").arg(closedWakeUps)));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void theInspectorFromTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // The star prompt, which the card would bring, is done: its card would
        // stand over the inspector's rating bar, whose buttons Tab then passes by.
        setUpNotRecording(sandbox, {{QStringLiteral("gitHubStarPromptDone"), true}});
        const QDateTime start = clockStart().addSecs(-3600);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QString card = node(kButton, QStringLiteral("Drafting the plan"));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("Ombrix is starting")), 30000);
        QString focused;
        for (int presses = 0; presses < 40 && focused != card; ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, card);

        // Return opens the inspector with the keyboard on its first control.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        focused = sandbox.focusedAccessible(focused);
        QCOMPARE(focused, node(kButton, QStringLiteral("Edit title")));
        QVERIFY2(!sandbox.accessibleTree().contains(QLatin1String("Timeline feedback form")), qPrintable(sandbox.accessibleTree()));
        // Its controls in order, the rating bar's last.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Play slideshow"), kButton), qPrintable(sandbox.accessibleTree()));
        for (const char* name : {"Change category", "Play slideshow", "Thumbs up", "Thumbs down", "Delete activity card"}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            QVERIFY2(focused == node(kButton, QLatin1String(name)), qPrintable(QLatin1String(name) + QStringLiteral(" expected, focus on ") + focused));
        }

        // A thumb's form takes the keyboard (its note, once shown); its close
        // button, reached with Tab, closes it and the thumb has the keyboard
        // again.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        focused = sandbox.focusedAccessible(focused);
        QCOMPARE(focused, node(kButton, QStringLiteral("Thumbs down")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline feedback form"), QStringLiteral("dialog")), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), node(QStringLiteral("text"), QStringLiteral("Feedback message")), 20000);
        focused = node(QStringLiteral("text"), QStringLiteral("Feedback message"));
        for (int presses = 0; presses < 6 && focused != node(kButton, QStringLiteral("Close feedback")); ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
        }
        QCOMPARE(focused, node(kButton, QStringLiteral("Close feedback")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(QLatin1String("Timeline feedback form")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), node(kButton, QStringLiteral("Thumbs down")), 20000);

        // Escape closes the inspector; the card has the keyboard again.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!showsButton(sandbox, QStringLiteral("Change category")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), card, 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The Support page's copy links are buttons of the Tab order, named by
    // their text: after "Email" come "Copy email" and "Copy debug logs", and
    // Space or Return copies as a click does.
    void theSupportPageCopiesFromTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("gitHubStarPromptDone"), true}});
        sandbox.setVariable(QStringLiteral("OMBRIX_SUPPORT_EMAIL"), QStringLiteral("help@example.org"));
        // Not on this machine: refused, the page says the chat cannot be reached.
        sandbox.setVariable(QStringLiteral("OMBRIX_SUPPORT_CHAT_URL"), QStringLiteral("http://support.example.com/chat"));
        const QDateTime start = clockStart().addSecs(-3600);
        TimelineSeed(sandbox.storage()).card(start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        sandbox.closeStorage();
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchOnTheTimeline(sandbox), qPrintable(sandbox.accessibleTree()));

        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Support"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QString focused = sandbox.focusedAccessible(node(kButton, QStringLiteral("Support")));
        QCOMPARE(focused, node(kButton, QStringLiteral("Email")));
        for (const char* name : {"Copy email", "Copy debug logs"}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            QCOMPARE(focused, node(kButton, QLatin1String(name)));
        }

        // Return on "Copy debug logs": the log, which names the latest cards.
        QClipboard* clipboard = QGuiApplication::clipboard();
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY(clipboard->text().contains(QStringLiteral("Drafting the plan")), 20000);
        QVERIFY(clipboard->text().contains(QStringLiteral("--- Timeline cards")));
        // Confirmed in its name while the keyboard stays on it.
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), node(kButton, QStringLiteral("Copied!")), 20000);

        // Space on "Copy email": the address.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
        focused = sandbox.focusedAccessible(node(kButton, QStringLiteral("Copied!")));
        QCOMPARE(focused, node(kButton, QStringLiteral("Copy email")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_COMPARE(clipboard->text(), QStringLiteral("help@example.org"), 20000);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Alt+O opens the menu bar's menu wherever the keyboard is, every time,
    // with the keyboard on its first item (what a screen reader reads then),
    // whatever item comes under the pointer; Escape closes it and gives the
    // keyboard back. F10 does the same.
    void theMenuOpensFromTheKeyboardEveryTime()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchOnTheTimeline(sandbox), qPrintable(sandbox.accessibleTree()));
        const QString firstItem = node(QStringLiteral("menu item"), QStringLiteral("Reset Onboarding"));
        // Opened and closed with `key`, from the control `from` has the keyboard on.
        const auto opensAndCloses = [&](const QString& key, const QString& from) {
            if (!AppSandbox::pressKey(key))
                return false;
            const QString opened = sandbox.focusedAccessible(from, 10000);
            if (opened != firstItem) {
                qWarning().noquote() << key << "from" << from << "left the keyboard on" << opened;
                return false;
            }
            if (!AppSandbox::pressKey(QStringLiteral("Escape")))
                return false;
            const QString closed = sandbox.focusedAccessible(firstItem, 10000);
            if (closed != from || shows(sandbox.accessibleTree(), QStringLiteral("View Release Notes"))) {
                qWarning().noquote() << "Escape left the keyboard on" << closed;
                return false;
            }
            return true;
        };

        // The pointer rests where the menu's second item comes: resting
        // there, it takes nothing from the keyboard.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        const QRect second = sandbox.accessibleExtents(QStringLiteral("Check for Updates…"), QStringLiteral("menu item"));
        QVERIFY2(second.isValid(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!shows(sandbox.accessibleTree(), QStringLiteral("View Release Notes")), 20000);
        QVERIFY(AppSandbox::moveTo(second.center()));

        // On the Timeline, and on Settings chosen from the keyboard.
        const QList<QPair<QString, QString>> pages{{QStringLiteral("Timeline"), QStringLiteral("Previous")},
                                                   {QStringLiteral("Settings"), QStringLiteral("Account")}};
        for (const auto& [page, first] : pages) {
            QVERIFY(sandbox.tabTo(node(kButton, page)));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
            QCOMPARE(sandbox.focusedAccessible(node(kButton, page)), node(kButton, first));
            for (int attempt = 0; attempt < 10; ++attempt)
                QVERIFY2(opensAndCloses(QStringLiteral("alt+o"), node(kButton, first)),
                         qPrintable(QStringLiteral("%1, attempt %2").arg(page).arg(attempt + 1)));
            QVERIFY2(opensAndCloses(QStringLiteral("F10"), node(kButton, first)), qPrintable(page));
        }
        // Once the pointer moves, the item under it is the current one.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("alt+o")));
        QCOMPARE(sandbox.focusedAccessible(node(kButton, QStringLiteral("Account"))), firstItem);
        QVERIFY(AppSandbox::moveTo(second.center() + QPoint(8, 0)));
        QCOMPARE(sandbox.focusedAccessible(firstItem), node(QStringLiteral("menu item"), QStringLiteral("Check for Updates…")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A page chosen from the keyboard with nothing to press (Chat with no
    // provider to answer, whose one button is disabled; Agents with nothing
    // to set up) leaves the keyboard on its sidebar item: Tab goes on from
    // there, not from the window's first control.
    void aPageWithNothingToPressKeepsTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchOnTheTimeline(sandbox), qPrintable(sandbox.accessibleTree()));

        struct Page {
            QString name;
            QString shows;     // what the page shows once there
            QString showsRole;
            QString nextTab;   // the sidebar item after it
        };
        const QList<Page> pages{{QStringLiteral("Chat"), QStringLiteral("Keep recording to unlock"), kButton, QStringLiteral("Flow")},
                                {QStringLiteral("Agents"), QStringLiteral("Agents"), QStringLiteral("heading"), QStringLiteral("Support")}};
        for (const Page& page : pages) {
            QVERIFY(sandbox.tabTo(node(kButton, page.name)));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
            QVERIFY2(sandbox.waitForAccessible(page.shows, page.showsRole, 30000), qPrintable(sandbox.accessibleTree()));
            QCOMPARE(sandbox.focusedAccessible({}, 5000), node(kButton, page.name));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            QCOMPARE(sandbox.focusedAccessible(node(kButton, page.name)), node(kButton, page.nextTab));
        }

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Settings › Export walked with Tab: each stop is named for what it does,
    // the day to reprocess apart from the button that reprocesses it.
    void theExportTabNamesEachStopApart()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchOnTheTimeline(sandbox), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Settings"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QCOMPARE(sandbox.focusedAccessible(node(kButton, QStringLiteral("Settings"))), node(kButton, QStringLiteral("Account")));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Export"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Export as Markdown"), kButton), qPrintable(sandbox.accessibleTree()));

        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Export start date"))));
        QString focused = node(kButton, QStringLiteral("Export start date"));
        for (const char* name : {"Export end date", "Export as Markdown", "Date to reprocess", "Reprocess day"}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            focused = sandbox.focusedAccessible(focused);
            QCOMPARE(focused, node(kButton, QLatin1String(name)));
        }
        // The pill's date is what a screen reader reads after its name.
        QVERIFY(!sandbox.accessibleDetails(QStringLiteral("Date to reprocess"), kButton).value(u"description").toString().isEmpty());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void escapeClosesTheSlideshow()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        setUpNotRecording(sandbox);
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
        BOUNDED_TRY_VERIFY(!showsButton(sandbox, QStringLiteral("Close slideshow")), 20000);
        // The inspector it was opened from is still there.
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Play slideshow"), kButton));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(KeyboardRoadTest)
#include "tst_x11_keyboard_road.moc"
