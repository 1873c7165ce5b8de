// Every sheet, flow and overlay that opens over the built program's window,
// from the keyboard and over AT-SPI, from outside: as it opens the keyboard
// goes into it, on its first control or on the one that takes its keys; a
// modal one keeps Tab and Shift+Tab inside it, going round at its ends, and
// one that covers the window leaves the page behind it not showing to a
// screen reader; once it closes the keyboard goes back to the control that
// opened it, or to where the next key acts when that control has gone or
// there was none. The release notes over the day goal flow have the
// keyboard, the flow under them once they close. The Daily access flow
// keeps the keyboard from step to step and hands it to the page it opens.
// The timeline review shows a screen reader its top card only, with one
// stop of Tab on its recording.

#include "Core/Recording/FrameStore.h"
#include "Core/Recording/VideoProcessingService.h"
#include "Core/Storage/DayGoalPlan.h"
#include "Core/Storage/StorageManager.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FakeDesktopPortal.h"
#include "helpers/FakeNotificationServer.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

#include <functional>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kDialog = QStringLiteral("dialog");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const char* name) { return node(kButton, QString::fromUtf8(name)); }

// The program runs on a clock started at 14:00 today (9:00 for the goals,
// before the day's first card).
QDateTime clockAt(int hour) { return QDateTime(QDate::currentDate(), QTime(hour, 0)); }

// What the program has before it starts.
enum class World {
    // A card of today, an hour before the clock, over real captures.
    Card,
    // Cards on the three days before: the day's goals are asked for at
    // launch, with yesterday's review first.
    GoalDays,
    // The same card, and the release note of this build not seen yet.
    ReleaseNote,
    // The goal days, and the release note not seen yet: both come at launch.
    GoalDaysAndReleaseNote,
    // The same card, with its timelapse video.
    Video,
    // Two cards of today to review.
    TwoCards,
};

bool asksForGoals(World world) { return world == World::GoalDays || world == World::GoalDaysAndReleaseNote; }

void prepare(AppSandbox& sandbox, World world)
{
    const QDateTime clock = clockAt(asksForGoals(world) ? 9 : 14);
    sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clock.toString(Qt::ISODate));
    QJsonObject settings{{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false},
                         {QStringLiteral("gitHubStarPromptDone"), true}};
    if (world == World::ReleaseNote || world == World::GoalDaysAndReleaseNote)
        settings.insert(QStringLiteral("lastSeenWhatsNewVersion"), QStringLiteral("0.0.9"));
    if (world == World::Video)
        settings.insert(QStringLiteral("saveAllTimelapsesToDisk"), true);
    sandbox.writeSettings(settings);
    if (asksForGoals(world)) {
        TimelineSeed seed(sandbox.storage());
        for (int back = 1; back <= 3; ++back) {
            const QDate day = clock.date().addDays(-back);
            seed.card(QDateTime(day, QTime(9, 0)), QDateTime(day, QTime(10, 10)), QStringLiteral("Earlier work"),
                      QStringLiteral("Work"));
        }
        DayGoalPlan yesterday;
        yesterday.day = clock.date().addDays(-1).toString(Qt::ISODate);
        yesterday.focusTargetMinutes = 60;
        yesterday.distractionLimitMinutes = 30;
        sandbox.storage().saveDayGoalPlan(yesterday);
    } else {
        const QDateTime start = clock.addSecs(-3600);
        const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
        const qint64 card = TimelineSeed(sandbox.storage())
            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"), QStringLiteral("Work"));
        if (world == World::TwoCards)
            TimelineSeed(sandbox.storage())
                .card(start.addSecs(300), start.addSecs(600), QStringLiteral("Reading the notes"), QStringLiteral("Work"));
        if (world == World::Video) {
            FrameStore frames(sandbox.storage());
            VideoProcessingService video(&frames, sandbox.applicationFolder() + QStringLiteral("/timelapses"));
            const QString path = video.generatePersistentTimelapseURL(start, QString::number(card));
            const auto shots = sandbox.storage().fetchScreenshotsInTimeRange(start.toSecsSinceEpoch(), start.addSecs(300).toSecsSinceEpoch());
            if (!video.generateVideoFromScreenshots(shots, path, 2, true, {}))
                sandbox.storage().updateTimelineCardVideoURL(card, path);
        }
    }
    sandbox.closeStorage();
}

