// The Gemini set-up, in onboarding and in Settings, from the keyboard alone,
// on a desktop with no Secret Service: its key typed and tested against a
// loopback stand-in, the test's verdict told to a screen reader as it comes,
// failed and passed, then "Complete setup" pressed with Space. The key can't
// be kept, and "Couldn't finish setup" takes the keyboard as it shows: the
// focus goes to its OK, which a screen reader reads with the alert's title
// and message as the focus enters it; Tab and Shift+Tab stay there; Escape
// closes the alert alone, and the keyboard goes straight back to "Complete
// setup", the focus visiting nothing outside the set-up on the way (in
// Settings, what opened the set-up lies behind it), the set-up kept with the
// key typed. Nothing a screen reader reads on the way, nor what the set-up
// shows it once the alert has gone, says the set-up is done.

#include "helpers/AccessibleTree.h"
#include "helpers/AnnouncementListener.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FocusListener.h"
#include "helpers/GeminiStandIn.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EalertKey0123456789abcd");

QString node(const char* role, const char* name) { return QLatin1String(role) + u'\t' + QLatin1String(name); }

// Presses Space on the control named, reached with Tab.
bool tabAndPress(const AppSandbox& sandbox, const QString& control)
{
    return sandbox.tabTo(control) && AppSandbox::pressKey(QStringLiteral("space"));
}

// On the set-up's key step: the key typed, then on to the test, which is run
// twice from the keyboard, against a Gemini that fails every call, then one
// that answers. A screen reader is told each verdict as it comes, in the
// words shown, while the keyboard stays on the test button.
void typeAndTestTheKey(const AppSandbox& sandbox, GeminiStandIn& gemini)
{
    const QString next = node("push button", "Next");
    const QString keyField = node("password text", "API key");
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("API key"), QStringLiteral("password text"), 30000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.tabTo(keyField));
    QVERIFY(AppSandbox::typeText(kGeminiKey));
    QVERIFY(tabAndPress(sandbox, next));
    const QString test = node("push button", "Test connection");
    QVERIFY(sandbox.tabTo(test));
    AnnouncementListener announcements(sandbox, 240000);
    QVERIFY(announcements.isListening());
    gemini.setMode(GeminiStandIn::Mode::failEveryCall);
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    QVERIFY2(announcements.waitForCount(1, 60000), qPrintable(sandbox.accessibleTree()));
    const QString failure = announcements.heard().constFirst().section(u'\t', 1);
    QCOMPARE(announcements.heard().constFirst().section(u'\t', 0, 0), QStringLiteral("notification"));
    QVERIFY2(sandbox.waitForAccessible(failure, QStringLiteral("label"), 5000), qPrintable(failure));
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), test, 20000);

    gemini.setMode(GeminiStandIn::Mode::answer);
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connection successful."), {}, 60000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY2(announcements.waitForCount(2, 20000), qPrintable(announcements.heard().join(u'\n')));
    QCOMPARE(announcements.heard(),
             (QStringList{QStringLiteral("notification\t") + failure, QStringLiteral("notification\tConnection successful.")}));
    QCOMPARE(sandbox.focusedAccessible({}, 2000), test);
    QVERIFY(tabAndPress(sandbox, next));
}

// On the set-up's last step: "Complete setup" pressed with Space, which
// cannot keep the key. The focus goes into "Couldn't finish setup", on its
// OK, and a screen reader reads why, as `focus` hears: where it went in, in
// `entered`.
void completeIntoTheAlert(const AppSandbox& sandbox, FocusListener& focus, qsizetype& entered)
{
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    entered = focus.waitForAlertEntry(1, 30000);
    QVERIFY2(entered >= 0, qPrintable(focus.describe()));
    const QJsonObject event = focus.heard().at(entered);
    QCOMPARE(FocusListener::node(event), node("push button", "OK"));
    const QJsonObject alert = FocusListener::alertAround(event);
    QCOMPARE(alert.value(QLatin1String("name")).toString(), QStringLiteral("Couldn't finish setup"));
    QCOMPARE(alert.value(QLatin1String("description")).toString(),
             QStringLiteral("Couldn't save your API key: no keyring service, such as GNOME Keyring or KWallet, is "
                            "running. Please start one and try again."));
    QCOMPARE(sandbox.focusedAccessible(), node("push button", "OK"));
}

