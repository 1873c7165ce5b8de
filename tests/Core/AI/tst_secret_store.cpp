#include "Core/Security/KeychainManager.h"
#include "Platform/Logging.h"
#include "Platform/SecretStore.h"
#include "helpers/TestEnvironment.h"
#include "helpers/TestSessionBus.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A store whose every lookup ends the same way.
class FixedLookupStore final : public SecretStore {
public:
    explicit FixedLookupStore(Lookup lookup) : m_lookup(std::move(lookup)) {}
    Lookup lookup(const QString&, const QString&) override { return m_lookup; }
    std::optional<QString> read(const QString&, const QString&) override { return m_lookup.secret; }
    bool write(const QString&, const QString&, const QString&) override { return false; }
    bool remove(const QString&, const QString&) override { return false; }

private:
    Lookup m_lookup;
};

} // namespace

class SecretStoreTests : public QObject {
    Q_OBJECT

private slots:
    void inMemoryStoreKeepsItemsApart()
    {
        InMemorySecretStore store;
        QVERIFY(store.write(QStringLiteral("svc"), QStringLiteral("a"), QStringLiteral("one")));
        QVERIFY(store.write(QStringLiteral("svc"), QStringLiteral("b"), QStringLiteral("two")));
        QCOMPARE(store.read(QStringLiteral("svc"), QStringLiteral("a")), std::optional<QString>(QStringLiteral("one")));
        QVERIFY(store.remove(QStringLiteral("svc"), QStringLiteral("a")));
        QVERIFY(store.remove(QStringLiteral("svc"), QStringLiteral("a")));
        QCOMPARE(store.read(QStringLiteral("svc"), QStringLiteral("a")), std::nullopt);
        QCOMPARE(store.read(QStringLiteral("svc"), QStringLiteral("b")), std::optional<QString>(QStringLiteral("two")));
    }

    void apiKeysUseOneItemPerKeyName()
    {
        InMemorySecretStore store;
        store.write(QStringLiteral("com.kelvane.ombrix.apikeys.gemini"), QStringLiteral("gemini"), QStringLiteral("k1"));
        store.write(QStringLiteral("com.kelvane.ombrix.auth"), QStringLiteral("session_token"), QStringLiteral("t1"));
        KeychainManager keychain(store);
        QCOMPARE(keychain.retrieve(QStringLiteral("gemini")), std::optional<QString>(QStringLiteral("k1")));
        QCOMPARE(keychain.retrieve(QStringLiteral("openai_compatible")), std::nullopt);
        QCOMPARE(storedSessionToken(store), std::optional<QString>(QStringLiteral("t1")));
    }

    void aKeyThatCannotBeReadSaysWhyInTheKeyringsWords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        using S = SecretStore::Status;
        QTest::newRow("missing") << int(S::itemNotFound) << 0 << "[Keyring] No key 'gemini': no key stored in the keyring";
        QTest::newRow("locked") << int(S::interactionNotAllowed) << 3
                                << "[Keyring] No key 'gemini': the keyring is locked and was not unlocked";
        QTest::newRow("refused") << int(S::authenticationFailed) << 4 << "[Keyring] No key 'gemini': the keyring refused access";
        QTest::newRow("no service") << int(S::notAvailable) << 5
                                    << "[Keyring] No key 'gemini': no Secret Service answered on the session bus";
        QTest::newRow("bad request") << int(S::invalidParameters) << 0
                                     << "[Keyring] No key 'gemini': the Secret Service refused the request";
        QTest::newRow("other") << int(S::otherError) << 6
                               << "[Keyring] No key 'gemini': the Secret Service failed (QtKeychain error 6)";
    }

    void aKeyThatCannotBeReadSaysWhyInTheKeyringsWords()
    {
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, line);
        FixedLookupStore store({SecretStore::Status(status), std::nullopt, code});
        LogCapture console;
        QCOMPARE(KeychainManager(store).retrieve(QStringLiteral("gemini")), std::nullopt);
        QVERIFY2(console.contains(line), qPrintable(console.lines().join(QLatin1Char('\n'))));
        QCOMPARE(console.linesStartingWith(QStringLiteral("[Keyring] No key")).size(), 1);
    }

    // Without a reachable Secret Service nothing is stored anywhere, least of
    // all in a plain file.
    void withoutASecretServiceNothingIsStored()
    {
        TestEnvironment env;
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ombrix-test-bus");
        QtKeychainSecretStore store(10s);
        QVERIFY(!store.write(QStringLiteral("com.kelvane.ombrix.test"), QStringLiteral("k"), QStringLiteral("plain-secret")));
        QCOMPARE(store.read(QStringLiteral("com.kelvane.ombrix.test"), QStringLiteral("k")), std::nullopt);
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
        QDirIterator files(env.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("plain-secret"), qPrintable(file.fileName()));
        }
    }

    // A round trip through a private gnome-keyring on a private session bus:
    // the test runs itself again inside dbus-run-session.
    void secretServiceRoundTrip()
    {
        if (qEnvironmentVariableIsSet("OMBRIX_KEYRING_CHILD")) {
            QtKeychainSecretStore store(20s);
            const QString service = QStringLiteral("com.kelvane.ombrix.apikeys.gemini");
            QVERIFY(store.write(service, QStringLiteral("gemini"), QStringLiteral("AIza-test-value")));
            QCOMPARE(KeychainManager(store).retrieve(QStringLiteral("gemini")),
                     std::optional<QString>(QStringLiteral("AIza-test-value")));
            QVERIFY(store.remove(service, QStringLiteral("gemini")));
            QVERIFY(store.remove(service, QStringLiteral("gemini")));
            QCOMPARE(store.read(service, QStringLiteral("gemini")), std::nullopt);
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            QSKIP("dbus-run-session or gnome-keyring-daemon is not installed");
        TestEnvironment env;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMBRIX_KEYRING_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), env.root());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--config-file=") + TestSessionBus::configurationFile(), QStringLiteral("--"),
                     QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("printf '%s' test-pass | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                                    "exec \"$0\" secretServiceRoundTrip"),
                     QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitCode() == 0, output.constData());
        QVERIFY2(output.contains("PASS   : SecretStoreTests::secretServiceRoundTrip()"), output.constData());
    }
};

QTEST_GUILESS_MAIN(SecretStoreTests)
#include "tst_secret_store.moc"