// Brings the keyboard to `opener` with Tab and presses it with `key`.
bool pressFromKeyboard(const AppSandbox& sandbox, const QString& opener, const char* key = "space")
{
    return sandbox.tabTo(opener, 60) && AppSandbox::pressKey(QLatin1String(key));
}

// The first node of that name in the tree, "role\tname"; empty when none.
QString nodeNamed(const QString& tree, const QString& name)
{
    for (const AccessibleNode& found : AccessibleTree::nodes(tree))
        if (found.name == name)
            return node(found.role, name);
    return {};
}

// Whether a screen reader finds a node of that role and name showing now.
bool showsToScreenReader(const AppSandbox& sandbox, const QString& role, const QString& name)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), name, role)
        .value_or(QStringList())
        .contains(QLatin1String("showing"));
}

// One sheet: how it opens (from the keyboard, unless it comes by itself),
// the node it shows as, the control that has the keyboard once it shows, how
// it closes and where the keyboard is then. A modal sheet keeps Tab inside.
struct Sheet {
    const char* name;
    World world;
    std::function<bool(const AppSandbox&)> open;
    QString dialog;
    QString first;
    bool modal;
    std::function<bool(const AppSandbox&)> close;
    QString back;
    // The sheet has a single control: Tab and Shift+Tab leave it there.
    bool oneControl = false;
    // Where Tab goes round to, when the first control is not a stop of Tab
    // (an item that takes the sheet's keys): the sheet's first stop.
    QString roundTo = {};
    // A modal sheet covers the window (the page behind it is not showing),
    // unless it leaves the page usable.
    bool leavesPageUsable = false;
};

const auto escape = [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("Escape")); };

// Opens a card's inspector from the keyboard and presses one of its
// controls with Space.
std::function<bool(const AppSandbox&)> fromInspector(const char* control)
{
    return [control](const AppSandbox& sandbox) {
        return sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), kButton, 60000)
            && pressFromKeyboard(sandbox, button("Drafting the plan"), "Return")
            && sandbox.waitForAccessible(QString::fromUtf8(control), kButton) && pressFromKeyboard(sandbox, button(control));
    };
}

// Settings, its Providers tab and there "Edit configuration" of Gemini,
// from the keyboard.
bool editGeminiConfiguration(const AppSandbox& sandbox)
{
    if (!pressFromKeyboard(sandbox, button("Settings")) || !sandbox.waitForAccessible(QStringLiteral("Providers")))
        return false;
    return pressFromKeyboard(sandbox, nodeNamed(sandbox.accessibleTree(), QStringLiteral("Providers")))
        && sandbox.waitForAccessible(QStringLiteral("Connection health"), QStringLiteral("heading"))
        && pressFromKeyboard(sandbox, button("Edit configuration Gemini"));
}

