// The Gemini set-up saved, in Settings and in onboarding, from the keyboard
// alone, with a Secret Service answering: its key typed and tested against a
// loopback stand-in, then on to the last step and "Complete setup" pressed
// with Space. A screen reader is told, as the last step is reached, the step
// and the button that saves; once the save has worked, once, that the
// set-up is saved, in the last step's own words, after the keyboard has gone
// on (Orca's reading of the control the focus comes to would cut off what
// it was told before), and nothing it reads or is told before says so. In
// Settings the keyboard goes back to "Edit configuration" and the Providers
// summary says the key is stored, as the Secret Service holds it; in
// onboarding the flow goes on to its next screen.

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

const QString kGeminiKey = QStringLiteral("AIzaE2EsavedKey0123456789abcd");

// On the test step whose test has passed: on to the last step, then
// "Complete setup" pressed with Space, which saves; once the set-up has
// gone, what was heard from the test step on: the announcements, two, the
// last one the set-up saved, and the nodes that took the focus, the last
// one `landing` (where the keyboard went on). Nothing but that last
// announcement says the set-up is done.
void saveAndHearItTold(const AppSandbox& sandbox, const QString& landing)
{
    FocusListener focus(sandbox, 240000);
    AnnouncementListener announcements(sandbox, 240000);
    QVERIFY(focus.isListening() && announcements.isListening());
    reachTheLastStep(sandbox, announcements);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));

    BOUNDED_TRY_VERIFY2(!sandbox.isShowing(QStringLiteral("Complete setup"), 2000), "the set-up stayed", 60000);
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), landing, 60000);
    QVERIFY2(announcements.waitForCount(2, 30000), qPrintable(announcements.heard().join(u'\n')));
    // The program answers a call only after it has sent what came before.
    QVERIFY(sandbox.accessibleLatencyMs() >= 0);
    const QList<QJsonObject> heard = focus.heard();
    QVERIFY2(!heard.isEmpty() && FocusListener::node(heard.constLast()) == landing, qPrintable(focus.describe()));
    const QStringList announced = announcements.heard();
    QCOMPARE(announced.join(u'\n'), QStringLiteral("notification\t") + lastStepReached() + QStringLiteral("\nnotification\t")
                                        + geminiSetUpSaved());
    const QStringList before = claimsOfSuccess(heard, announced.mid(0, 1), QString());
    QVERIFY2(before.isEmpty(), qPrintable(before.join(u'\n')));
}

} // namespace

class SetupSavedRoadTest : public QObject {
    Q_OBJECT

private slots:
    // The road: Gemini the primary provider, no key stored yet, its
    // set-up opened from "Edit configuration".
    void settingsSaysTheSetUpIsSavedAndTheKeyStored()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        openTheSetUpAndTestTheKey(sandbox, gemini, Host::settings, kGeminiKey);
        if (QTest::currentTestFailed())
            return;
        // The summary, behind the set-up's sheet, has no key to tell of.
        BOUNDED_TRY_VERIFY2(AccessibleTree::statesOf(sandbox.accessibleTree(), QStringLiteral("API key: Not set"),
                                                     QStringLiteral("label")),
                            qPrintable(sandbox.accessibleTree()), 30000);

        saveAndHearItTold(sandbox, node("push button", "Edit configuration"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(sandbox.readApiKey(QStringLiteral("gemini")), std::optional<QString>(kGeminiKey));
        QVERIFY(sandbox.settings().value(QStringLiteral("geminiSetupComplete")).toBool());
        // The summary reads the key as stored, as the Secret Service has it.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("API key: Stored safely in the system keyring"),
                                           QStringLiteral("label"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.isShowing(QStringLiteral("API key: Not set")));

        endWithTheKeyUnprinted(sandbox, kGeminiKey);
    }

    // Onboarding goes on to the screen-recording step, on its Next.
    void onboardingSaysTheSetUpIsSaved()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        openTheSetUpAndTestTheKey(sandbox, gemini, Host::onboarding, kGeminiKey);
        if (QTest::currentTestFailed())
            return;

        saveAndHearItTold(sandbox, node("push button", "Next"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!sandbox.isShowing(QStringLiteral("Get API key")));
        QCOMPARE(sandbox.readApiKey(QStringLiteral("gemini")), std::optional<QString>(kGeminiKey));
        QVERIFY(sandbox.settings().value(QStringLiteral("geminiSetupComplete")).toBool());

        endWithTheKeyUnprinted(sandbox, kGeminiKey);
    }
};

QTEST_MAIN(SetupSavedRoadTest)
#include "tst_x11_setup_saved_road.moc"
