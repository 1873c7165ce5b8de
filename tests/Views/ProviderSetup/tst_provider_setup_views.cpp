// The provider set-up wizard in the real QML engine, over its real state and
// connection tests talking to a loopback Gemini: the way through the Gemini
// steps, the gated next button, the failure alert, the other providers'
// steps (screenshots in build/tests/screenshots/provider_setup/).

#include "helpers/TestPaths.h"

#include "Core/AI/AITestSupport.h"
#include "Core/AI/Gemini/GeminiAPIHelper.h"
#include "Core/AI/Gemini/GeminiTestSupport.h"
#include "Core/AI/LLMServiceTypes.h"
#include "Core/ProviderSetup/ProviderSetupServices.h"
#include "Views/ProviderSetup/ProviderSetupState.h"
#include "Core/Security/KeychainManager.h"
#include "Core/Security/KeychainQueue.h"
#include "Platform/HttpClient.h"
#include "Platform/SecretStore.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/LoopbackHttpServer.h"
#include "helpers/QmlHarness.h"

#include <algorithm>
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

namespace {

struct Fixture : RecordedCallLog {
    LoopbackHttpServer server;
    HttpClient http;
    InMemorySecretStore secrets;
    KeychainManager keychain{secrets};
    TempSettings settings;
    GeminiAPIHelper gemini{&http, &logger, server.baseUrl()};
    QList<QUrl> opened;

