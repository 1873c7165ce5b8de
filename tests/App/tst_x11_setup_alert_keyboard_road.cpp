// The Gemini set-up, in onboarding and in Settings, from the keyboard alone,
// on a desktop with no Secret Service: its key typed and tested against a
// loopback stand-in, the test's verdict told to a screen reader as it comes,
// failed and passed, then on to the last step, which a screen reader is told
// of with the button that saves, and "Complete setup" pressed with Space. The
// key can't be kept, and "Couldn't finish setup" takes the keyboard as it shows: the
// focus goes to its OK, which a screen reader reads with the alert's title
// and message as the focus enters it; Tab and Shift+Tab stay there; Escape
// closes the alert alone, and the keyboard goes straight back to "Complete
// setup", the focus visiting nothing outside the set-up on the way (in
// Settings, what opened the set-up lies behind it), the set-up kept with the
// key typed. Nothing a screen reader reads or is told on the way, nor what
// the set-up shows it once the alert has gone, says the set-up is done: not
// the last step's "All set!", nor its "… ready to use …".

#include "helpers/AccessibleTree.h"
#include "helpers/AnnouncementListener.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FocusListener.h"
#include "helpers/GeminiSetupRoad.h"
#include "helpers/GeminiStandIn.h"

#include <QTest>

using namespace GeminiSetupRoad;

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EalertKey0123456789abcd");

// What a screen reader is told of the set-up's own accord from the test
// step on, when the save fails: the last step as it is reached, then the
// alert as it shows.
QString reachedThenTheAlert()
{
    return QStringLiteral("notification\t") + lastStepReached() + QStringLiteral("\nalert\tCouldn't finish setup");
}

// On the test step whose test has passed, with `focus` and `announcements`
// listening: on to the last step (reachTheLastStep), then "Complete setup"
// pressed with Space, which cannot keep the key. The focus goes into
// "Couldn't finish setup", on its OK, and a screen reader reads why, as
// `focus` hears: where it went in, in `entered`.
void completeIntoTheAlert(const AppSandbox& sandbox, FocusListener& focus, AnnouncementListener& announcements,
                          qsizetype& entered)
{
    QVERIFY(focus.isListening() && announcements.isListening());
    reachTheLastStep(sandbox, announcements);
    if (QTest::currentTestFailed())
        return;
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

} // namespace

class SetupAlertKeyboardRoadTest : public QObject {
    Q_OBJECT

private slots:
    void theAlertTakesTheKeyboardInOnboardingsSetUp()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        GeminiStandIn gemini;
        openTheSetUpAndTestTheKey(sandbox, gemini, Host::onboarding, kGeminiKey);
        if (QTest::currentTestFailed())
            return;
        const QString complete = node("push button", "Complete setup");

        FocusListener focus(sandbox, 240000);
        AnnouncementListener announcements(sandbox, 240000);
        qsizetype entered = -1;
        completeIntoTheAlert(sandbox, focus, announcements, entered);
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
        const QStringList said = claimsOfSuccess(focus.heard(), announcements.heard(), tree);
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        QCOMPARE(announcements.heard().join(u'\n'), reachedThenTheAlert());

        // The key typed is still there, on its step.
        QVERIFY(tabAndPress(sandbox, node("page tab", "Enter API key")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Show API key"), QStringLiteral("push button")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(QStringLiteral("API key")), kGeminiKey, 20000);
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));

        endWithTheKeyUnprinted(sandbox, kGeminiKey);
    }

    // In Settings the set-up is a sheet over the Providers tab, opened from
    // its "Edit configuration".
    void theAlertTakesTheKeyboardInSettingsSetUp()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        GeminiStandIn gemini;
        openTheSetUpAndTestTheKey(sandbox, gemini, Host::settings, kGeminiKey);
        if (QTest::currentTestFailed())
            return;
        const QString complete = node("push button", "Complete setup");

        FocusListener focus(sandbox, 240000);
        AnnouncementListener announcements(sandbox, 240000);
        qsizetype entered = -1;
        completeIntoTheAlert(sandbox, focus, announcements, entered);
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
        const QStringList said = claimsOfSuccess(heard, announcements.heard(), sandbox.accessibleTree());
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        QCOMPARE(announcements.heard().join(u'\n'), reachedThenTheAlert());
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));

        endWithTheKeyUnprinted(sandbox, kGeminiKey);
    }
};

QTEST_MAIN(SetupAlertKeyboardRoadTest)
#include "tst_x11_setup_alert_keyboard_road.moc"