const QList<Sheet>& sheets()
{
    static const QList<Sheet> all{
        // The day goal flow comes by itself, on yesterday's review; its only
        // button leads to the set-up, which takes the keyboard on the pool's
        // first chip. Skipped, it leaves the keyboard on the panel's goals.
        {"day goal flow", World::GoalDays, {}, node(kDialog, QStringLiteral("Yesterday’s review")),
         button("Set today’s goals"), true,
         [](const AppSandbox& sandbox) {
             if (!AppSandbox::pressKey(QStringLiteral("Return")))
                 return false;
             const QStringList setUp = sandbox.focusPath(button("Set today’s goals"), 20000);
             if (setUp.value(0) != button("Work") || !setUp.contains(node(kDialog, QStringLiteral("Today’s goals")))) {
                 qInfo().noquote() << "the set-up's focus:" << setUp.join(u'\n');
                 return false;
             }
             return sandbox.tabTo(button("Skip today")) && AppSandbox::pressKey(QStringLiteral("Return"));
         },
         button("Set goals"), true},
        {"Select Date", World::Card, [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("Choose a date")); },
         node(kDialog, QStringLiteral("Select Date")), {}, true, escape, button("Choose a date")},
        {"category editor", World::Card,
         [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("Edit categories")); },
         node(kDialog, QStringLiteral("Customize your categories")), {}, true, escape, button("Edit categories")},
        {"timeline review", World::Card,
         [](const AppSandbox& sandbox) { return pressFromKeyboard(sandbox, button("1 card to review")); },
         node(kDialog, QStringLiteral("Timeline review")), node(QStringLiteral("panel"), QStringLiteral("Rate cards")), true,
         escape, button("1 card to review"), false, button("Play or pause the recording")},
        {"what's new", World::ReleaseNote, {}, {}, button("Close"), true, escape, button("Previous"), true},
        // Both come at launch: the release notes, over the goal flow, have
        // the keyboard; closed, the flow has it.
        {"what's new over the goal flow", World::GoalDaysAndReleaseNote, {}, {}, button("Close"), true, escape,
         button("Set today’s goals"), true},
        {"provider set-up wizard", World::Card, editGeminiConfiguration, node(kDialog, QStringLiteral("Gemini")),
         button("Back"), true, escape, button("Edit configuration Gemini")},
        {"category picker", World::Card, fromInspector("Change category"), {}, button("Move to Work"), false, escape,
         button("Change category")},
        {"slideshow", World::Card, fromInspector("Play slideshow"), node(kDialog, QStringLiteral("Drafting the plan")),
         button("Pause"), true, escape, button("Play slideshow")},
        // The player's stage (its only stop of Tab) says whether it plays.
        {"video player", World::Video, fromInspector("Play video summary"), node(kDialog, QStringLiteral("Drafting the plan")),
         {}, true, escape, button("Play video summary"), true},
        // A form in the inspector: the page around it still takes clicks.
        {"feedback form", World::Card, fromInspector("Thumbs down"), node(kDialog, QStringLiteral("Timeline feedback form")),
         node(QStringLiteral("text"), QStringLiteral("Feedback message")), true, escape, button("Thumbs down"), false, {}, true},
    };
    return all;
}

} // namespace

