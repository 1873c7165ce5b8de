// The dialogs that ask before they act, and the sheets over Settings, in the
// built program from the keyboard alone, as a screen reader hears the focus
// move (AT-SPI focus events): as each opens from the control that asks for
// it, the keyboard goes into it, on the control that takes its keys (the
// Cancel of a question that deletes, the field of the sign-in sheet, the
// first control of a sheet), and a screen reader reads the dialog by its
// title, and its question when it has one, as the focus enters it. Tab and
// Shift+Tab stay inside it, so no key reaches the page behind; Escape closes
// it alone, and the keyboard goes back to the control that asked for it,
// nothing having been done: Settings' "Reprocess day?" and "Lower Recordings
// limit?", the local-model upgrade sheet, the sign-in sheet, and Chat's
// "Switch provider?". Asked again, each opens on the same control, a
// question before a delete on Cancel although the keyboard was left on its
// delete button. Cancel of those questions, pressed with Space or clicked,
// deletes nothing either. The sign-in sheet's failures are told to a screen
// reader as they come; after "Switch and Reset" the keyboard goes on in the
// cleared chat, the provider chosen read as checked. The buttons of
// Settings' questions before a delete read on their fills, in Ombrix's
// light and dark appearance, as the screen shows them.

#include "helpers/AccessibleTree.h"
#include "helpers/AnnouncementListener.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FocusListener.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/InkContrast.h"
#include "helpers/LocalModelStandIn.h"
#include "helpers/OmbrixStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kDialog = QStringLiteral("dialog");

QString node(const QString& role, const QString& name) { return role + u'\t' + name; }
QString button(const QString& name) { return node(kButton, name); }

// The program runs on a clock started at 14:00 today.
QDateTime clockStart() { return QDateTime(QDate::currentDate(), QTime(14, 0)); }

const QString kGeminiKey = QStringLiteral("AIzaDialogKeyboardKey0123456789");

// Whether a dialog of that name shows now (a heading may share its name).
bool showsDialog(const AppSandbox& sandbox, const QString& name)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), name, kDialog)
        .value_or(QStringList())
        .contains(QLatin1String("showing"));
}

// Brings the keyboard to `control` with Tab and presses it with `key`.
bool pressFromKeyboard(const AppSandbox& sandbox, const QString& control, const char* key = "space")
{
    return sandbox.tabTo(control, 60) && AppSandbox::pressKey(QLatin1String(key));
}

// The loopback stand-ins a row's program may talk to.
struct StandIns {
    OmbrixStandIn service;
    LocalModelStandIn local;
    GeminiStandIn gemini;
    QTemporaryDir agentCalls;
};

// Onboarded and not recording, nothing coming by itself over the window.
QJsonObject quietSettings()
{
    return {{QStringLiteral("didOnboard"), true},
            {QStringLiteral("isRecording"), false},
            {QStringLiteral("gitHubStarPromptDone"), true},
            {QStringLiteral("showDailyGoalPopups"), false}};
}

// Gemini answers through its stand-in with a stored key: a provider can
// start, so that a reprocess goes on to delete the day's cards.
void useGemini(AppSandbox& sandbox, StandIns& standIns)
{
    QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
    sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), standIns.gemini.baseUrl());
}

// What a reprocess shows at once ("Starting reprocess for …"), then before
// it deletes the day's cards ("Preparing to reprocess day …"), as a
// line under its button.
bool showsReprocessStarting(const AppSandbox& sandbox)
{
    const QList<AccessibleNode> nodes = AccessibleTree::nodes(sandbox.accessibleTree());
    return std::any_of(nodes.cbegin(), nodes.cend(), [](const AccessibleNode& node) {
        return node.isShowing()
            && (node.name.startsWith(QLatin1String("Starting reprocess for"))
                || node.name.startsWith(QLatin1String("Preparing to reprocess day")));
    });
}

// Settings, then its tab `tab`, from the keyboard.
bool openSettingsTab(const AppSandbox& sandbox, const QString& tab)
{
    return pressFromKeyboard(sandbox, button(QStringLiteral("Settings")))
        && sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading"))
        && (tab == QStringLiteral("Account") || pressFromKeyboard(sandbox, button(tab)));
}

