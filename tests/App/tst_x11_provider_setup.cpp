// The Gemini set-up through the window of the built program, driven over
// AT-SPI: Settings, Providers, the wizard's steps, the key typed, the
// connection test passed against a loopback Gemini, the set-up completed.
// Afterwards the key is in the Secret Service and nowhere else: not in the
// settings file, the database, the logs or the program's output. The
// OpenAI-compatible test's success counts only for the address it tested. A
// set-up that could not keep its key says so in an alert that takes the
// keyboard and gives it back, with what was typed kept; one that saved
// closes without an alert for a screen reader. Claude Code's test tells a
// screen reader its verdicts as they come.

#include "helpers/AnnouncementListener.h"
#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/FocusListener.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EsetupKey0123456789abc");
const QString kEndpointKeyField = QStringLiteral("API key (optional)");

QByteArray chatAnswer(const QString& content)
{
    const QJsonObject message{{QStringLiteral("content"), content}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
        .toJson();
}

// Replaces what a text field holds as a person does: a click into it, all
// of it selected, the new text typed.
bool retype(AppSandbox& sandbox, const QString& field, const QString& text, const QString& role = QStringLiteral("text"))
{
    const QRect place = sandbox.accessibleExtents(field, role);
    return !place.isEmpty() && AppSandbox::clickAt(place.center()) && AppSandbox::pressKey(QStringLiteral("ctrl+a"))
        && AppSandbox::typeText(text);
}

// Scrolls the Providers tab until the button shows, then presses it.
bool pressInProvidersTab(AppSandbox& sandbox, const QString& name)
{
    const QRect tab = sandbox.accessibleExtents(QStringLiteral("Connection health"), QStringLiteral("heading"));
    if (tab.isEmpty())
        return false;
    for (int i = 0; i < 40; ++i) {
        if (sandbox.waitForAccessible(name, QStringLiteral("push button"), 1500))
            return sandbox.pressAccessible(name, QStringLiteral("push button"));
        AppSandbox::scrollAt(tab.center(), 1);
    }
    return false;
}

// Settings → Providers → set up an OpenAI-compatible endpoint, on to its
// test step.
void openEndpointTestStep(AppSandbox& sandbox)
{
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
    QVERIFY2(pressInProvidersTab(sandbox, QStringLiteral("Setup OpenAI-compatible")), qPrintable(sandbox.accessibleTree()));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test connection"), QStringLiteral("page tab")),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
}

// Settings → Providers → the OpenAI-compatible set-up's test step, with the
// endpoint's address and model typed, and a key.
void typeEndpointSetup(AppSandbox& sandbox, const QString& baseUrl)
{
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
    openEndpointTestStep(sandbox);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(retype(sandbox, QStringLiteral("Base URL"), baseUrl), qPrintable(sandbox.accessibleTree()));
    QVERIFY(retype(sandbox, QStringLiteral("Model ID"), QStringLiteral("vision-model")));
    QVERIFY(retype(sandbox, kEndpointKeyField, QStringLiteral("sk-endpoint-key"), QStringLiteral("password text")));
}

// On the endpoint's test step: the test passed, then on from the keyboard
// alone to the last step and "Complete setup" pressed with Space.
void testAndCompleteFromTheKeyboard(AppSandbox& sandbox)
{
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Test endpoint"), QStringLiteral("push button")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 60000), qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.tabTo(QStringLiteral("push button\tNext")));
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.tabTo(QStringLiteral("push button\tComplete setup")));
    QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
}

// Launched onboarded and not recording.
bool launchOnboarded(AppSandbox& sandbox)
{
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
    return sandbox.launch();
}

// The same, with `gemini` standing in for Gemini.
bool launchWithGemini(AppSandbox& sandbox, const GeminiStandIn& gemini)
{
    sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
    return launchOnboarded(sandbox);
}