class SheetFocusRoadTest : public QObject {
    Q_OBJECT

private slots:
    void eachSheetTakesTheKeyboardAndGivesItBack_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < sheets().size(); ++row)
            QTest::newRow(sheets().at(row).name) << row;
    }
    void eachSheetTakesTheKeyboardAndGivesItBack()
    {
        QFETCH(int, row);
        const Sheet& sheet = sheets().at(row);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox, sheet.world);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        // (The page's sidebar does not show behind the goal flow.)
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("Timeline"), {}, 60000), qPrintable(sandbox.accessibleTree()));

        // Opened: the keyboard is in the sheet, on the control expected.
        if (sheet.open)
            QVERIFY2(sheet.open(sandbox), qPrintable(sandbox.accessibleTree()));
        QStringList path;
        BOUNDED_TRY_VERIFY2(!(path = sandbox.focusPath({}, 2000)).isEmpty()
                                && (sheet.dialog.isEmpty() || path.contains(sheet.dialog))
                                && (sheet.first.isEmpty() || path.first() == sheet.first),
                            qPrintable(path.join(u'\n')), 20000);
        const QString first = path.first();
        const auto inSheet = [&](const QStringList& at) {
            return !at.isEmpty() && (sheet.dialog.isEmpty() ? !at.contains(button("Timeline")) && !at.contains(button("Choose a date"))
                                                           : at.contains(sheet.dialog));
        };

        // Modal: Shift+Tab from its first control goes round to its last,
        // Tab from there back to the first; both stay inside.
        if (sheet.modal && sheet.oneControl) {
            // Its only control keeps the keyboard.
            QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            QTest::qWait(1000);
            const QStringList still = sandbox.focusPath({}, 5000);
            QVERIFY2(inSheet(still) && (sheet.first.isEmpty() || still.first() == first), qPrintable(still.join(u'\n')));
        } else if (sheet.modal) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("shift+Tab")));
            const QStringList last = sandbox.focusPath(first, 5000);
            QVERIFY2(inSheet(last), qPrintable(last.join(u'\n')));
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            QCOMPARE(sandbox.focusedAccessible(last.value(0), 5000), sheet.roundTo.isEmpty() ? first : sheet.roundTo);
        }

        // A sheet that covers the window leaves the page behind it (the
        // sidebar) not showing to a screen reader.
        if (sheet.modal)
            QVERIFY2(showsToScreenReader(sandbox, kButton, QStringLiteral("Timeline")) == sheet.leavesPageUsable,
                     qPrintable(sandbox.accessibleTree()));

        // Closed: the keyboard is back, and the page shows again (but behind
        // the goal flow, where the release notes closed over it).
        QVERIFY(sheet.close(sandbox));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), sheet.back, 20000);
        QCOMPARE(showsToScreenReader(sandbox, kButton, QStringLiteral("Timeline")), sheet.world != World::GoalDaysAndReleaseNote);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The provider set-up wizard is drawn light in either appearance of the
    // desktop: a light sheet over the Providers tab.
    void theSetUpWizardIsDrawnLight_data()
    {
        QTest::addColumn<uint>("colorScheme");
        QTest::newRow("light") << 2u;
        QTest::newRow("dark") << 1u;
    }
    void theSetUpWizardIsDrawnLight()
    {
        QFETCH(uint, colorScheme);
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        FakeDesktopPortal portal(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        QVERIFY(portal.start());
        portal.settings().colorScheme = colorScheme;
        prepare(sandbox, World::Card);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(editGeminiConfiguration(sandbox), qPrintable(sandbox.accessibleTree()));

        // Most of the sheet, from its Back button on: its steps and their content.
        const QRect back = sandbox.settledExtents(QStringLiteral("Back"), kButton);
        QVERIFY2(!back.isEmpty(), qPrintable(sandbox.accessibleTree()));
        const QRect wizard(back.topLeft(), QSize(800, 450));
        BOUNDED_TRY_VERIFY2(AppSandbox::meanLightness(wizard) > 200, qPrintable(QString::number(AppSandbox::meanLightness(wizard))),
                            20000);
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QDir().mkpath(TestPaths::screenshots());
        const auto save = [&](const char* step) {
            QGuiApplication::primaryScreen()
                ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
                .save(TestPaths::screenshots("/") + QStringLiteral("provider_setup_wizard_%1_%2.png")
                                                        .arg(QLatin1String(step), QLatin1String(QTest::currentDataTag())));
        };
        save("first_step");
        // The key's step, with its text field.
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Next"), kButton));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Show API key"), kButton), qPrintable(sandbox.accessibleTree()));
        QTest::qWait(700);
        QVERIFY2(AppSandbox::meanLightness(wizard) > 200, qPrintable(QString::number(AppSandbox::meanLightness(wizard))));
        save("key_step");

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Unlock Daily, its steps and the page it opens, from the keyboard: the
    // keyboard goes on to the step shown next (the notification step while
    // no notification server answers, else the providers), stays on the
    // provider chosen, and goes on to the page's first control once Daily
    // opens.
    void theDailyAccessFlowKeepsTheKeyboard_data()
    {
        QTest::addColumn<bool>("notificationServer");
        QTest::newRow("notifications answer") << true;
        QTest::newRow("no notification server") << false;
    }
    void theDailyAccessFlowKeepsTheKeyboard()
    {
        QFETCH(bool, notificationServer);
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        std::optional<FakeNotificationServer> notifications;
        if (notificationServer) {
            notifications.emplace(sandbox.environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
            QVERIFY(notifications->isRegistered());
        }
        const QDateTime clock = clockAt(14);
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clock.toString(Qt::ISODate));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false},
                               {QStringLiteral("gitHubStarPromptDone"), true}});
        // Five analysed hours yesterday: enough to unlock Daily.
        TimelineSeed seed(sandbox.storage());
        const QDateTime yesterday(clock.date().addDays(-1), QTime(9, 0));
        for (int quarter = 0; quarter < 20; ++quarter)
            seed.card(yesterday.addSecs(quarter * 900), yesterday.addSecs((quarter + 1) * 900), QStringLiteral("Earlier work"),
                      QStringLiteral("Work"));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), {}, 60000), qPrintable(sandbox.accessibleTree()));

        QVERIFY(pressFromKeyboard(sandbox, button("Daily")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Unlock Daily"), kButton, 30000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(AccessibleTree::statesOf(sandbox.accessibleTree(), QStringLiteral("Unlock Daily"), kButton)
                               .value_or(QStringList())
                               .contains(QLatin1String("enabled")),
                           30000);
        QVERIFY(pressFromKeyboard(sandbox, button("Unlock Daily")));
        if (!notificationServer) {
            // The notification step's button has the keyboard (it reads
            // "Checking..." while it checks again).
            QString focused;
            BOUNDED_TRY_VERIFY2((focused = sandbox.focusedAccessible({}, 2000)) == button("Check again"), qPrintable(focused),
                                20000);
        } else {
            // On the provider step: one of the providers has the keyboard,
            // also once their availability is known.
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("No provider"), {}, 30000), qPrintable(sandbox.accessibleTree()));
            const QStringList providers{QStringLiteral("Claude"), QStringLiteral("ChatGPT"), QStringLiteral("Gemini"),
                                        QStringLiteral("Local"), QStringLiteral("No provider")};
            const auto onAProvider = [&](const QString& focused) { return providers.contains(focused.section(u'\t', 1)); };
            QString focused;
            BOUNDED_TRY_VERIFY2(onAProvider(focused = sandbox.focusedAccessible({}, 2000)), qPrintable(focused), 20000);
            QTest::qWait(1000);
            focused = sandbox.focusedAccessible({}, 5000);
            QVERIFY2(onAProvider(focused), qPrintable(focused));

            // "No provider" chosen keeps the keyboard.
            const QString none = nodeNamed(sandbox.accessibleTree(), QStringLiteral("No provider"));
            QVERIFY(pressFromKeyboard(sandbox, none));
            BOUNDED_TRY_COMPARE(sandbox.settings().value(QStringLiteral("dailyRecapProvider_v1")).toString(),
                                QStringLiteral("none"), 20000);
            QTest::qWait(500);
            QCOMPARE(sandbox.focusedAccessible({}, 5000), none);

            // Daily opens: its first control has the keyboard.
            QVERIFY(pressFromKeyboard(sandbox, button("Continue to Daily")));
            BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("isDailyUnlocked")).toBool(), 20000);
            BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), button("Previous day"), 20000);
        }

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // The review's card under the top one is neither read by a screen
    // reader nor a stop of Tab: Tab goes round the review through the top
    // card's recording once.
    void theReviewShowsItsTopCardOnly()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox, World::TwoCards);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("2 cards to review"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(pressFromKeyboard(sandbox, button("2 cards to review")));
        const QString heading = QStringLiteral("heading");
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), heading, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Play or pause the recording"), kButton), qPrintable(sandbox.accessibleTree()));
        const QString tree = sandbox.accessibleTree();
        QVERIFY2(!AccessibleTree::statesOf(tree, QStringLiteral("Reading the notes"), heading)
                      .value_or(QStringList())
                      .contains(QLatin1String("showing")),
                 qPrintable(tree));
        QVERIFY2(!showsToScreenReader(sandbox, kButton, QStringLiteral("Timeline")), qPrintable(tree));

        // Round the review once with Tab, from the rating keys.
        const QString keys = node(QStringLiteral("panel"), QStringLiteral("Rate cards"));
        QCOMPARE(sandbox.focusedAccessible({}, 20000), keys);
        QStringList stops;
        QString at = keys;
        for (int presses = 0; presses < 30; ++presses) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
            at = sandbox.focusedAccessible(at, 5000);
            if (stops.contains(at))
                break;
            stops.append(at);
        }
        QCOMPARE(stops.count(button("Play or pause the recording")), 1);
        QCOMPARE(stops.first(), button("Play or pause the recording"));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(SheetFocusRoadTest)
#include "tst_x11_sheet_focus_road.moc"
