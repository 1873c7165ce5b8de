#include "helpers/TestPaths.h"

#include "Views/Components/ThemeSingleton.h"
#include "Views/Settings/AgentAccessViewModel.h"
#include "helpers/GlobalPoolDrain.h"
#include "helpers/QmlHarness.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

struct Fixture {
    TestEnvironment env;
    QString codexState = QDir(env.root()).filePath(QStringLiteral("codex-ombrix.json"));
    std::optional<QString> codex;
    bool stored = false;
    std::optional<QString> bridgeError;
    QStringList bridgeCalls;
    QList<QPair<QString, QVariantMap>> events;
    QString clipboard;
    QList<QUrl> opened;
    std::unique_ptr<AgentAccessViewModel> vm;

    Fixture()
    {
        qputenv("FAKE_CODEX_STATE", QFile::encodeName(codexState));
        AgentAccessViewModel::Dependencies deps;
        deps.registration = [this] {
            AgentClientRegistration::Environment e;
            e.homeFolder = env.root();
            e.configFolder = env.configHome();
            e.cliPath = QStringLiteral("/opt/ombrix/ombrix-agent");
            e.terminalLink = QDir(env.root()).filePath(QStringLiteral(".local/bin/ombrix-agent"));
            e.applicationFolders = {QDir(env.dataHome()).filePath(QStringLiteral("applications"))};
            e.openUrl = [this](const QUrl& url) { opened.append(url); };
            const auto codexPath = codex;
            e.codex = [codexPath] {
                return CodexMCPRegistration(QStringLiteral("/opt/ombrix/ombrix-agent"), [codexPath] { return codexPath; });
            };
            return AgentClientRegistration(e);
        };
        deps.editsEnabled = [this] { return stored; };
        deps.storeEditsEnabled = [this](bool on) { stored = on; };
        deps.startBridge = [this] {
            bridgeCalls.append(QStringLiteral("start"));
            return bridgeError;
        };
        deps.stopBridge = [this] { bridgeCalls.append(QStringLiteral("stop")); };
        deps.capture = [this](const QString& event, const QVariantMap& properties) { events.append({event, properties}); };
        deps.copyText = [this](const QString& text) { clipboard = text; };
        deps.copiedResetMs = 150;
        vm = std::make_unique<AgentAccessViewModel>(deps);
    }
    // The Codex status and changes run the fake codex on the global pool with
    // this fixture's state file; the model does not wait for them, and a late
    // one would work on the next test's file.
    ~Fixture()
    {
        vm.reset();
        drainGlobalPool();
    }

    QVariantMap row(const QString& id) const
    {
        for (const QVariant& r : vm->clients())
            if (r.toMap().value(QStringLiteral("id")) == id)
                return r.toMap();
        return {};
    }
};

} // namespace