// The program onboarded on a desktop with no Secret Service, beside an
// endpoint that answers every chat. failToKeepTheKey() takes it to the
// OpenAI-compatible set-up, types the endpoint's address, a model and a key,
// passes the test and completes the set-up from the keyboard, which cannot
// keep the key: the focus goes into "Couldn't finish setup", on its OK, as
// `focus` hears (at `entered`). A program still running at the end is killed.
struct KeyringlessEndpointSetup {
    AppSandbox sandbox{{.sessionBus = true, .secretService = false}};
    LoopbackHttpServer endpoint;
    std::unique_ptr<FocusListener> focus;
    qsizetype entered = -1;

    ~KeyringlessEndpointSetup()
    {
        focus.reset();
        if (sandbox.isRunning())
            sandbox.kill();
    }
    QString baseUrl() const { return endpoint.baseUrl() + QStringLiteral("/v1"); }
    void failToKeepTheKey()
    {
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        endpoint.setHandler(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, chatAnswer(QStringLiteral("White"))); });
        QVERIFY(launchOnboarded(sandbox));
        typeEndpointSetup(sandbox, baseUrl());
        if (QTest::currentTestFailed())
            return;
        focus = std::make_unique<FocusListener>(sandbox, 240000);
        QVERIFY(focus->isListening());
        testAndCompleteFromTheKeyboard(sandbox);
        if (QTest::currentTestFailed())
            return;
        entered = focus->waitForAlertEntry(1, 30000);
        QVERIFY2(entered >= 0, qPrintable(focus->describe()));
        const QJsonObject event = focus->heard().at(entered);
        QCOMPARE(FocusListener::node(event), QStringLiteral("push button\tOK"));
        QCOMPARE(FocusListener::alertAround(event).value(QLatin1String("name")).toString(),
                 QStringLiteral("Couldn't finish setup"));
    }
};

// Settings → Providers → set up Gemini: the key typed and its connection
// test passed against the program's Gemini, then on to the wizard's last
// step and "Complete setup" pressed.
void completeGeminiSetupInTheWizard(AppSandbox& sandbox)
{
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
    // The Providers tab offers "Setup Gemini" while Gemini is not set up;
    // its routing list lies below the first screen of the tab.
    QVERIFY2(pressInProvidersTab(sandbox, QStringLiteral("Setup Gemini")), qPrintable(sandbox.accessibleTree()));

    // Get the key → enter it → test it.
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab")),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
    // A click into the masked field (left of its show button), which a
    // screen reader names, then the key typed.
    const QRect eye = sandbox.accessibleExtents(QStringLiteral("Show API key"), QStringLiteral("push button"));
    QVERIFY2(!eye.isEmpty(), qPrintable(sandbox.accessibleTree()));
    QVERIFY(AppSandbox::clickAt(QPoint(eye.left() - 80, eye.center().y())));
    BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), QStringLiteral("password text\tAPI key"), 20000);
    QVERIFY(AppSandbox::typeText(kGeminiKey));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
    // The Providers tab behind the sheet has its own "Test connection".
    QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Test connection"), QStringLiteral("push button")));
    QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connection successful."), {}, 60000),
             qPrintable(sandbox.accessibleTree()));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
    QVERIFY(sandbox.pressAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")));
}

// Ends the program: the typed Gemini key is in none of the sandbox's files
// (the keyring's own encrypted ones aside) and not in the program's output.
void endWithTheKeyInNoFile(AppSandbox& sandbox)
{
    QCOMPARE(sandbox.terminate(), 0);
    const QByteArray key = kGeminiKey.toUtf8();
    QVERIFY2(!sandbox.output().contains(key), "the key was printed");
    const QStringList files = sandbox.filesContaining(key);
    QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
}