// Whether each node that took the focus from `from` on lay in the alert or
// in the set-up (the dialog of that name), or was the set-up itself (which
// holds the keys while the button pressed waits).
bool stayedInTheSetUp(const QList<QJsonObject>& heard, qsizetype from, const QString& setUp)
{
    const QString setUpNode = QStringLiteral("dialog\t") + setUp;
    for (qsizetype i = from; i < heard.size(); ++i) {
        const QJsonObject& event = heard.at(i);
        if (FocusListener::alertAround(event).isEmpty() && FocusListener::node(event) != setUpNode
            && FocusListener::around(event, QStringLiteral("dialog")).value(QLatin1String("name")).toString() != setUp)
            return false;
    }
    return true;
}

// What a screen reader could have read, from "Complete setup" pressed on,
// that says the set-up is done while its save failed: the name or
// description of a node the focus went to or of one it lay in (Orca reads
// the set-up's sheet, its name and its texts, as the focus comes back into
// it), an announcement, or a node that shows once the alert has gone (in
// `tree`). Each as "where: role\tname".
QStringList saidDone(const QList<QJsonObject>& heard, const QStringList& announced, const QString& tree)
{
    const auto done = [](const QString& text) { return text.contains(QLatin1String("configured and ready")); };
    QStringList said;
    for (const QJsonObject& event : heard) {
        QList<QJsonObject> read{event};
        for (const QJsonValue& above : event.value(QLatin1String("ancestors")).toArray())
            read.append(above.toObject());
        for (const QJsonObject& node : read) {
            if (done(node.value(QLatin1String("name")).toString()) || done(node.value(QLatin1String("description")).toString()))
                said.append(QStringLiteral("focus: ") + FocusListener::node(node));
        }
    }
    for (const QString& announcement : announced) {
        if (done(announcement))
            said.append(QStringLiteral("announced: ") + announcement);
    }
    for (const AccessibleNode& node : AccessibleTree::nodes(tree)) {
        if (node.isShowing() && done(node.name))
            said.append(QStringLiteral("shown: ") + node.role + u'\t' + node.name);
    }
    said.removeDuplicates();
    return said;
}

} // namespace

class SetupAlertKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void theAlertTakesTheKeyboardInOnboardingsSetUp()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        sandbox.writeSettings({{QStringLiteral("onboardingStepSchemaVersion"), 6},
                               {QStringLiteral("onboardingStep"), 3},
                               {QStringLiteral("onboardingStarted"), true}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Gemini, then its steps: the key typed into its field, then tested.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Select Gemini"), QStringLiteral("push button"), 120000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(tabAndPress(sandbox, node("push button", "Select Gemini")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        const QString next = node("push button", "Next");
        QVERIFY(tabAndPress(sandbox, next));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), node("password text", "API key"), 30000);
        typeAndTestTheKey(sandbox, gemini);
        if (QTest::currentTestFailed())
            return;
        const QString complete = node("push button", "Complete setup");
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), complete, 30000);

        FocusListener focus(sandbox, 240000);
        AnnouncementListener announcements(sandbox, 240000);
        QVERIFY(focus.isListening() && announcements.isListening());
        qsizetype entered = -1;
        completeIntoTheAlert(sandbox, focus, entered);
        QVERIFY(sandbox.saveWindowPicture(QStringLiteral("onboarding_setup_alert_keyboard")));
        if (QTest::currentTestFailed())
            return;
        QList<QJsonObject> heard;

        // Tab and Shift+Tab stay on OK; Escape closes the alert alone, and
        // the keyboard is back on "Complete setup".
        for (const char* key : {"Tab", "Tab", "shift+Tab", "Escape"})
            QVERIFY(AppSandbox::pressKey(QLatin1String(key)));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), complete, 20000);
        BOUNDED_TRY_VERIFY2(FocusListener::node((heard = focus.heard()).constLast()) == complete,
                            qPrintable(focus.describe()), 20000);
        QVERIFY2(FocusListener::stayedOn(heard, entered, node("push button", "OK")), qPrintable(focus.describe()));
        const QString tree = sandbox.accessibleTree();
        QVERIFY(AccessibleTree::statesOf(tree, QStringLiteral("Complete"), QStringLiteral("page tab"))
                    .value_or(QStringList()).contains(QLatin1String("selected")));
        const QStringList said = saidDone(focus.heard(), announcements.heard(), tree);
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));

        // The key typed is still there, on its step.
        QVERIFY(tabAndPress(sandbox, node("page tab", "Enter API key")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Show API key"), QStringLiteral("push button")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(QStringLiteral("API key")), kGeminiKey, 20000);
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(!sandbox.output().contains(kGeminiKey.toUtf8()), "the key was printed");
    }

    // In Settings the set-up is a sheet over the Providers tab, opened from
    // its "Edit configuration".
    void theAlertTakesTheKeyboardInSettingsSetUp()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("gitHubStarPromptDone"), true},
                               {QStringLiteral("showDailyGoalPopups"), false},
                               {QStringLiteral("llmProviderRoutingV2"),
                                AppSandbox::dataValue(R"({"schemaVersion":2,"primary":"gemini"})")}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Timeline"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);

        // Settings → Providers → Edit configuration: the set-up of Gemini.
        QVERIFY(tabAndPress(sandbox, node("push button", "Settings")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Settings"), QStringLiteral("heading")));
        QVERIFY(tabAndPress(sandbox, node("push button", "Providers")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Edit configuration"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(tabAndPress(sandbox, node("push button", "Edit configuration")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(tabAndPress(sandbox, node("push button", "Next")));
        typeAndTestTheKey(sandbox, gemini);
        if (QTest::currentTestFailed())
            return;
        const QString complete = node("push button", "Complete setup");
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.tabTo(complete));

        FocusListener focus(sandbox, 240000);
        AnnouncementListener announcements(sandbox, 240000);
        QVERIFY(focus.isListening() && announcements.isListening());
        qsizetype entered = -1;
        completeIntoTheAlert(sandbox, focus, entered);
        QVERIFY(sandbox.saveWindowPicture(QStringLiteral("settings_gemini_setup_alert_keyboard")));
        if (QTest::currentTestFailed())
            return;
        QList<QJsonObject> heard;

        // Escape closes the alert alone, and the keyboard goes straight back
        // to "Complete setup": a screen reader hears nothing outside the
        // set-up, neither as the save failed nor as the alert went, and
        // nothing it reads on the way says the set-up is done.
        for (const char* key : {"Tab", "shift+Tab", "Escape"})
            QVERIFY(AppSandbox::pressKey(QLatin1String(key)));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), complete, 20000);
        BOUNDED_TRY_VERIFY2(FocusListener::node((heard = focus.heard()).constLast()) == complete,
                            qPrintable(focus.describe()), 20000);
        // The program answers a call only after it has sent what came before.
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        heard = focus.heard();
        QVERIFY2(stayedInTheSetUp(heard, 0, QStringLiteral("Gemini")), qPrintable(focus.describe()));
        QVERIFY2(FocusListener::stayedOn(heard, entered, node("push button", "OK")), qPrintable(focus.describe()));
        const QStringList said = saidDone(heard, announcements.heard(), sandbox.accessibleTree());
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        QVERIFY2(!sandbox.output().contains(kGeminiKey.toUtf8()), "the key was printed");
    }
};

QTEST_MAIN(SetupAlertKeyboardRoadTest)
#include "tst_x11_setup_alert_keyboard_road.moc"