// One dialog: what the program has before it starts, how the keyboard
// reaches the control that asks for it (left on it), the key that asks (and
// what follows, such as an option chosen from a menu), what a screen reader
// reads of the dialog, the control that takes the keyboard, and the control
// that has it again once the dialog has closed, with what shows that nothing
// was done. A question before a delete names its delete button, where the
// keyboard is left as Escape closes it.
struct Dialog {
    const char* name;
    std::function<void(AppSandbox&, StandIns&)> prepare;
    std::function<bool(const AppSandbox&)> reach;
    std::function<bool(const AppSandbox&)> ask;
    QString title;
    QString question; // the dialog's description; none when empty
    QString first;
    QString back;
    std::function<bool(const AppSandbox&, const StandIns&)> nothingDone;
    QString deletes; // none when empty
};

const QList<Dialog>& dialogs()
{
    static const QList<Dialog> all{
        // Today has a card over captures on disk, and Gemini could analyse
        // them again.
        {"reprocess day",
         [](AppSandbox& sandbox, StandIns& standIns) {
             sandbox.writeSettings(quietSettings());
             useGemini(sandbox, standIns);
             const QDateTime start = clockStart().addSecs(-4 * 3600);
             const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
             TimelineSeed(sandbox.storage())
                 .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Wrote the plan"), QStringLiteral("Work"));
             sandbox.closeStorage();
         },
         [](const AppSandbox& sandbox) {
             return openSettingsTab(sandbox, QStringLiteral("Export")) && sandbox.tabTo(button(QStringLiteral("Reprocess day")));
         },
         [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("space")); }, QStringLiteral("Reprocess day?"),
         QStringLiteral("This will delete existing timeline cards for %1 and re-run analysis. It can consume many API calls.")
             .arg(clockStart().date().toString(Qt::ISODate)),
         button(QStringLiteral("Cancel")), button(QStringLiteral("Reprocess day")),
         // A reprocess shows that it starts before it deletes the card, and
         // that line stays until the next one, which comes once the card is
         // deleted: read in this order, no moment escapes.
         [](const AppSandbox& sandbox, const StandIns&) {
             return sandbox.isShowing(QStringLiteral("Reprocess day")) && !sandbox.isShowing(QStringLiteral("Reprocessing…"))
                 && !showsReprocessStarting(sandbox)
                 && sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM timeline_cards WHERE is_deleted = 0")) == 1;
         },
         button(QStringLiteral("Reprocess"))},
        // The limit chosen from its menu with the keyboard: its first
        // option, 1 GB, lower than the 10 GB in use.
        {"lower the recordings limit", [](AppSandbox& sandbox, StandIns&) { sandbox.writeSettings(quietSettings()); },
         [](const AppSandbox& sandbox) {
             return openSettingsTab(sandbox, QStringLiteral("Storage"))
                 && sandbox.tabTo(button(QStringLiteral("Recordings limit")));
         },
         [](const AppSandbox& sandbox) {
             return AppSandbox::pressKey(QStringLiteral("space"))
                 && sandbox.waitForAccessible(QStringLiteral("1 GB"), QStringLiteral("menu item"))
                 && AppSandbox::pressKey(QStringLiteral("Down"))
                 && sandbox.focusedAccessible({}, 5000) == node(QStringLiteral("menu item"), QStringLiteral("1 GB"))
                 && AppSandbox::pressKey(QStringLiteral("Return"));
         },
         QStringLiteral("Lower Recordings limit?"),
         QStringLiteral("Reducing the Recordings limit to 1 GB will immediately delete the oldest Recordings data to stay "
                        "under the new cap."),
         button(QStringLiteral("Cancel")), button(QStringLiteral("Recordings limit")),
         [](const AppSandbox& sandbox, const StandIns&) {
             return !sandbox.settings().contains(QStringLiteral("storageLimitRecordingsBytes"))
                 && sandbox.accessibleDetails(QStringLiteral("Recordings limit"), kButton).value(u"description").toString()
                 == QStringLiteral("10 GB");
         },
         button(QStringLiteral("Confirm"))},
        // The local model in use is an older one: its upgrade sheet.
        {"local model upgrade",
         [](AppSandbox& sandbox, StandIns& standIns) {
             QJsonObject settings = quietSettings();
             settings.insert(QStringLiteral("llmProviderRoutingV2"),
                             AppSandbox::dataValue(R"({"schemaVersion":2,"primary":"local"})"));
             settings.insert(QStringLiteral("llmLocalBaseURL"), standIns.local.baseUrl());
             settings.insert(QStringLiteral("llmLocalModelId"), QStringLiteral("qwen2.5vl:3b"));
             sandbox.writeSettings(settings);
         },
         [](const AppSandbox& sandbox) {
             return openSettingsTab(sandbox, QStringLiteral("Providers"))
                 && sandbox.waitForAccessible(QStringLiteral("Upgrade local model"), kButton, 30000)
                 && sandbox.tabTo(button(QStringLiteral("Upgrade local model")), 60);
         },
         [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("space")); },
         QStringLiteral("Upgrade to Qwen3-VL 4B"), {}, button(QStringLiteral("Close")),
         button(QStringLiteral("Upgrade local model")),
         [](const AppSandbox& sandbox, const StandIns&) {
             return sandbox.settings().value(QStringLiteral("llmLocalModelId")).toString() == QStringLiteral("qwen2.5vl:3b");
         }},
        // A build that reaches the hosted service (its address saved).
        {"sign in",
         [](AppSandbox& sandbox, StandIns& standIns) {
             QJsonObject settings = quietSettings();
             settings.insert(QStringLiteral("ombrixProviderEndpointV2"), standIns.service.baseUrl());
             sandbox.writeSettings(settings);
         },
         [](const AppSandbox& sandbox) {
             return openSettingsTab(sandbox, QStringLiteral("Account")) && sandbox.tabTo(button(QStringLiteral("Sign in")));
         },
         [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("space")); }, QStringLiteral("Sign in to Ombrix"),
         QStringLiteral("Enter your email and Ombrix will send a 6 digit code."),
         node(QStringLiteral("text"), QStringLiteral("Email address")), button(QStringLiteral("Sign in")),
         [](const AppSandbox&, const StandIns& standIns) { return standIns.service.requests().isEmpty(); }},
        // A chat answered by Gemini, and Codex on the login shell's PATH:
        // choosing Codex would clear the chat.
        {"switch the chat's provider",
         [](AppSandbox& sandbox, StandIns& standIns) {
             useGemini(sandbox, standIns);
             sandbox.writeSettings(quietSettings());
             sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), standIns.agentCalls.path());
             sandbox.installOnLoginPath(QStringLiteral("codex"), TestPaths::source("/fixtures/agents/fake-agent"));
             TimelineSeed(sandbox.storage()).batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
             sandbox.closeStorage();
             standIns.gemini.setChatFallback(GeminiStandIn::textReply({QStringLiteral("You wrote the parser.")}));
         },
         [](const AppSandbox& sandbox) {
             const QString composer = node(QStringLiteral("text"), QStringLiteral("Ask about your Ombrix data..."));
             return pressFromKeyboard(sandbox, button(QStringLiteral("Chat")))
                 && sandbox.waitForAccessible(QStringLiteral("Unlock Beta"), kButton, 30000)
                 && pressFromKeyboard(sandbox, button(QStringLiteral("Unlock Beta")))
                 && BoundedWait::lastReading([&] { return sandbox.focusedAccessible({}, 2000); },
                                             [&](const QString& focused) { return focused == composer; }, 20000)
                        == composer
                 && AppSandbox::typeText(QStringLiteral("What did I do?")) && AppSandbox::pressKey(QStringLiteral("Return"))
                 && sandbox.waitForAccessible(QStringLiteral("You wrote the parser."), {}, 60000)
                 && sandbox.tabTo(button(QStringLiteral("Codex")));
         },
         [](const AppSandbox&) { return AppSandbox::pressKey(QStringLiteral("space")); }, QStringLiteral("Switch provider?"),
         {}, button(QStringLiteral("Cancel")), button(QStringLiteral("Codex")),
         [](const AppSandbox& sandbox, const StandIns& standIns) {
             return sandbox.isShowing(QStringLiteral("You wrote the parser.")) && QDir(standIns.agentCalls.path()).isEmpty();
         }},
    };
    return all;
}

