// The built program from the keyboard and over AT-SPI, from outside: the
// Select Date sheet takes the keyboard on the shown day, the arrow keys move
// between days and Tab reaches the month arrows and the buttons inside it,
// a day picked keeps the keyboard, Escape closes it and gives the keyboard
// back to "Choose a date". The day goal set-up: Tab reaches the pool's chips
// (which say their keys), the goals' chips and the wheels (which read the
// number shown); a chip goes to the distraction goal with D and to the focus
// goal with Return, the pool's last one taking the keyboard along, Delete
// removes a goal's chip, Up and Page Down move a wheel, and Confirm stores
// what was typed and leaves the keyboard on the goals' header. The
// accessibility tree: the hidden star prompt and survey are not in it, and
// Chat's provider pills and memory buttons that cannot be used say they are
// disabled.

#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");

QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }

using AccessibleTree::statesOf;

void saveWindow(const AppSandbox& sandbox, const QString& name)
{
    const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
        .save(TestPaths::screenshots("/") + name + QStringLiteral(".png"));
}

} // namespace

class SheetsKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void selectDateSheetFromTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        const QString chooser = node(kButton, QStringLiteral("Choose a date"));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Choose a date"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.tabTo(chooser));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Select Date"), QStringLiteral("dialog")), qPrintable(sandbox.accessibleTree()));

        // The keyboard is on today, inside the sheet; Left goes to the day before.
        const QString today = sandbox.focusedAccessible(chooser);
        QVERIFY2(today.startsWith(kButton + u'\t') && today != chooser, qPrintable(today));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Left")));
        const QString dayBefore = sandbox.focusedAccessible(today);
        QVERIFY2(dayBefore.startsWith(kButton + u'\t') && dayBefore != chooser, qPrintable(dayBefore));
        // Right goes back; there is no day after today to go on to.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Right")));
        QCOMPARE(sandbox.focusedAccessible(dayBefore), today);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Right")));
        QTest::qWait(500);
        QCOMPARE(sandbox.focusedAccessible(), today);
        saveWindow(sandbox, QStringLiteral("select_date_sheet_keyboard"));

        // Tab stays in the sheet and reaches its buttons and the month arrows.
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Select"))));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Cancel")), 60, true));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Previous month")), 60, true));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Next month"))));

        // Escape closes it; the keyboard is back on "Choose a date".
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(QStringLiteral("\tSelect Date\t")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), chooser, 20000);

        // A day picked from the keyboard is the day shown.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Select Date"), QStringLiteral("dialog")));
        QCOMPARE(sandbox.focusedAccessible(chooser), today);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Up")));
        const QString weekBefore = sandbox.focusedAccessible(today);
        QVERIFY(weekBefore != today);
        // The day picked keeps the keyboard, and the arrows go on from it.
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), weekBefore, 20000);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Left")));
        const QString dayBeforeThat = sandbox.focusedAccessible(weekBefore);
        QVERIFY2(dayBeforeThat.startsWith(kButton + u'\t') && dayBeforeThat != chooser, qPrintable(dayBeforeThat));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Right")));
        QCOMPARE(sandbox.focusedAccessible(dayBeforeThat), weekBefore);
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Select"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY(!sandbox.accessibleTree().contains(QStringLiteral("\tSelect Date\t")), 20000);
        // A day before today is shown: "Next" is there to press.
        BOUNDED_TRY_VERIFY2(statesOf(sandbox.accessibleTree(), QStringLiteral("Next"), kButton).value_or(QStringList())
                                .contains(QLatin1String("enabled")),
                            qPrintable(sandbox.accessibleTree()), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), chooser, 20000);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void dayGoalSetUpFromTheKeyboard()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QDateTime start(QDate::currentDate(), QTime(9, 0));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), start.toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        const QDate yesterdayDate = start.date().addDays(-1);
        // Three earlier days of cards: the daily prompt asks for today's goals.
        TimelineSeed seed(sandbox.storage());
        for (int back = 1; back <= 3; ++back) {
            const QDate day = start.date().addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 10)), QStringLiteral("Earlier work"), QStringLiteral("Work"));
        }
        DayGoalPlan yesterday;
        yesterday.day = yesterdayDate.toString(Qt::ISODate);
        yesterday.focusTargetMinutes = 60;
        yesterday.distractionLimitMinutes = 30;
        yesterday.focusCategories = {{QStringLiteral("00000000-0000-0000-0000-0000000000AA"), QStringLiteral("Work"),
                                      QStringLiteral("#4F8EF7"), 0}};
        QVERIFY(sandbox.storage().saveDayGoalPlan(yesterday));
        sandbox.closeStorage();

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Set today’s goals"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Today’s goals"), QStringLiteral("dialog")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(!sandbox.output().contains("Binding loop"), sandbox.output().constData());

        // D on a pool chip gives its category to the distraction goal; the
        // keyboard stays in the pool. (The page behind has a "Personal" chip
        // too: the pool's is reached backwards from "Confirm".)
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Confirm"))));
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Personal")), 40, true));
        // The chip says its keys.
        const QString chipSays = sandbox.accessibleDetails(QStringLiteral("Personal"), kButton, true)
                                     .value(QStringLiteral("description")).toString();
        QVERIFY2(chipSays.contains(QLatin1String("Press F")) && chipSays.contains(QLatin1String("D to add it to Distraction")),
                 qPrintable(chipSays));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("d")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Remove Personal"), kButton), qPrintable(sandbox.accessibleTree()));
        const QString afterMove = sandbox.focusedAccessible();
        QVERIFY2(afterMove.startsWith(kButton + u'\t') && !afterMove.contains(QLatin1String("Remove")), qPrintable(afterMove));

        // Delete on a goal's chip removes it; with none left the keyboard
        // goes to that goal's hours wheel, where Up adds an hour.
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Remove Work"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Delete")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Remove Work")), 20000);
        const QString hours = sandbox.focusedAccessible(node(kButton, QStringLiteral("Remove Work")));
        QVERIFY2(hours.endsWith(QLatin1String("\tFocus goal Hours")), qPrintable(hours));
        // The steps are announced as they are made (a reader that listens
        // reads the wheel's value then).
        std::unique_ptr<QProcess> reader = sandbox.listenToValueChanges();
        QVERIFY(reader);
        QByteArray heard;
        const auto hasHeard = [&](const QByteArray& line) { return (heard += reader->readAll()).contains(line); };
        auto stopReader = qScopeGuard([&] {
            reader->kill();
            reader->waitForFinished();
        });
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Up")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Up")));
        BOUNDED_TRY_VERIFY2(hasHeard("Focus goal Hours\t3\n"), heard.constData(), 20000);
        // A screen reader reads the number each wheel shows as its value:
        // the focus goal's first "Hours" now reads 3.
        const auto wheelValue = [&](const char* name, bool last) {
            return sandbox.accessibleDetails(QLatin1String(name), QStringLiteral("spin button"), last)
                .value(QStringLiteral("value")).toDouble(-1);
        };
        BOUNDED_TRY_COMPARE(wheelValue("Focus goal Hours", false), 3.0, 20000);
        // The distraction goal's minutes: Page Down from 30 takes it to 5.
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Remove Personal"))));
        QVERIFY(sandbox.tabTo(node(QStringLiteral("spin button"), QStringLiteral("Distraction limit Mins"))));
        QCOMPARE(wheelValue("Distraction limit Mins", true), 30.0);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Page_Down")));
        BOUNDED_TRY_COMPARE(wheelValue("Distraction limit Mins", true), 5.0, 20000);

        // Return on Work, back in the pool, gives it to the focus goal.
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Work")), 40, true));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Remove Work"), kButton), qPrintable(sandbox.accessibleTree()));
        // The keyboard stays in the pool, on "Distraction", its last chip; D
        // gives it to the distraction goal, and the keyboard goes with it.
        QCOMPARE(sandbox.focusedAccessible(node(kButton, QStringLiteral("Work"))), node(kButton, QStringLiteral("Distraction")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("d")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node(kButton, QStringLiteral("Remove Distraction")), 20000);
        QTest::qWait(300);
        saveWindow(sandbox, QStringLiteral("day_goal_setup_keyboard"));

        // Confirm closes the flow, which came by itself: the keyboard goes
        // to the header of the goals just set.
        QVERIFY(sandbox.tabTo(node(kButton, QStringLiteral("Confirm"))));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node(kButton, QStringLiteral("Edit goals")), 20000);
        const QString day = start.date().toString(Qt::ISODate);
        const auto names = [&](const char* kind) {
            return sandbox.queryText(QStringLiteral("SELECT group_concat(category_name, ',') FROM day_goal_categories "
                                                    "WHERE day = '%1' AND kind = '%2'")
                                         .arg(day, QLatin1String(kind)));
        };
        BOUNDED_TRY_COMPARE(names("focus"), QStringLiteral("Work"), 20000);
        QCOMPARE(names("distraction"), QStringLiteral("Personal,Distraction"));
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT focus_target_minutes FROM day_goals WHERE day = '%1'").arg(day)), 180);
        QCOMPARE(sandbox.queryNumber(QStringLiteral("SELECT distraction_limit_minutes FROM day_goals WHERE day = '%1'").arg(day)), 5);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void hiddenCardsLeaveTheTreeAndDisabledButtonsSaySo()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        // Enough analysed batches for Chat to open, and one agent to answer
        // there (Codex); Gemini (no key) and Claude (not installed) cannot.
        QTemporaryDir agentCalls;
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), agentCalls.path());
        sandbox.installOnLoginPath(QStringLiteral("codex"), TestPaths::source("/fixtures/agents/fake-agent"));
        TimelineSeed(sandbox.storage()).batches(40, QDateTime(clockStart().date().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Choose a date"), kButton, 60000), qPrintable(sandbox.accessibleTree()));

        // Neither the star prompt nor the survey is asked for: none of their
        // controls is in the tree.
        QString tree = sandbox.accessibleTree();
        for (const char* name : {"Give a star on GitHub", "Later", "Close survey", "1 out of 5", "Star Ombrix on GitHub", "Ombrix survey"}) {
            const std::optional<QStringList> states = statesOf(tree, QLatin1String(name));
            QVERIFY2(!states, qPrintable(QLatin1String(name) + u' ' + states.value_or(QStringList()).join(u',')));
        }

        // Chat: the pills of providers that cannot answer say they are
        // disabled, as do the memory panel's buttons before any edit.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Unlock Beta"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Toggle memory panel"), kButton, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Reload"), kButton), qPrintable(sandbox.accessibleTree()));
        tree = sandbox.accessibleTree();
        for (const char* name : {"Claude", "Save", "Reload", "Clear"}) {
            const std::optional<QStringList> states = statesOf(tree, QLatin1String(name), kButton);
            QVERIFY2(states, qPrintable(QLatin1String(name) + u'\n' + tree));
            QVERIFY2(!states->contains(QLatin1String("enabled")) && !states->contains(QLatin1String("sensitive")),
                     qPrintable(QLatin1String(name) + u' ' + states->join(u',')));
        }
        // An enabled control still says so.
        const std::optional<QStringList> toggle = statesOf(tree, QStringLiteral("Toggle memory panel"), kButton);
        QVERIFY(toggle && toggle->contains(QLatin1String("enabled")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SheetsKeyboardRoadTest)
#include "tst_x11_sheets_keyboard_road.moc"