    Fixture()
    {
        ProviderSetupServices s;
        s.settings = &settings.store;
        s.keychain = &keychain;
        s.analytics = &analytics.service;
        s.gemini = &gemini;
        s.http = &http;
        s.openURL = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        ProviderSetupServices::install(s);
    }
    // The views' connection tests run on the global pool against `http` and
    // `gemini`; their models do not wait for them.
    ~Fixture()
    {
        drainGlobalPool();
        KeychainQueue::waitUntilIdle();
        ProviderSetupServices::reset();
    }
};

QByteArray chatAnswer(const QString& content)
{
    const QJsonObject message{{QStringLiteral("content"), content}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
        .toJson();
}

// Lets the connection test's request end and its answer reach the view.
void letTheTestAnswer()
{
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QCoreApplication::sendPostedEvents();
}

QByteArray wizardQml(const QString& provider)
{
    return "import QtQuick\nimport \""
        + QUrl::fromLocalFile(TestPaths::source("/../src/Views/ProviderSetup")).toString().toUtf8()
        + "\"\nItem { width: 1000; height: 700\n"
          "  property bool accept: true\n  property var taken: []\n  property int backs: 0\n"
          "  property alias wizard: wizard\n"
          "  LLMProviderSetupView { id: wizard; anchors.fill: parent; providerType: '" + provider.toUtf8() + "'\n"
          "    completeHandler: function(p) { taken.push(p); return accept }\n"
          "    onBackRequested: backs += 1 }\n}\n";
}

ProviderSetupState* stateOf(QmlHarness& qml)
{
    QObject* wizard = qml.rootObject()->property("wizard").value<QObject*>();
    return wizard ? wizard->property("setupState").value<ProviderSetupState*>() : nullptr;
}

void press(QmlHarness& qml, const QString& name)
{
    QQuickItem* item = qml.find(name);
    QVERIFY2(item, qPrintable(name));
    qml.click(item);
}

// The OpenAI-compatible wizard on its test step, faded in, with a custom
// endpoint at `baseURL`; null when it could not be shown.
ProviderSetupState* openEndpointTestStep(QmlHarness& qml, const QString& baseURL, const QString& key)
{
    if (!qml.loadText(wizardQml("openai_compatible")))
        return nullptr;
    ProviderSetupState* state = stateOf(qml);
    if (!state)
        return nullptr;
    state->choosePreset(QStringLiteral("custom"));
    state->setOpenAICompatibleBaseURL(baseURL);
    state->setOpenAICompatibleModelID(QStringLiteral("vision-model"));
    state->setOpenAICompatibleAPIKey(key);
    state->navigateToStep(QStringLiteral("test"));
    // Next shows at half strength once faded in: shut until a test passes.
    if (!QTest::qWaitFor([&qml] { return qml.find("testButton") && qml.find("nextButton")->opacity() == 0.5; }, 10000))
        return nullptr;
    return state;
}

void typeText(QWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace

class ProviderSetupViewsTest : public QObject {
    Q_OBJECT

private slots:
    void geminiSetupRunsThroughTheWindow()
    {
        Fixture f;
        f.server.setHandler([](const LoopbackRequest&) { return LoopbackResponse::json(200, candidateBody("ok")); });
        QmlHarness qml;
        QVERIFY(qml.loadText(wizardQml("gemini")));
        ProviderSetupState* state = stateOf(qml);
        QVERIFY(state);
        QCOMPARE(state->currentStepId(), QStringLiteral("getkey"));
        QTRY_COMPARE(qml.find("nextButton")->opacity(), 1.0);
        qml.saveScreenshot("provider_setup/gemini_getkey");

        press(qml, "nextButton");
        QTRY_COMPARE(state->currentStepId(), QStringLiteral("enterkey"));
        QQuickItem* field = nullptr;
        QTRY_VERIFY((field = qml.find("apiKeyField")));
        QVERIFY(!qml.find("nextButton")->isEnabled());
        field->forceActiveFocus();
        typeText(qml.window(), QStringLiteral("AIzaSy 1234567890abcdefghij"));
        QCOMPARE(state->apiKey(), QStringLiteral("AIzaSy1234567890abcdefghij"));
        QVERIFY(qml.find("nextButton")->isEnabled());
        qml.saveScreenshot("provider_setup/gemini_enterkey");

        press(qml, "nextButton");
        QTRY_COMPARE(state->currentStepId(), QStringLiteral("verify"));
        QTRY_VERIFY(qml.find("testButton"));
        QCOMPARE(qml.find("nextButton")->property("text").toString(), QStringLiteral("Test Required"));
        QVERIFY(!qml.find("nextButton")->isEnabled());
        press(qml, "testButton");
        QTRY_VERIFY_WITH_TIMEOUT(state->testSuccessful(), 30000);
        QTRY_COMPARE(qml.find("result")->property("label").toString(), QStringLiteral("Connection successful."));
        QCOMPARE(qml.find("nextButton")->property("text").toString(), QStringLiteral("Next"));
        QCOMPARE(f.server.requests().first().header("x-goog-api-key"), QByteArray("AIzaSy1234567890abcdefghij"));
        qml.saveScreenshot("provider_setup/gemini_verify_passed");

        press(qml, "nextButton");
        QTRY_COMPARE(state->currentStepId(), QStringLiteral("complete"));
        QCOMPARE(qml.find("nextButton")->property("text").toString(), QStringLiteral("Complete setup"));
        qml.rootObject()->setProperty("accept", false);
        press(qml, "nextButton");
        QTRY_VERIFY(state->hasSaveError());
        QVERIFY(state->saveErrorMessage()->startsWith("The provider is configured, but Ombrix couldn't update your routing."));
        QCOMPARE(f.keychain.retrieve("gemini"), std::optional<QString>("AIzaSy1234567890abcdefghij"));
        QVERIFY(LLMProviderSetupPreferences::isComplete(LLMProviderID::gemini, f.settings.store));
        QTRY_VERIFY(qml.find<QObject>("saveAlert")->property("opened").toBool());
        qml.saveScreenshot("provider_setup/gemini_routing_alert");
        QCOMPARE(qml.rootObject()->property("taken").toStringList(), QStringList{"gemini"});

        // Back walks the steps, then leaves through the host.
        state->dismissSaveError();
        for (int i = 0; i < 3; ++i)
            press(qml, "backButton");
        QTRY_COMPARE(state->currentStepIndex(), 0);
        press(qml, "backButton");
        QTRY_COMPARE(qml.rootObject()->property("backs").toInt(), 1);
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void keychainFailureShowsTheAlertAndWritesNothing()
    {
        Fixture f;
        QmlHarness qml;
        QVERIFY(qml.loadText(wizardQml("gemini")));
        ProviderSetupState* state = stateOf(qml);
        QVERIFY(state);
        state->editApiKey(QStringLiteral("AIzaSy1234567890abcdefghij"));
        state->recordTestResult(true);
        state->navigateToStep(QStringLiteral("complete"));
        state->recordTestResult(true);
        QTRY_COMPARE(qml.find("nextButton")->opacity(), 1.0);
        const QJsonObject before = f.settings.store.snapshot();
        f.secrets.setAvailable(false);
        press(qml, "nextButton");
        QTRY_VERIFY_WITH_TIMEOUT(qml.find<QObject>("saveAlert")->property("opened").toBool(), 20000);
        QCOMPARE(qml.find<QObject>("alertMessage")->property("text").toString(),
                 QStringLiteral("Couldn't save your API key: no keyring service, such as GNOME Keyring or KWallet, is "
                                "running. Please start one and try again."));
        QCOMPARE(f.settings.store.snapshot(), before);
        QVERIFY(qml.rootObject()->property("taken").toStringList().isEmpty());
        qml.saveScreenshot("provider_setup/gemini_keychain_alert");
        f.secrets.setAvailable(true);
        QVERIFY(!f.keychain.retrieve(QStringLiteral("gemini")));
        // The keyring that did not answer is logged as a warning; nothing else is.
        const QStringList warnings = qml.warnings();
        QVERIFY2(std::all_of(warnings.begin(), warnings.end(),
                             [](const QString& warning) { return warning.startsWith(QLatin1String("[Keyring] ")); }),
                 qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void endpointAnswerForEditedFieldsCountsForNothing()
    {
        Fixture f;
        // The endpoint answers only when the test lets it: the field changes meanwhile.
        QSemaphore answer;
        auto release = qScopeGuard([&answer] { answer.release(100); });
        f.server.setHandler([&answer](const LoopbackRequest&) {
            answer.acquire();
            return LoopbackResponse::json(200, chatAnswer(QStringLiteral("White")));
        });
        QmlHarness qml;
        ProviderSetupState* state = openEndpointTestStep(qml, f.server.baseUrl() + QStringLiteral("/v1"), {});
        QVERIFY(state);
        press(qml, "testButton");
        QTRY_COMPARE_WITH_TIMEOUT(f.server.requests().size(), 1, 30000);
        state->setOpenAICompatibleBaseURL(f.server.baseUrl() + QStringLiteral("/untested/v1"));
        answer.release();
        letTheTestAnswer();
        QVERIFY(!state->testSuccessful());
        QVERIFY(!qml.find("passed")->isVisible());
        QVERIFY(!qml.find("nextButton")->isEnabled());

        // Tested as it now stands, the endpoint passes.
        answer.release();
        press(qml, "testButton");
        QTRY_VERIFY_WITH_TIMEOUT(state->testSuccessful(), 30000);
        QCOMPARE(f.server.requests().last().path, QStringLiteral("/untested/v1/chat/completions"));
        QVERIFY(qml.find("passed")->isVisible());
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void endpointErrorPageShowsAsAFewLinesOfPlainText()
    {
        Fixture f;
        const QString key = QStringLiteral("sk-echoed-secret-0123456789");
        QByteArray page = "<html><body><h1>Bad gateway</h1><p>Your key " + key.toUtf8() + " was refused.</p>";
        page += QByteArray(20000, 'x') + " the end of the page</body></html>";
        f.server.setHandler([page](const LoopbackRequest&) {
            LoopbackResponse response;
            response.status = 502;
            response.headers = {{"Content-Type", "text/html"}};
            response.body = page;
            return response;
        });
        QmlHarness qml;
        QVERIFY(openEndpointTestStep(qml, f.server.baseUrl() + QStringLiteral("/v1"), key));
        press(qml, "testButton");
        QQuickItem* failed = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((failed = qml.find("failed")) && failed->isVisible(), 30000);

        const QString shown = failed->property("label").toString();
        QVERIFY2(!shown.contains(key), qPrintable(shown));
        QVERIFY2(shown.startsWith(QStringLiteral("HTTP 502: <html>")), qPrintable(shown));
        QVERIFY(shown.size() <= 301 && shown.endsWith(QStringLiteral("…")));
        // Drawn as the characters it holds, wrapped to the width of the step.
        QQuickItem* label = nullptr;
        for (QQuickItem* child : failed->childItems()) {
            if (child->property("textFormat").isValid())
                label = child;
        }
        QVERIFY(label);
        QCOMPARE(label->property("textFormat").toInt(), 0); // Text.PlainText
        QVERIFY(label->width() <= failed->parentItem()->width());
        QVERIFY2(label->height() < 200, qPrintable(QString::number(label->height())));
        qml.saveScreenshot("provider_setup/endpoint_error_page");

        // The whole page, masked, goes to the clipboard on request.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        press(qml, "copyDetails");
        QTRY_VERIFY(QGuiApplication::clipboard()->text().endsWith(QStringLiteral("the end of the page</body></html>")));
        QVERIFY(!QGuiApplication::clipboard()->text().contains(key));
        QVERIFY(QGuiApplication::clipboard()->text().contains(QStringLiteral("<redacted>")));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void everyProvidersStepsShowWithoutWarnings_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("local") << "local";
        QTest::newRow("compatible") << "openai_compatible";
        QTest::newRow("chatgpt") << "chatgpt";
        QTest::newRow("claude") << "claude";
        QTest::newRow("gemini") << "gemini";
    }
    void everyProvidersStepsShowWithoutWarnings()
    {
        QFETCH(QString, provider);
        Fixture f;
        QmlHarness qml;
        QVERIFY(qml.loadText(wizardQml(provider)));
        ProviderSetupState* state = stateOf(qml);
        QVERIFY(state);
        QTRY_COMPARE(qml.find("nextButton")->opacity(), 1.0);
        for (const SetupStep& step : state->steps()) {
            state->navigateToStep(step.id);
            QTest::qWait(50);
            qml.saveScreenshot(QStringLiteral("provider_setup/%1_%2").arg(provider, step.id));
        }
        QCOMPARE(state->currentStepId(), QStringLiteral("complete"));
        if (provider == QLatin1String("local")) {
            state->selectEngine(LocalEngine::custom);
            state->navigateToStep("test");
            QTRY_VERIFY(qml.find("baseURLField"));
            qml.saveScreenshot("provider_setup/local_test_custom");
        }
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(ProviderSetupViewsTest)
#include "tst_provider_setup_views.moc"
