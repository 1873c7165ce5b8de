#include "Core/Security/KeychainManager.h"
#include "Platform/Logging.h"
#include "Platform/SecretStore.h"
#include "helpers/TestEnvironment.h"
#include "helpers/TestPaths.h"
#include "helpers/TestSecretService.h"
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

    // A round trip through a private gnome-keyring on a private session bus.
    void secretServiceRoundTrip()
    {
        if (isChild()) {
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
        if (const QByteArray why = missing(true); !why.isEmpty())
            QSKIP(why.constData());
        KeyringWorld world;
        QVERIFY2(world.start(true), qPrintable(world.error));
        world.runChild(QTest::currentTestFunction());
    }

    // The quit's steps end the store's thread: a program that left main()
    // with it running (the tests' own probe did) crashed now and then under
    // the exit handlers, after its write had been made. The probe leaves
    // through the quit as the application does, and says by status 3 that
    // the thread still ran after it.
    void theQuitEndsTheStoresThread()
    {
        if (const QByteArray why = missing(true); !why.isEmpty())
            QSKIP(why.constData());
        KeyringWorld world;
        QVERIFY2(world.start(true), qPrintable(world.error));
        const auto probe = [&](const QString& mode, const QByteArray& input) {
            QProcess program;
            program.setProcessEnvironment(world.environment());
            program.start(TestPaths::programs("/secret_store_probe"),
                          {mode, QStringLiteral("com.kelvane.ombrix.apikeys.gemini"), QStringLiteral("gemini")});
            program.write(input);
            program.closeWriteChannel();
            const bool ended = program.waitForFinished(60000);
            const int status = ended && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
            return std::pair(status, program.readAllStandardOutput() + program.readAllStandardError());
        };
        const auto describe = [](const std::pair<int, QByteArray>& ran) {
            return QStringLiteral("status %1: %2").arg(ran.first).arg(QString::fromUtf8(ran.second));
        };
        const auto written = probe(QStringLiteral("write"), "AIza-probe-value");
        QVERIFY2(written.first == 0, qPrintable(describe(written)));
        const auto read = probe(QStringLiteral("read"), {});
        QVERIFY2(read.first == 0, qPrintable(describe(read)));
        QVERIFY(read.second.startsWith("AIza-probe-value"));
    }

    // A keyring that owns its name and answers nothing is there, silent: a
    // read ends as no answer, never as no Secret Service, so that nothing
    // counts on the keyring holding no key.
    void aKeyringThatDoesNotAnswerIsThere()
    {
        if (isChild()) {
            QtKeychainSecretStore store(2s);
            QCOMPARE(store.lookup(QStringLiteral("com.kelvane.ombrix.apikeys.gemini"), QStringLiteral("gemini")).status,
                     SecretStore::Status::noAnswer);
            return;
        }
        if (const QByteArray why = missing(true); !why.isEmpty())
            QSKIP(why.constData());
        KeyringWorld world;
        QVERIFY2(world.start(true), qPrintable(world.error));
        QVERIFY(world.keyring->pause());
        world.runChild(QTest::currentTestFunction());
    }

    // A keyring the bus starts when it is asked for is there too, also when
    // it fails to come up this time: its read fails, it is not "no Secret
    // Service".
    void aKeyringTheBusStartsOnDemandIsThere()
    {
        if (isChild()) {
            QtKeychainSecretStore store(20s);
            const SecretStore::Lookup lookup =
                store.lookup(QStringLiteral("com.kelvane.ombrix.apikeys.gemini"), QStringLiteral("gemini"));
            QVERIFY2(lookup.status != SecretStore::Status::notAvailable && lookup.status != SecretStore::Status::found
                         && lookup.status != SecretStore::Status::itemNotFound,
                     qPrintable(SecretStore::describe(lookup)));
            return;
        }
        if (const QByteArray why = missing(false); !why.isEmpty())
            QSKIP(why.constData());
        KeyringWorld world;
        QVERIFY(world.bus.offerService(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/bin/false")));
        QVERIFY2(world.start(false), qPrintable(world.error));
        world.runChild(QTest::currentTestFunction());
    }

private:
    // Whether this run is the child of a test below, on the bus its parent made.
    static bool isChild() { return qEnvironmentVariableIsSet("OMBRIX_KEYRING_CHILD"); }
    // What the tests below need that the machine lacks; empty when nothing.
    static QByteArray missing(bool keyring)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return "dbus-daemon is not installed";
        if (keyring && !TestSecretService::isInstalled())
            return "gnome-keyring-daemon is not installed";
        return {};
    }

    // A private session bus and, when asked for, gnome-keyring on it, for a
    // child run of this test program: the Secret Service library and the
    // session bus connection are the process's own, once made, so each bus
    // gets a process of its own.
    struct KeyringWorld {
        TestEnvironment home;
        TestSessionBus bus{home.root() + QStringLiteral("/bus")};
        std::unique_ptr<TestSecretService> keyring;
        QString error;

        QProcessEnvironment environment() const
        {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.root());
            if (!bus.address().isEmpty())
                environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
            return environment;
        }
        // The bus, and gnome-keyring on it when asked for.
        bool start(bool withKeyring)
        {
            if (!bus.start(environment(), &error))
                return false;
            if (!withKeyring)
                return true;
            keyring = std::make_unique<TestSecretService>();
            return keyring->start(environment(), &error);
        }
        // Runs the test function again in a child on this bus; it must pass.
        void runChild(const char* function)
        {
            QProcess child;
            QProcessEnvironment variables = environment();
            variables.insert(QStringLiteral("OMBRIX_KEYRING_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(variables);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
            QVERIFY(child.waitForFinished(60000));
            QByteArray output = child.readAll();
            if (keyring)
                output += '\n' + keyring->report().toUtf8();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : SecretStoreTests::" + QByteArray(function) + "()"), output.constData());
        }
    };
};

QTEST_GUILESS_MAIN(SecretStoreTests)
#include "tst_secret_store.moc"
