// The Gemini set-up through the window of the built program, driven over
// AT-SPI: Settings, Providers, the wizard's steps, the key typed, the
// connection test passed against a loopback Gemini, the set-up completed.
// Afterwards the key is in the Secret Service and nowhere else: not in the
// settings file, the database, the logs or the program's output. The
// OpenAI-compatible test's success counts only for the address it tested. A
// set-up that saved closes without an alert for a screen reader.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/LoopbackHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EsetupKey0123456789abc");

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

// Launched onboarded and not recording, with `gemini` standing in for Gemini.
bool launchWithGemini(AppSandbox& sandbox, const GeminiStandIn& gemini)
{
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
    sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
    return sandbox.launch();
}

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
        QVERIFY2(sandbox.waitForAccessible(message, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isShowing(QStringLiteral("Couldn't finish setup")));
        QVERIFY(!sandbox.accessibleTree().contains(QLatin1String("Please unlock the keyring")));
        QVERIFY(!sandbox.settings().contains(QStringLiteral("geminiSetupComplete")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("OK"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);
        QVERIFY(sandbox.isShowing(QStringLiteral("Complete setup")));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        endWithTheKeyInNoFile(sandbox);
    }

    // A set-up that saved closes without a word of failure. Without a Secret
    // Service a typed endpoint key can't be kept: the alert comes to show,
    // and a screen reader that speaks alerts as they show hears it once.
    // With the key field emptied and the endpoint tested again the set-up
    // saves and the wizard goes: the reader hears no alert as it goes (the
    // alert it knows from before does not come to show again), and none is
    // left showing.
    void aCompletedSetupClosesWithoutAnAlert()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        LoopbackHttpServer endpoint;
        endpoint.setHandler(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, chatAnswer(QStringLiteral("White"))); });
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
        std::unique_ptr<QProcess> reader = sandbox.listenToAnnouncements(240000);
        QVERIFY(reader);
        auto stopReader = qScopeGuard([&] {
            reader->kill();
            reader->waitForFinished();
        });
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        QVERIFY2(pressInProvidersTab(sandbox, QStringLiteral("Setup OpenAI-compatible")), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test connection"), QStringLiteral("page tab")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        QVERIFY2(retype(sandbox, QStringLiteral("Base URL"), endpoint.baseUrl() + QStringLiteral("/v1")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(retype(sandbox, QStringLiteral("Model ID"), QStringLiteral("vision-model")));
        const QString keyField = QStringLiteral("API key (optional)");
        QVERIFY(retype(sandbox, keyField, QStringLiteral("sk-endpoint-key"), QStringLiteral("password text")));
        const auto testAndComplete = [&] {
            QVERIFY(sandbox.pressAccessible(QStringLiteral("Test endpoint"), QStringLiteral("push button")));
            QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test successful."), {}, 60000),
                     qPrintable(sandbox.accessibleTree()));
            QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
            QVERIFY(sandbox.pressAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")));
        };
        testAndComplete();
        if (QTest::currentTestFailed())
            return;
        QByteArray heard;
        const QByteArray alert = "alert\tCouldn't finish setup\n";
        BOUNDED_TRY_VERIFY2((heard += reader->readAll()).contains(alert), heard.constData(), 30000);
        QVERIFY(sandbox.waitForAccessible(
            QStringLiteral("Ombrix couldn't save this endpoint configuration. Your previous configuration is still active.")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("OK"), QStringLiteral("push button")));
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Couldn't finish setup")), 20000);

        // Back on the test step, without a key.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Back"), QStringLiteral("push button")));
        QVERIFY(retype(sandbox, keyField, QStringLiteral(""), QStringLiteral("password text")));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("BackSpace")));
        BOUNDED_TRY_COMPARE(sandbox.accessibleText(keyField), QString(), 20000);
        testAndComplete();
        if (QTest::currentTestFailed())
            return;
        BOUNDED_TRY_VERIFY(sandbox.settings().value(QStringLiteral("openai_compatibleSetupComplete")).toBool(), 60000);
        // The sheet has gone, its wizard with it.
        BOUNDED_TRY_VERIFY2(!sandbox.accessibleTree().contains(QStringLiteral("Complete setup")), "the wizard stayed", 20000);
        // The program answers a call only after it has sent what came before.
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        QTest::qWait(1000);
        heard += reader->readAll();
        QCOMPARE(heard.count(alert), 1);
        for (const QString& line : sandbox.accessibleTree().split(u'\n')) {
            const QStringList fields = line.split(u'\t');
            QVERIFY2(fields.size() < 4 || fields[1] != QLatin1String("alert") || !fields[3].contains(QLatin1String("showing")),
                     qPrintable(line));
        }
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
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
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        QVERIFY2(pressInProvidersTab(sandbox, QStringLiteral("Setup OpenAI-compatible")), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Test connection"), QStringLiteral("page tab")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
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
};

QTEST_MAIN(ProviderSetupAppTest)
#include "tst_x11_provider_setup.moc"