class TestAgentAccessViews : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ThemeSingleton::instance().setDark(false); }

    void rowsFollowEachClientsState()
    {
        Fixture f;
        QVERIFY(f.vm->clients().isEmpty());
        TestEnvironment::writeFile(QDir(f.env.root()).filePath(QStringLiteral(".claude.json")), "{}");
        TestEnvironment::writeFile(QDir(f.env.dataHome()).filePath(QStringLiteral("applications/cursor.desktop")), "");
        f.vm->refresh();
        QStringList ids;
        for (const QVariant& r : f.vm->clients())
            ids.append(r.toMap().value(QStringLiteral("id")).toString());
        QCOMPARE(ids, (QStringList{"codex", "claudeCode", "claudeDesktop", "cursor", "vsCode"}));
        QCOMPARE(f.row("codex").value("state").toString(), QStringLiteral("checking"));
        QTRY_COMPARE(f.row("codex").value("state").toString(), QStringLiteral("notInstalled"));
        QCOMPARE(f.row("codex").value("statusText").toString(), QStringLiteral("Not found"));
        QTRY_COMPARE(f.row("claudeDesktop").value("state").toString(), QStringLiteral("notInstalled"));
        QCOMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("available"));

        // The file is written off the GUI thread: the row is busy meanwhile.
        f.vm->connectClient(QStringLiteral("claudeCode"));
        QCOMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connecting"));
        QVERIFY(f.row("claudeCode").value("busy").toBool());
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connected"));
        QCOMPARE(f.row("claudeCode").value("subtitle").toString(), QStringLiteral("Restart it to pick up the connection."));
        QCOMPARE(f.events.last().first, QStringLiteral("agent_client_connected"));

        f.vm->connectClient(QStringLiteral("cursor"));
        QTRY_COMPARE(f.row("cursor").value("statusText").toString(), QStringLiteral("Finish in Cursor"));
        QCOMPARE(f.opened.size(), 1);
        QCOMPARE(f.opened.first().scheme(), QStringLiteral("cursor"));
        QCOMPARE(f.row("cursor").value("subtitle").toString(), QStringLiteral("Approve the install dialog it just showed."));
        QVERIFY(!f.row("cursor").value("canConnect").toBool());
        f.vm->refresh();
        QCOMPARE(f.row("cursor").value("state").toString(), QStringLiteral("openedInstaller"));
        QCOMPARE(f.events.last().first, QStringLiteral("agent_client_deeplink"));
    }

    // Changes of a client's file are made in the order they were asked for,
    // and the row shows the last one's state until it is done.
    void changesOfAClientLandInTheOrderAsked()
    {
        Fixture f;
        const QString claude = QDir(f.env.root()).filePath(QStringLiteral(".claude.json"));
        TestEnvironment::writeFile(claude, "{}");
        f.vm->refresh();
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("available"));
        f.vm->connectClient(QStringLiteral("claudeCode"));
        f.vm->disconnectClient(QStringLiteral("claudeCode"));
        QCOMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("disconnecting"));
        f.vm->refresh(); // a read between them leaves the busy row as it is
        QCOMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("disconnecting"));
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("available"));
        QVERIFY(!AgentClientRegistration::ombrixEntry(claude));

        f.vm->disconnectClient(QStringLiteral("claudeCode"));
        f.vm->connectClient(QStringLiteral("claudeCode"));
        QCOMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connecting"));
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connected"));
        QVERIFY(AgentClientRegistration::ombrixEntry(claude));
    }

    // A connect that failed says so on the row that failed, which offers
    // Retry; the terminal section has nothing to say about it.
    void aFailedConnectShowsOnItsOwnRow()
    {
        Fixture f;
        const QString claude = QDir(f.env.root()).filePath(QStringLiteral(".claude.json"));
        TestEnvironment::writeFile(claude, "{oops");
        f.vm->refresh();
        f.vm->connectClient(QStringLiteral("claudeCode"));
        const QString message = QStringLiteral(".claude.json exists but isn't valid JSON — not touching it.");
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("failed"));
        QCOMPARE(f.row("claudeCode").value("subtitle").toString(), message);
        QCOMPARE(f.row("claudeCode").value("connectTitle").toString(), QStringLiteral("Retry"));
        QVERIFY(f.row("claudeCode").value("canConnect").toBool());
        QVERIFY(f.vm->terminalError().isEmpty());
        f.vm->refresh(); // the message stays until the next try
        f.vm->waitForFileWork();
        QCoreApplication::processEvents();
        QCOMPARE(f.row("claudeCode").value("subtitle").toString(), message);

        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsAgentAccessTabView.qml")),
                                    {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(f.vm.get())}}, QSize(600, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        QQuickItem* row = qml.findItem(QStringLiteral("clientRow_claudeCode"));
        QVERIFY(row);
        QQuickItem* subtitle = row->findChild<QQuickItem*>(QStringLiteral("rowSubtitle"));
        QVERIFY(subtitle && subtitle->isVisible());
        QCOMPARE(subtitle->property("text").toString(), message);
        // On screen, inside the row, with the whole message.
        const QRectF shown = subtitle->mapRectToItem(root, QRectF(0, 0, subtitle->width(), subtitle->height()));
        QVERIFY(QRectF(0, 0, 600, 900).contains(shown));
        QVERIFY(subtitle->property("lineCount").toInt() >= 1 && !subtitle->property("truncated").toBool());
        QCOMPARE(qml.findItem(QStringLiteral("connect_claudeCode"))->property("title").toString(), QStringLiteral("Retry"));
        QVERIFY(!qml.findItem(QStringLiteral("terminalError"))->isVisible());
        QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/agent_access_failed_connect")).isEmpty());

        // Once the file is mended, Retry connects and the message goes.
        TestEnvironment::writeFile(claude, "{}");
        qml.click(qml.findItem(QStringLiteral("connect_claudeCode")));
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connected"));
        // (The rows are made anew from the new list.)
        subtitle = qml.findItem(QStringLiteral("clientRow_claudeCode"))->findChild<QQuickItem*>(QStringLiteral("rowSubtitle"));
        QCOMPARE(subtitle->property("text").toString(), QStringLiteral("Restart it to pick up the connection."));
        QVERIFY_NO_QML_WARNINGS(qml);
    }

    void codexConnectsInTheBackground()
    {
        Fixture f;
        f.codex = TestPaths::source("/fixtures/agents/fake-codex-mcp");
        f.vm->refresh();
        QTRY_COMPARE(f.row("codex").value("state").toString(), QStringLiteral("available"));
        f.vm->connectClient(QStringLiteral("codex"));
        QCOMPARE(f.row("codex").value("state").toString(), QStringLiteral("connecting"));
        f.vm->refresh(); // no status query while connecting
        QCOMPARE(f.row("codex").value("state").toString(), QStringLiteral("connecting"));
        QTRY_COMPARE(f.row("codex").value("state").toString(), QStringLiteral("connected"));
        QCOMPARE(f.row("codex").value("subtitle").toString(), QStringLiteral("Restart Codex to pick up the connection."));
        QCOMPARE(f.events.last().second.value("client").toString(), QStringLiteral("codex"));
    }

    void theEditsSwitchStartsTheBridgeOrSaysWhyNot()
    {
        Fixture f;
        QCOMPARE(f.vm->editsLabel(), QStringLiteral("Edits are off"));
        f.vm->setEditsEnabled(false); // already stored: nothing happens
        QVERIFY(f.bridgeCalls.isEmpty());
        QVERIFY(f.events.isEmpty());

        f.bridgeError = QStringLiteral("another program is answering at /run/ombrix/agent.sock");
        f.vm->setEditsEnabled(true);
        QVERIFY(!f.vm->editsEnabled());
        QVERIFY(!f.stored);
        QVERIFY(f.vm->editsError().contains(QStringLiteral("another program")));

        f.bridgeError.reset();
        f.vm->setEditsEnabled(true);
        QVERIFY(f.vm->editsEnabled() && f.stored && f.vm->editsError().isEmpty());
        QCOMPARE(f.vm->editsLabel(), QStringLiteral("Edits are on"));
        f.vm->setEditsEnabled(false);
        QCOMPARE(f.bridgeCalls, (QStringList{"start", "start", "stop"}));
        QCOMPARE(f.events.size(), 2);
        QCOMPARE(f.events.last().second.value("enabled").toBool(), false);
    }

    void copiesAndTheTerminalLink()
    {
        Fixture f;
        f.vm->copySnippet();
        QVERIFY(f.vm->copiedSnippet());
        QVERIFY(f.clipboard.startsWith(QStringLiteral("\"ombrix\": {")));
        QTRY_VERIFY(!f.vm->copiedSnippet());
        f.vm->copyTerminalCommand();
        QVERIFY(f.clipboard.contains(QStringLiteral("ln -sf '/opt/ombrix/ombrix-agent'")));
        QCOMPARE(f.events.last().first, QStringLiteral("terminal_command_copied"));

        f.vm->refresh();
        QCOMPARE(f.vm->terminalButtonTitle(), QStringLiteral("Install"));
        f.vm->toggleTerminalCommand();
        QTRY_VERIFY(f.vm->terminalInstalled());
        QCOMPARE(f.vm->terminalSubtitle(), QStringLiteral("Try: ombrix-agent timeline"));
        f.vm->toggleTerminalCommand();
        QTRY_VERIFY(!f.vm->terminalInstalled());
    }

    void tabInLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void tabInLightAndDark()
    {
        QFETCH(bool, dark);
        ThemeSingleton::instance().setDark(dark);
        Fixture f;
        f.codex = TestPaths::source("/fixtures/agents/fake-codex-mcp");
        TestEnvironment::writeFile(f.codexState, "{broken");
        TestEnvironment::writeFile(QDir(f.env.root()).filePath(QStringLiteral(".claude.json")), "{}");
        TestEnvironment::writeFile(QDir(f.env.dataHome()).filePath(QStringLiteral("applications/cursor.desktop")), "");
        f.vm->connectClient(QStringLiteral("claudeCode"));
        f.vm->connectClient(QStringLiteral("cursor"));
        f.stored = true;
        f.vm->setEditsEnabled(true);
        f.vm->toggleTerminalCommand();

        QmlHarness qml;
        QQuickItem* root = qml.load(QmlHarness::viewUrl(QStringLiteral("Settings/SettingsAgentAccessTabView.qml")),
                                    {{QStringLiteral("viewModel"), QVariant::fromValue<QObject*>(f.vm.get())},
                                     {QStringLiteral("dark"), dark}},
                                    QSize(600, 900));
        QVERIFY2(root, qPrintable(qml.warnings().join(u'\n')));
        // The panel behind the tab in the application.
        qml.window()->setColor(dark ? QColor(0x1f, 0x1f, 0x22) : QColor(0xfb, 0xf8, 0xf4));
        QTRY_COMPARE(f.row("codex").value("state").toString(), QStringLiteral("failed"));
        QTRY_COMPARE(f.row("claudeCode").value("state").toString(), QStringLiteral("connected"));
        QTRY_COMPARE(f.row("cursor").value("state").toString(), QStringLiteral("openedInstaller"));
        QTRY_VERIFY(f.vm->terminalInstalled());
        QVERIFY(qml.findItem(QStringLiteral("clientRow_vsCode")));
        QVERIFY(qml.findItem(QStringLiteral("disconnect_claudeCode"))->isVisible());
        QVERIFY(qml.findItem(QStringLiteral("connect_codex"))->isVisible()); // "Retry"
        QVERIFY(!qml.findItem(QStringLiteral("connect_cursor"))->isVisible());
        QTest::qWait(200);
        QVERIFY(!qml.saveScreenshot(QStringLiteral("settings/agent_access_") + (dark ? "dark" : "light")).isEmpty());

        qml.click(qml.findItem(QStringLiteral("copyTerminalCommand")));
        QVERIFY(f.vm->copiedTerminalCommand());
        QVERIFY_NO_QML_WARNINGS(qml);
    }
};

QTEST_MAIN(TestAgentAccessViews)
#include "tst_agent_access_views.moc"
