// The session token and the API keys in a real Secret Service: a private
// session bus with gnome-keyring (from the application sandbox) that this
// test process joins. Sign-in stores the token there, a rejected refresh and
// sign-out remove it; the API-key store writes, replaces, reads and deletes
// one item per key name and says why it found nothing.

#include "Core/Account/AccountTestSupport.h"
#include "Core/Security/KeychainManager.h"
#include "Platform/ApplicationQuit.h"
#include "Platform/Logging.h"
#include "helpers/AppSandbox.h"

#include <QTest>

using namespace std::chrono_literals;

class AccountKeychainTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppSandbox> m_sandbox;
    std::unique_ptr<QtKeychainSecretStore> m_store;

private slots:
    void initTestCase()
    {
        m_sandbox = std::make_unique<AppSandbox>(AppSandbox::Options{.sessionBus = true, .secretService = true});
        if (!m_sandbox->isReady())
            QSKIP(qPrintable(QStringLiteral("No Secret Service: ") + m_sandbox->why()));
        // This process talks to the sandbox's bus from now on.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                m_sandbox->environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toUtf8());
        m_store = std::make_unique<QtKeychainSecretStore>(30s);
    }

    void cleanupTestCase()
    {
        m_store.reset();
        // The store's thread ends as the application's quit ends it, while
        // the bus is still there: GIO, under the keyring library, ends the
        // process with SIGTERM when that thread sees its session bus go.
        ApplicationQuit::cancelWork();
        ApplicationQuit::begin();
        QVERIFY(ApplicationQuit::waitForWork(QDeadlineTimer(10000)));
        m_sandbox.reset();
    }

    void signInKeepsTheTokenInTheSecretService()
    {
        AccountHarness h(m_store.get());
        h.signIn();
        const QString issued = h.service.issuedToken();
        QtKeychainSecretStore fresh(30s);
        QCOMPARE(fresh.read(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token")),
                 std::optional<QString>(issued));

        // A new manager (the next launch) finds the session and the profile.
        AccountHarness next(m_store.get());
        next.service.acceptToken(issued);
        next.manager->loadStoredSessionIfNeeded();
        QTRY_VERIFY_WITH_TIMEOUT(next.manager->isSignedIn(), 30000);

        // The service no longer knows the session: signed out, token gone.
        next.service.revokeTokens();
        next.refresh();
        QCOMPARE(next.manager->statusText(), QStringLiteral("Session expired. Sign in again."));
        QVERIFY(!next.manager->isSignedIn());
        QCOMPARE(fresh.lookup(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token")).status,
                 SecretStore::Status::itemNotFound);

        // Signing in again and out removes it as well.
        h.signIn();
        QVERIFY(fresh.read(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token")));
        h.signOut();
        QCOMPARE(h.manager->statusText(), QStringLiteral("Signed out."));
        QCOMPARE(fresh.read(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token")), std::nullopt);
    }

    void apiKeysAreOneItemPerKeyName()
    {
        KeychainManager keychain(*m_store);
        LogCapture console;
        QCOMPARE(keychain.retrieve(QStringLiteral("gemini")), std::nullopt);
        QVERIFY(console.contains(QStringLiteral("   Service: com.kelvane.ombrix.apikeys.gemini")));
        QVERIFY(console.contains(QStringLiteral("   Account: gemini")));
        QVERIFY(console.contains(QStringLiteral("[Keyring] No key 'gemini': no key stored in the keyring")));

        QVERIFY(keychain.store(QStringLiteral("AIza-first-value"), QStringLiteral("gemini")));
        QVERIFY(keychain.store(QStringLiteral("AIza-second-value"), QStringLiteral("gemini")));
        QVERIFY(keychain.store(QStringLiteral("sk-compatible"), QStringLiteral("openai_compatible")));
        console.clear();
        QCOMPARE(keychain.retrieve(QStringLiteral("gemini")), std::optional<QString>(QStringLiteral("AIza-second-value")));
        QVERIFY(console.contains(QStringLiteral("[Keyring] Read the key 'gemini': 17 characters")));
        for (const QString& line : console.lines())
            QVERIFY2(!line.contains(QLatin1String("AIza-second-value")), qPrintable(line));
        QCOMPARE(m_store->read(QStringLiteral("com.kelvane.ombrix.apikeys.openai_compatible"), QStringLiteral("openai_compatible")),
                 std::optional<QString>(QStringLiteral("sk-compatible")));

        QVERIFY(keychain.store(QString(), QStringLiteral("openai_compatible"))); // empty is stored like any other
        QCOMPARE(keychain.retrieve(QStringLiteral("openai_compatible")), std::optional<QString>(QString()));
        QVERIFY(keychain.remove(QStringLiteral("gemini")));
        QVERIFY(keychain.remove(QStringLiteral("gemini"))); // nothing there: still true
        QCOMPARE(keychain.retrieve(QStringLiteral("gemini")), std::nullopt);
        QVERIFY(keychain.remove(QStringLiteral("openai_compatible")));
    }

    // The lines of a real read, found and missing, speak of this system's
    // keyring, never of another platform's keychain calls and codes.
    void keyringReadsLogThisSystemsWords()
    {
        KeychainManager keychain(*m_store);
        LogCapture console;
        QVERIFY(keychain.store(QStringLiteral("AIza-value"), QStringLiteral("gemini")));
        QVERIFY(keychain.retrieve(QStringLiteral("gemini")));
        QVERIFY(keychain.remove(QStringLiteral("gemini")));
        QCOMPARE(keychain.retrieve(QStringLiteral("gemini")), std::nullopt);
        const QString lines = console.lines().join(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QLatin1String("Secret Service")), qPrintable(lines));
        for (const char* foreign : {"SecItem", "errSec", "Keychain", "keychain", "OSStatus", "-25300", "status:"})
            QVERIFY2(!lines.contains(QLatin1String(foreign)), qPrintable(QString::fromLatin1(foreign) + QLatin1String(" in:\n") + lines));
    }
};

QTEST_GUILESS_MAIN(AccountKeychainTest)
#include "tst_account_keychain.moc"