// What the test's screen shows in that area.
QImage screenPicture(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

const Dialog& dialogNamed(const char* name)
{
    const auto found = std::find_if(dialogs().cbegin(), dialogs().cend(),
                                    [name](const Dialog& dialog) { return qstrcmp(dialog.name, name) == 0; });
    Q_ASSERT(found != dialogs().cend());
    return *found;
}

// The program of one dialog, launched with its stand-ins, the keyboard on the
// control that asks for the dialog, and a screen reader's ear on the focus;
// killed at the end unless it ended in order.
struct DialogRoad {
    const Dialog& dialog;
    AppSandbox sandbox{{.sessionBus = true, .secretService = true}};
    StandIns standIns;
    std::unique_ptr<FocusListener> focus;

    explicit DialogRoad(const Dialog& which) : dialog(which) {}
    ~DialogRoad()
    {
        focus.reset();
        if (sandbox.isRunning())
            sandbox.kill();
    }

    // Whether all went as it should (as do the steps below).
    bool start()
    {
        startUp();
        return !QTest::currentTestFailed();
    }
    bool askAndEnter(int count, qsizetype* entered = nullptr)
    {
        enter(count, entered);
        return !QTest::currentTestFailed();
    }
    bool closedWithNothingDone()
    {
        checkClosed();
        return !QTest::currentTestFailed();
    }

    void end()
    {
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }

private:
    void startUp()
    {
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        dialog.prepare(sandbox, standIns);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sandbox.launch());
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        // The keys go to the window once the launch animation no longer covers it.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);
        QVERIFY2(dialog.reach(sandbox), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.focusedAccessible(), dialog.back);
        focus = std::make_unique<FocusListener>(sandbox, 240000);
        QVERIFY(focus->isListening());
    }

    // Asks for the dialog, the `count`th time it opens: the focus goes into
    // it on its first control, as a screen reader hears it, which reads the
    // dialog by its title and question. Where it went in, in `entered`.
    void enter(int count, qsizetype* entered)
    {
        QVERIFY(dialog.ask(sandbox));
        const qsizetype at = focus->waitForEntry(kDialog, dialog.title, count, 30000);
        QVERIFY2(at >= 0, qPrintable(focus->describe()));
        const QJsonObject event = focus->heard().at(at);
        QVERIFY2(FocusListener::node(event) == dialog.first, qPrintable(focus->describe()));
        if (!dialog.question.isEmpty())
            QCOMPARE(FocusListener::around(event, kDialog).value(u"description").toString(), dialog.question);
        QCOMPARE(sandbox.focusedAccessible(), dialog.first);
        if (entered)
            *entered = at;
    }

    // The dialog has closed, the keyboard back on the control that asked for
    // it as a screen reader last heard, nothing done.
    void checkClosed()
    {
        BOUNDED_TRY_VERIFY(!showsDialog(sandbox, dialog.title), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), dialog.back, 20000);
        BOUNDED_TRY_VERIFY2(FocusListener::node(focus->heard().constLast()) == dialog.back, qPrintable(focus->describe()),
                            20000);
        QVERIFY2(dialog.nothingDone(sandbox, standIns), qPrintable(sandbox.accessibleTree()));
    }
};

} // namespace

class DialogKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void eachDialogTakesTheKeyboardAndGivesItBack_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < dialogs().size(); ++row)
            QTest::newRow(dialogs().at(row).name) << row;
    }
    void eachDialogTakesTheKeyboardAndGivesItBack()
    {
        QFETCH(int, row);
        DialogRoad road(dialogs().at(row));
        if (!road.start())
            return;
        const Dialog& dialog = road.dialog;
        AppSandbox& sandbox = road.sandbox;

        // Asked for: the focus goes into the dialog, on the control expected,
        // and a screen reader reads the dialog as it does.
        qsizetype entered = -1;
        road.askAndEnter(1, &entered);
        QVERIFY(sandbox.saveWindowPicture(QStringLiteral("dialog_keyboard_%1").arg(row)));
        if (QTest::currentTestFailed())
            return;

        // Tab and Shift+Tab stay inside, going round its ends; Escape closes
        // it alone, and the keyboard is back where it was, nothing done. A
        // question is left on its delete button.
        for (const char* key : {"Tab", "Tab", "Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"})
            QVERIFY(AppSandbox::pressKey(QLatin1String(key)));
        if (!dialog.deletes.isEmpty())
            QCOMPARE(sandbox.focusedAccessible(dialog.first), dialog.deletes);
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        if (!road.closedWithNothingDone())
            return;
        QVERIFY2(FocusListener::stayedIn(road.focus->heard(), entered, kDialog, dialog.title),
                 qPrintable(road.focus->describe()));

        // Asked again, it opens on the same control, and a screen reader
        // hears nothing else of it on the way.
        if (!road.askAndEnter(2, &entered))
            return;
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Escape")));
        if (!road.closedWithNothingDone())
            return;
        QVERIFY2(FocusListener::stayedIn(road.focus->heard(), entered, kDialog, dialog.title),
                 qPrintable(road.focus->describe()));
        road.end();
    }

    // Cancel of a question before a delete, pressed with Space on it (where
    // the question opens), then clicked: the question closes, the keyboard
    // goes back to the control that asked, and nothing is deleted.
    void cancelDeletesNothing_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < dialogs().size(); ++row) {
            if (!dialogs().at(row).deletes.isEmpty())
                QTest::newRow(dialogs().at(row).name) << row;
        }
    }
    void cancelDeletesNothing()
    {
        QFETCH(int, row);
        DialogRoad road(dialogs().at(row));
        if (!road.start())
            return;

        if (!road.askAndEnter(1))
            return;
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        if (!road.closedWithNothingDone())
            return;

        if (!road.askAndEnter(2))
            return;
        const QRect cancel = road.sandbox.topmostAccessibleExtents(QStringLiteral("Cancel"), kButton);
        QVERIFY2(!cancel.isEmpty(), qPrintable(road.sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(cancel.center()));
        if (!road.closedWithNothingDone())
            return;
        road.end();
    }

    // Each button of a question before a delete, Cancel and the delete, in
    // Ombrix's light and dark appearance: its words stand 4.5:1 at least
    // from its fill, as the screen shows them once the question is drawn.
    void aQuestionsButtonsReadOnTheirFills_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("appearance");
        for (const char* name : {"reprocess day", "lower the recordings limit"}) {
            for (const char* appearance : {"light", "dark"})
                QTest::addRow("%s, %s", name, appearance) << QString::fromLatin1(name) << QString::fromLatin1(appearance);
        }
    }
    void aQuestionsButtonsReadOnTheirFills()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, appearance);
        Dialog question = dialogNamed(qPrintable(dialog));
        question.prepare = [prepare = question.prepare, appearance](AppSandbox& sandbox, StandIns& standIns) {
            prepare(sandbox, standIns);
            sandbox.writeSettings({{QStringLiteral("ombrixAppearance"), appearance}});
        };
        DialogRoad road(question);
        if (!road.start())
            return;
        AppSandbox& sandbox = road.sandbox;
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QVERIFY(!window.isEmpty());
        const QImage before = screenPicture(window);
        if (!road.askAndEnter(1))
            return;

        // Drawn: the question's place on the screen shows something else
        // than the page did, and the same in two pictures in a row.
        const QRect area = sandbox.topmostAccessibleExtents(question.title, kDialog);
        QVERIFY2(!area.isEmpty(), qPrintable(sandbox.accessibleTree()));
        const QRect inWindow = area.translated(-window.topLeft());
        QImage drawn = screenPicture(area);
        const auto settled = [&] {
            const QImage previous = std::exchange(drawn, screenPicture(area));
            return drawn == previous && drawn != before.copy(inWindow);
        };
        BOUNDED_TRY_VERIFY(settled(), 20000);
        QVERIFY(sandbox.saveWindowPicture(QStringLiteral("question_buttons_%1_%2").arg(dialog, appearance).replace(u' ', u'_')));

        const QImage screen = screenPicture(QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()));
        QStringList unreadable;
        for (const QString& name : {QStringLiteral("Cancel"), question.deletes.section(u'\t', 1)}) {
            const QRect extent = sandbox.topmostAccessibleExtents(name, kButton);
            QVERIFY2(!extent.isEmpty() && area.contains(extent), qPrintable(sandbox.accessibleTree()));
            const InkContrast read = inkContrast(screen, extent);
            qInfo("%s", qPrintable(read.describe(name)));
            if (read.ratio < 4.5)
                unreadable.append(read.describe(name));
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
        road.end();
    }

    // A sign-in the service answers with a reply it cannot use: the sheet
    // shows why, and a screen reader is told it as it comes, while the
    // keyboard stays in the field; a second try that fails is told again.
    void aSignInThatFailsIsTold()
    {
        DialogRoad road(dialogNamed("sign in"));
        if (!road.start())
            return;
        AppSandbox& sandbox = road.sandbox;
        road.standIns.service.script(QStringLiteral("/v1/auth/code/start"), LoopbackResponse::json(200, "{}"));
        if (!road.askAndEnter(1))
            return;
        AnnouncementListener announcements(sandbox, 240000);
        QVERIFY(announcements.isListening());
        QVERIFY(AppSandbox::typeText(QStringLiteral("ada@example.com")));
        const QString told = QStringLiteral("notification\tThe server’s reply is missing a field it must have.");
        for (const int tries : {1, 2}) {
            QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
            QVERIFY2(announcements.waitForCount(tries, 60000), qPrintable(sandbox.accessibleTree()));
            QCOMPARE(announcements.heard(), QStringList(tries, told));
            BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), road.dialog.first, 20000);
        }
        QVERIFY(sandbox.isShowing(QStringLiteral("The server’s reply is missing a field it must have.")));
        QCOMPARE(road.standIns.service.requestsTo(QStringLiteral("/v1/auth/code/start")).size(), 2);
        road.end();
    }

    // "Switch and Reset" clears the chat and makes the provider buttons
    // anew, the one that asked with them: the keyboard goes on in the
    // question field, and the provider chosen is the one read as checked.
    void switchAndResetLeavesTheKeyboardInTheChat()
    {
        DialogRoad road(dialogNamed("switch the chat's provider"));
        if (!road.start())
            return;
        AppSandbox& sandbox = road.sandbox;
        const auto checked = [&](const char* name) {
            return AccessibleTree::statesOf(sandbox.accessibleTree(), QLatin1String(name), kButton,
                                            AccessibleTree::Match::showing)
                .value_or(QStringList())
                .contains(QLatin1String("checked"));
        };
        QVERIFY2(checked("Gemini") && !checked("Codex"), qPrintable(sandbox.accessibleTree()));

        if (!road.askAndEnter(1))
            return;
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Tab")));
        QCOMPARE(sandbox.focusedAccessible(road.dialog.first), button(QStringLiteral("Switch and Reset")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY(!showsDialog(sandbox, road.dialog.title), 20000);
        const QString composer = node(QStringLiteral("text"), QStringLiteral("Ask about your Ombrix data..."));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), composer, 20000);
        BOUNDED_TRY_VERIFY2(FocusListener::node(road.focus->heard().constLast()) == composer,
                            qPrintable(road.focus->describe()), 20000);
        // The answer is gone (what a screen reader was told of it aside).
        const QString tree = sandbox.accessibleTree();
        for (const AccessibleNode& shown : AccessibleTree::nodes(tree)) {
            QVERIFY2(shown.name != QLatin1String("You wrote the parser.") || shown.role == QLatin1String("notification")
                         || !shown.isShowing(),
                     qPrintable(tree));
        }
        QVERIFY2(checked("Codex") && !checked("Gemini"), qPrintable(tree));
        road.end();
    }
};

QTEST_MAIN(DialogKeyboardRoadTest)
#include "tst_x11_dialog_keyboard_road.moc"