// Scripts call `call` of the fake agent: what it prints (`kind` "stdout"
// or "stderr") or its exit status ("exit").
bool scriptAgentCall(const QString& calls, int call, const QString& kind, const QByteArray& content)
{
    QFile file(QDir(calls).filePath(kind + u'-' + QString::number(call)));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace

class ProviderSetupAppTest : public QObject {
    Q_OBJECT

private slots:
    void geminiSetupThroughTheWindowKeepsTheKeyInTheSecretServiceOnly()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        QVERIFY(launchWithGemini(sandbox, gemini));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        completeGeminiSetupInTheWizard(sandbox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(gemini.generateContentCount() >= 1);
        for (const LoopbackRequest& request : gemini.requests())
            QCOMPARE(request.header("x-goog-api-key"), kGeminiKey.toUtf8());

        // The key is in the Secret Service, and the set-up flag in the settings.
        BOUNDED_TRY_COMPARE(sandbox.readApiKey(QStringLiteral("gemini")), std::optional<QString>(kGeminiKey), 60000);
        BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("geminiSetupComplete")).toBool(), 20000);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        endWithTheKeyInNoFile(sandbox);
    }

    // With no Secret Service on the session bus at all a typed Gemini key
    // can't be kept, and the wizard says what is missing rather than asking
    // to unlock a keyring there is none of; nothing is saved and the wizard
    // stays.
    void aTypedKeyWithoutAKeyringSaysThatNoKeyringRuns()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        QVERIFY(launchWithGemini(sandbox, gemini));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        completeGeminiSetupInTheWizard(sandbox);
        if (QTest::currentTestFailed())
            return;

        const QString message = QStringLiteral("Couldn't save your API key: no keyring service, such as GNOME Keyring or "
                                               "KWallet, is running. Please start one and try again.");
        const QString alert = QStringLiteral("Couldn't finish setup");
        QVERIFY2(sandbox.waitForAccessible(alert, QStringLiteral("alert"), 60000), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.accessibleDetails(alert, QStringLiteral("alert")).value(QLatin1String("description")).toString(),
                 message);
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("OK"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(alert), 20000);
        QVERIFY(sandbox.isShowing(QStringLiteral("Complete setup")));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        endWithTheKeyInNoFile(sandbox);
    }

    // A set-up that saved closes without a word of failure. Without a Secret
    // Service a typed endpoint key can't be kept: the alert takes the
    // keyboard, and a screen reader reads it as the focus enters it, once;
    // Return closes it. With the key field emptied and the endpoint tested
    // again the set-up saves and the wizard goes: the focus enters no alert
    // as it goes, and none is left showing.
    void aCompletedSetupClosesWithoutAnAlert()
    {
        KeyringlessEndpointSetup setup;
        setup.failToKeepTheKey();
        if (QTest::currentTestFailed())
            return;
        AppSandbox& sandbox = setup.sandbox;
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);

        // Back on the test step, without a key.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Back"), QStringLiteral("push button")));
        QVERIFY(retype(sandbox, kEndpointKeyField, QStringLiteral(""), QStringLiteral("password text")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("BackSpace")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(kEndpointKeyField), QString(), 20000);
        testAndCompleteFromTheKeyboard(sandbox);
        if (QTest::currentTestFailed())
            return;
        BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("openai_compatibleSetupComplete")).toBool(), 60000);
        // The sheet has gone, its wizard with it.
        BOUNDED_TRY_VERIFY2(!sandbox.accessibleTree().contains(QStringLiteral("Complete setup")), "the wizard stayed", 20000);
        // The program answers a call only after it has sent what came before.
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        QTest::qWait(1000);
        QVERIFY2(FocusListener::alertEntries(setup.focus->heard()).size() == 1, qPrintable(setup.focus->describe()));
        for (const AccessibleNode& node : AccessibleTree::nodes(sandbox.accessibleTree()))
            QVERIFY2(node.role != QLatin1String("alert") || !node.isShowing(), qPrintable(node.name));
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Without a Secret Service the typed endpoint key can't be kept, and
    // "Couldn't finish setup" takes the keyboard as it shows: the focus goes
    // to its OK, which a screen reader reads with the alert's title and
    // message, and Tab and Shift+Tab stay there. Escape closes the alert
    // alone: the keyboard goes back to "Complete setup", which kept it while
    // the save ran, with what was typed kept.
    void theFailureAlertTakesTheKeyboardAndGivesItBack()
    {
        KeyringlessEndpointSetup setup;
        setup.failToKeepTheKey();
        if (QTest::currentTestFailed())
            return;
        AppSandbox& sandbox = setup.sandbox;
        FocusListener& focus = *setup.focus;
        const qsizetype entered = setup.entered;

        // The focus went to OK as the alert showed, from the control that
        // had it; a screen reader reads the alert's message with its title.
        QList<QJsonObject> heard = focus.heard();
        QCOMPARE(FocusListener::alertAround(heard.at(entered)).value(QLatin1String("description")).toString(),
                 QStringLiteral("Ombrix couldn't save this endpoint configuration. Your previous configuration is still active."));
        // The control it left: the button pressed, "Complete setup", which
        // kept the keyboard while the save ran. The listener knows it by the
        // name it had as the keyboard came to it on the step before.
        QVERIFY2(entered > 0, qPrintable(focus.describe()));
        const QString left = FocusListener::node(heard.at(entered - 1));
        QCOMPARE(left, QStringLiteral("push button\tNext"));
        const QString complete = QStringLiteral("push button\tComplete setup");
        QCOMPARE(sandbox.focusedAccessible(), QStringLiteral("push button\tOK"));
        QVERIFY(sandbox.saveWindowPicture(QStringLiteral("settings_setup_alert_keyboard")));

        // Tab and Shift+Tab stay on OK; Escape closes the alert alone, and
        // the keyboard goes straight back.
        for (const char* key : {"Tab", "shift+Tab", "Tab", "Escape"})
            QVERIFY(AppSandbox::pressKey(QLatin1String(key)));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible({}, 2000), complete, 20000);
        BOUNDED_TRY_VERIFY2(FocusListener::node((heard = focus.heard()).constLast()) == left, qPrintable(focus.describe()),
                            20000);
        QVERIFY2(FocusListener::stayedOn(heard, entered, QStringLiteral("push button\tOK")), qPrintable(focus.describe()));
        // The set-up stays, with what was typed: back on its test step.
        QVERIFY(sandbox.isShowing(QStringLiteral("Complete setup")));
        QVERIFY(sandbox.tabTo(QStringLiteral("push button\tBack")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test endpoint"), QStringLiteral("push button")),
                 qPrintable(sandbox.accessibleTree()));
        QCOMPARE(sandbox.accessibleText(QStringLiteral("Base URL")), setup.baseUrl());
        QCOMPARE(sandbox.accessibleText(QStringLiteral("Model ID")), QStringLiteral("vision-model"));
        // And the key, which a screen reader is not told: completed again,
        // the set-up still cannot keep it. Space on OK closes the alert.
        QVERIFY(sandbox.tabTo(QStringLiteral("push button\tNext")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")));
        QVERIFY(sandbox.tabTo(QStringLiteral("push button\tComplete setup")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        QVERIFY2(focus.waitForAlertEntry(2, 30000) >= 0, qPrintable(focus.describe()));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("space")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);
        QVERIFY(!sandbox.settings().contains(QStringLiteral("openai_compatibleSetupComplete")));
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.terminate(), 0);
    }

    void endpointTestCountsOnlyForTheAddressItTested()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        // The first address answers only when the test lets it.
        LoopbackHttpServer endpoint;
        QSemaphore answerFirst;
        auto release = qScopeGuard([&answerFirst] { answerFirst.release(100); });
        endpoint.setHandler([&answerFirst](const LoopbackRequest& request) {
            if (request.path.startsWith(QLatin1String("/first/")))
                answerFirst.acquire();
            return LoopbackResponse::json(200, chatAnswer(QStringLiteral("White")));
        });
        QVERIFY(launchOnboarded(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
        openEndpointTestStep(sandbox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(retype(sandbox, QStringLiteral("Base URL"), endpoint.baseUrl() + QStringLiteral("/first/v1")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(retype(sandbox, QStringLiteral("Model ID"), QStringLiteral("vision-model")));

        // A slow test of the first address; the field changes while it runs.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Test endpoint"), QStringLiteral("push button")));
        QTRY_COMPARE_WITH_TIMEOUT(endpoint.requests().size(), 1, 30000);
        QVERIFY(retype(sandbox, QStringLiteral("Base URL"), endpoint.baseUrl() + QStringLiteral("/second/v1")));
        answerFirst.release();
        QVERIFY2(!sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 5000),
                 "a success shown for an address that was not tested");
        QVERIFY(sandbox.waitForAccessible(QStringLiteral("Test Required"), QStringLiteral("push button")));
        const QString flag = QStringLiteral("openai_compatibleSetupComplete");
        QVERIFY(!sandbox.settings().contains(flag));
        QVERIFY(!sandbox.settings().contains(QStringLiteral("llmOpenAICompatibleConfigurationV1")));

        // Tested as it now stands, the address passes and can be set up.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Test endpoint"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QCOMPARE(endpoint.requests().last().path, QStringLiteral("/second/v1/chat/completions"));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(sandbox.settings().value(flag).toBool(), 60000);
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Claude Code's set-up in Settings: its test, run from its button,
    // tells a screen reader its verdict as it comes, a failure in the words
    // shown, then a pass.
    void theAgentTestsVerdictIsTold()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/fake-agent"));
        const QString calls = sandbox.path(QStringLiteral("agent"));
        QVERIFY(QDir().mkpath(calls));
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), calls);
        // The first test's call fails with a message of its own; the second
        // answers as a signed-in agent does.
        QVERIFY(scriptAgentCall(calls, 1, QStringLiteral("stderr"), "model overloaded\n"));
        QVERIFY(scriptAgentCall(calls, 1, QStringLiteral("exit"), "1"));
        QVERIFY(scriptAgentCall(calls, 2, QStringLiteral("stdout"), "4\n"));
        QVERIFY(launchOnboarded(sandbox));
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        QVERIFY2(pressInProvidersTab(sandbox, QStringLiteral("Edit configuration Claude")), qPrintable(sandbox.accessibleTree()));
        // Before you begin, then the installations found (Claude Code's).
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Check installations"), QStringLiteral("page tab"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        const QString testButton = QStringLiteral("Test CLI");
        // The installations' Next goes on once Claude Code has been found.
        const auto onTheTestStep = [&] {
            if (sandbox.waitForAccessible(testButton, QStringLiteral("push button"), 1000))
                return true;
            sandbox.pressTopmostAccessible(QStringLiteral("Next"), QStringLiteral("push button"), 1000);
            return false;
        };
        BOUNDED_TRY_VERIFY2(onTheTestStep(), qPrintable(sandbox.accessibleTree()), 60000);

        AnnouncementListener announcements(sandbox, 240000);
        QVERIFY(announcements.isListening());
        QVERIFY(sandbox.pressAccessible(testButton, QStringLiteral("push button")));
        QVERIFY2(announcements.waitForCount(1, 60000), qPrintable(sandbox.accessibleTree()));
        const QString failure = announcements.heard().constFirst().section(u'\t', 1);
        QCOMPARE(announcements.heard().constFirst().section(u'\t', 0, 0), QStringLiteral("notification"));
        QVERIFY2(failure.contains(QLatin1String("model overloaded")), qPrintable(failure));
        QVERIFY2(sandbox.isShowing(failure), qPrintable(sandbox.accessibleTree()));

        BOUNDED_TRY_VERIFY(sandbox.pressAccessible(testButton, QStringLiteral("push button"), 2000), 30000);
        QVERIFY2(announcements.waitForCount(2, 60000), qPrintable(announcements.heard().join(u'\n')));
        QCOMPARE(announcements.heard(),
                 (QStringList{QStringLiteral("notification\t") + failure, QStringLiteral("notification\tTest successful.")}));
        QVERIFY(sandbox.isShowing(QStringLiteral("Test successful.")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ProviderSetupAppTest)
#include "tst_x11_provider_setup.moc"
