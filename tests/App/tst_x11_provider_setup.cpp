// The Gemini set-up through the window of the built program, driven over
// AT-SPI: Settings, Providers, the wizard's steps, the key typed, the
// connection test passed against a loopback Gemini, the set-up completed.
// Afterwards the key is in the Secret Service and nowhere else: not in the
// settings file, the database, the logs or the program's output.

#include "helpers/AppSandbox.h"
#include "helpers/GeminiStandIn.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaE2EsetupKey0123456789abc");

} // namespace

class ProviderSetupAppTest : public QObject {
    Q_OBJECT

private slots:
    void geminiSetupThroughTheWindowKeepsTheKeyInTheSecretServiceOnly()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        GeminiStandIn gemini;
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Settings → Providers → set up Gemini.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Providers")));
        // The Providers tab offers "Setup Gemini" while Gemini is not set up;
        // its routing list lies below the first screen of the tab.
        const QString setup = QStringLiteral("Setup Gemini");
        const QRect tab = sandbox.accessibleExtents(QStringLiteral("Connection health"), QStringLiteral("heading"));
        QVERIFY2(!tab.isEmpty(), qPrintable(sandbox.accessibleTree()));
        bool shown = false;
        for (int i = 0; i < 40 && !shown; ++i) {
            shown = sandbox.waitForAccessible(setup, QStringLiteral("push button"), 1500);
            if (!shown)
                QVERIFY(AppSandbox::scrollAt(tab.center(), 1));
        }
        QVERIFY2(shown, qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(setup, QStringLiteral("push button")));

        // Get the key → enter it → test it → complete.
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Get API key"), QStringLiteral("page tab")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        // The masked field serves no name over AT-SPI: click into it (left of
        // its show button) and type the key.
        const QRect eye = sandbox.accessibleExtents(QStringLiteral("Show API key"), QStringLiteral("push button"));
        QVERIFY2(!eye.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(QPoint(eye.left() - 80, eye.center().y())));
        QVERIFY(AppSandbox::typeText(kGeminiKey));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        // The Providers tab behind the sheet has its own "Test connection".
        QVERIFY(sandbox.pressTopmostAccessible(QStringLiteral("Test connection"), QStringLiteral("push button")));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connection successful."), {}, 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(gemini.generateContentCount() >= 1);
        for (const LoopbackRequest& request : gemini.requests())
            QCOMPARE(request.header("x-goog-api-key"), kGeminiKey.toUtf8());
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Next"), QStringLiteral("push button")));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Complete setup"), QStringLiteral("push button")));

        // The key is in the Secret Service, and the set-up flag in the settings.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.readApiKey(QStringLiteral("gemini")), std::optional<QString>(kGeminiKey), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.settings().value(QStringLiteral("geminiSetupComplete")).toBool(), 20000);
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
        const QByteArray key = kGeminiKey.toUtf8();
        QVERIFY2(!sandbox.output().contains(key), "the key was printed");
        const QStringList files = sandbox.filesContaining(key);
        QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
    }
};

QTEST_MAIN(ProviderSetupAppTest)
#include "tst_x11_provider_setup.moc"
