#include "Core/AgentAccess/AgentClientRegistration.h"
#include "helpers/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <sys/stat.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct FileStamp {
    ino_t inode = 0;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp(const QString& path)
{
    struct stat st{};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_ino, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

const QByteArray kClaudeConfig = R"({
  "numStartups": 12,
  "theme": "dark",
  "projects": {"/src/app": {"allowedTools": ["Bash"]}},
  "mcpServers": {"github": {"type": "stdio", "command": "gh-mcp", "args": [], "env": {"TOKEN": "x"}}}
})";

} // namespace

class TestAgentClientRegistration : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestEnvironment> m_env;
    QList<QUrl> m_opened;
    QString m_codexState;

    QString home() const { return m_env->root(); }
    QString claudeFile() const { return QDir(home()).filePath(QStringLiteral(".claude.json")); }
    QString cliPath() const { return QStringLiteral("/opt/Ombrix 2/ombrix-agent"); }

    AgentClientRegistration registration(std::optional<QString> codex = QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/fixtures/agents/fake-codex-mcp"),
                                         double codexTimeout = 10)
    {
        AgentClientRegistration::Environment env;
        env.homeFolder = home();
        env.configFolder = m_env->configHome();
        env.cliPath = cliPath();
        env.terminalLink = QDir(home()).filePath(QStringLiteral(".local/bin/ombrix-agent"));
        env.applicationFolders = {QDir(m_env->dataHome()).filePath(QStringLiteral("applications"))};
        env.searchPath = {QDir(home()).filePath(QStringLiteral("bin"))};
        env.openUrl = [this](const QUrl& url) { m_opened.append(url); };
        const QString path = cliPath();
        env.codex = [path, codex, codexTimeout] {
            return CodexMCPRegistration(
                path, [codex] { return codex; },
                [codexTimeout](const QString& exe, const QStringList& args) {
                    return CodexMCPRegistration::runCommand(exe, args, codexTimeout);
                });
        };
        return AgentClientRegistration(env);
    }

    void writeClaude(const QByteArray& bytes, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        TestEnvironment::writeFile(claudeFile(), bytes);
        QFile::setPermissions(claudeFile(), permissions);
    }

    void writeCodexServer(const QString& command, const QStringList& args, bool enabled = true, const QString& type = "stdio")
    {
        TestEnvironment::writeFile(m_codexState, QJsonDocument(QJsonObject{
            {"enabled", enabled},
            {"transport", QJsonObject{{"type", type}, {"command", command}, {"args", QJsonArray::fromStringList(args)}}}})
                                                     .toJson(QJsonDocument::Compact));
    }

    QStringList codexCalls() const
    {
        return QString::fromUtf8(readFile(m_codexState + ".calls")).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_opened.clear();
        m_codexState = QDir(m_env->root()).filePath(QStringLiteral("codex-ombrix.json"));
        qputenv("FAKE_CODEX_STATE", QFile::encodeName(m_codexState));
    }

    void claudeCodeKeepsEverythingElseAndGainsTheEntry()
    {
        writeClaude(kClaudeConfig);
        const auto reg = registration();
        QVERIFY(reg.isInstalled(AgentClient::claudeCode));
        QVERIFY(!reg.isConnected(AgentClient::claudeCode));
        QCOMPARE(reg.connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);

        const QJsonObject after = QJsonDocument::fromJson(readFile(claudeFile())).object();
        QJsonObject expected = QJsonDocument::fromJson(kClaudeConfig).object();
        QJsonObject servers = expected.value("mcpServers").toObject();
        servers.insert("ombrix", QJsonObject{{"type", "stdio"}, {"command", cliPath()}, {"args", QJsonArray{"mcp"}}});
        expected.insert("mcpServers", servers);
        QCOMPARE(after, expected);
        QCOMPARE(TestEnvironment::fileMode(claudeFile()), 0600);
        QCOMPARE(readFile(claudeFile() + ".ombrix-backup"), kClaudeConfig);
        QVERIFY(reg.isConnected(AgentClient::claudeCode));

        // A second connect finds the entry in place and writes nothing.
        const FileStamp before = stamp(claudeFile());
        const QByteArray bytes = readFile(claudeFile());
        QTest::qWait(20);
        QCOMPARE(reg.connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        QCOMPARE(stamp(claudeFile()), before);
        QCOMPARE(readFile(claudeFile()), bytes);
        QCOMPARE(readFile(claudeFile() + ".ombrix-backup"), kClaudeConfig);
    }

    void aFileThatIsNotAnObjectIsNeverTouched_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("syntax error") << QByteArray("{\"theme\": \"dark\",}");
        QTest::newRow("top-level array") << QByteArray("[1, 2]");
        QTest::newRow("no bytes") << QByteArray();
    }

    void aFileThatIsNotAnObjectIsNeverTouched()
    {
        QFETCH(QByteArray, bytes);
        writeClaude(bytes);
        const auto reg = registration();
        const auto result = reg.connect(AgentClient::claudeCode);
        QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
        QCOMPARE(result.message, QStringLiteral(".claude.json exists but isn't valid JSON — not touching it."));
        QCOMPARE(readFile(claudeFile()), bytes);
        QVERIFY(!QFileInfo::exists(claudeFile() + ".ombrix-backup"));
        reg.repairStaleRegistrations();
        reg.disconnect(AgentClient::claudeCode);
        QCOMPARE(readFile(claudeFile()), bytes);
    }

    void aLinkedFileIsWrittenThroughItsLink()
    {
        const QString real = QDir(home()).filePath(QStringLiteral("dotfiles/claude.json"));
        TestEnvironment::writeFile(real, kClaudeConfig);
        QVERIFY(QFile::link(real, claudeFile()));
        QCOMPARE(registration().connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        QVERIFY(QFileInfo(claudeFile()).isSymLink());
        QVERIFY(AgentClientRegistration::ombrixEntry(real).has_value());
    }

    void repairAndDisconnectTouchOnlyTheCompanionTool_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("repaired");
        QTest::addColumn<bool>("removed");
        QTest::newRow("another copy's tool")
            << QJsonObject{{"type", "stdio"}, {"command", "/old/place/ombrix-agent"}, {"args", QJsonArray{"mcp"}}} << true << true;
        QTest::newRow("this copy's tool")
            << QJsonObject{{"type", "stdio"}, {"command", cliPath()}, {"args", QJsonArray{"mcp"}}} << false << true;
        QTest::newRow("a person's own server")
            << QJsonObject{{"command", "node"}, {"args", QJsonArray{"ombrix-server.js"}}} << false << false;
        QTest::newRow("the tool with other arguments")
            << QJsonObject{{"command", "/old/ombrix-agent"}, {"args", QJsonArray{"mcp", "--debug"}}} << false << false;
    }

    void repairAndDisconnectTouchOnlyTheCompanionTool()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(bool, repaired);
        QFETCH(bool, removed);
        QJsonObject config{{"theme", "light"}, {"mcpServers", QJsonObject{{"ombrix", entry}}}};
        const QByteArray bytes = QJsonDocument(config).toJson();
        writeClaude(bytes);
        const auto reg = registration();
        reg.repairStaleRegistrations();
        const QJsonObject now = *AgentClientRegistration::ombrixEntry(claudeFile());
        if (repaired) {
            QCOMPARE(now.value("command").toString(), cliPath());
            QCOMPARE(now.value("args").toArray(), QJsonArray{"mcp"});
            QCOMPARE(now.value("type").toString(), QStringLiteral("stdio"));
        } else {
            QCOMPARE(readFile(claudeFile()), bytes);
        }
        reg.disconnect(AgentClient::claudeCode);
        const QJsonObject after = QJsonDocument::fromJson(readFile(claudeFile())).object();
        QCOMPARE(after.value("mcpServers").toObject().contains("ombrix"), !removed);
        QCOMPARE(after.value("theme").toString(), QStringLiteral("light"));
        if (removed)
            QVERIFY(after.value("mcpServers").isObject()); // an emptied object stays
    }

    void claudeDesktopIsInstalledByItsFolder()
    {
        const auto reg = registration();
        QVERIFY(!reg.isInstalled(AgentClient::claudeDesktop));
        QCOMPARE(reg.connect(AgentClient::claudeDesktop).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        QVERIFY(reg.isInstalled(AgentClient::claudeDesktop));
        QVERIFY(reg.isConnected(AgentClient::claudeDesktop));
        QCOMPARE(QJsonDocument::fromJson(readFile(reg.claudeDesktopConfigFile())).object().keys(), QStringList{"mcpServers"});
    }

    void cursorAndVsCodeOpenTheirInstallLinks()
    {
        const auto reg = registration();
        QVERIFY(!reg.isInstalled(AgentClient::cursor));
        TestEnvironment::writeFile(QDir(m_env->dataHome()).filePath("applications/cursor.desktop"), "[Desktop Entry]\n");
        QVERIFY(reg.isInstalled(AgentClient::cursor));
        TestEnvironment::writeFile(QDir(home()).filePath("bin/code"), "#!/bin/sh\n");
        QFile::setPermissions(QDir(home()).filePath("bin/code"), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(reg.isInstalled(AgentClient::vsCode));

        QCOMPARE(reg.connect(AgentClient::cursor).kind, AgentClientRegistration::RegistrationResult::Kind::openedInstaller);
        QCOMPARE(reg.connect(AgentClient::vsCode).kind, AgentClientRegistration::RegistrationResult::Kind::openedInstaller);
        QCOMPARE(m_opened.size(), 2);
        const QUrl cursor = m_opened.at(0);
        QCOMPARE(cursor.scheme(), QStringLiteral("cursor"));
        QCOMPARE(cursor.path(), QStringLiteral("/mcp/install"));
        const QString config = QUrlQuery(cursor).queryItemValue("config", QUrl::FullyDecoded);
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromBase64(config.toLatin1())).object(),
                 (QJsonObject{{"command", cliPath()}, {"args", QJsonArray{"mcp"}}}));
        QVERIFY(!cursor.toEncoded().contains('+')); // the Base64's own signs are percent-encoded
        const QByteArray vscode = m_opened.at(1).toEncoded();
        QVERIFY(vscode.startsWith("vscode:mcp/install?"));
        const QByteArray json = QByteArray::fromPercentEncoding(vscode.mid(19));
        QCOMPARE(QJsonDocument::fromJson(json).object().value("name").toString(), QStringLiteral("ombrix"));
        QVERIFY(!reg.isConnected(AgentClient::cursor));
    }

    void theSnippetAndTheCommandQuoteThePath()
    {
        AgentClientRegistration::Environment env = registration().environment();
        env.cliPath = QStringLiteral("/home/o'neil/\"apps\"/ombrix-agent");
        const AgentClientRegistration reg(env);
        const QString snippet = reg.manualConfigSnippet();
        QCOMPARE(snippet.split('\n').size(), 4);
        QCOMPARE(QJsonDocument::fromJson(("{" + snippet + "}").toUtf8()).object().value("ombrix").toObject().value("command").toString(),
                 env.cliPath);
        QCOMPARE(reg.manualTerminalInstallCommand(),
                 QStringLiteral("mkdir -p ~/.local/bin && ln -sf '/home/o'\\''neil/\"apps\"/ombrix-agent' ~/.local/bin/ombrix-agent"));
    }

    void theTerminalLinkReplacesOnlyOurOwn()
    {
        const auto reg = registration();
        const QString link = reg.environment().terminalLink;
        QVERIFY(!reg.terminalCommandInstalled());
        QCOMPARE(reg.installTerminalCommand(), std::nullopt);
        QVERIFY(reg.terminalCommandInstalled());
        QCOMPARE(QFileInfo(link).symLinkTarget(), cliPath());

        // Another copy's link is replaced.
        QFile::remove(link);
        QVERIFY(QFile::link(QStringLiteral("/old/ombrix-agent"), link));
        QVERIFY(!reg.terminalCommandInstalled());
        QCOMPARE(reg.installTerminalCommand(), std::nullopt);
        QVERIFY(reg.terminalCommandInstalled());
        QVERIFY(reg.removeTerminalCommand());
        QVERIFY(!QFileInfo(link).isSymLink());

        // A person's own program of that name stays.
        TestEnvironment::writeFile(link, "#!/bin/sh\necho mine\n");
        const auto message = reg.installTerminalCommand();
        QVERIFY(message && message->contains(QStringLiteral("isn't Ombrix's")));
        QCOMPARE(readFile(link), QByteArray("#!/bin/sh\necho mine\n"));
        QVERIFY(!reg.removeTerminalCommand());
        QVERIFY(QFileInfo::exists(link));
    }

    void codexStatusesThroughItsCommands()
    {
        using Kind = CodexMCPRegistration::Status::Kind;
        using MKind = CodexMCPRegistration::MutationResult::Kind;
        const auto codex = registration().environment().codex();

        QCOMPARE(codex.status().kind, Kind::available);
        QCOMPARE(codex.connect().kind, MKind::connected);
        QCOMPARE(codex.status().kind, Kind::connected);
        QVERIFY(codexCalls().contains(QStringLiteral("mcp add ombrix -- %1 mcp").arg(cliPath())));

        // The same path written another way is this copy.
        writeCodexServer(QStringLiteral("/opt//Ombrix 2/./ombrix-agent"), {"mcp"});
        QCOMPARE(codex.status().kind, Kind::connected);

        // Another copy's tool: stale, and the repair re-points it.
        writeCodexServer(QStringLiteral("/old/Ombrix/ombrix-agent"), {"mcp"});
        QCOMPARE(codex.status().kind, Kind::stale);
        codex.repairStaleRegistration();
        QCOMPARE(codex.status().kind, Kind::connected);

        // Switched off in codex: the repair leaves it.
        writeCodexServer(QStringLiteral("/old/Ombrix/ombrix-agent"), {"mcp"}, false);
        QCOMPARE(codex.status().kind, Kind::disabled);
        codex.repairStaleRegistration();
        QCOMPARE(codex.status().kind, Kind::disabled);

        // A person's own server named ombrix: a conflict nothing changes.
        writeCodexServer(QStringLiteral("node"), {"server.js"});
        QFile::remove(m_codexState + ".calls");
        const auto refused = codex.connect();
        QCOMPARE(refused.kind, MKind::failed);
        QCOMPARE(refused.message, QStringLiteral("Codex already has a custom MCP server named ombrix. Ombrix left it unchanged."));
        QCOMPARE(codex.disconnect().kind, MKind::failed);
        for (const QString& call : codexCalls())
            QVERIFY2(call.startsWith(QStringLiteral("mcp get")), qPrintable(call));

        writeCodexServer(cliPath(), {"mcp"}, true, QStringLiteral("http"));
        QCOMPARE(codex.status().kind, Kind::conflict);
        TestEnvironment::writeFile(m_codexState, "not json");
        QCOMPARE(codex.status().message, QStringLiteral("Codex returned an unreadable Ombrix MCP configuration."));

        writeCodexServer(cliPath(), {"mcp"});
        QCOMPARE(codex.disconnect().kind, MKind::disconnected);
        QCOMPARE(codex.status().kind, Kind::available);
    }

    void codexThatHangsOrIsMissing()
    {
        TestEnvironment::writeFile(m_codexState + ".hang", "");
        const auto slow = registration(QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/fixtures/agents/fake-codex-mcp"), 1.0).environment().codex();
        const auto status = slow.status();
        QCOMPARE(status.kind, CodexMCPRegistration::Status::Kind::failed);
        QCOMPARE(status.message, QStringLiteral("Codex couldn't check the Ombrix connection: Codex command timed out."));

        const auto none = registration(std::nullopt);
        QCOMPARE(none.environment().codex().status().kind, CodexMCPRegistration::Status::Kind::notInstalled);
        const auto result = none.connect(AgentClient::codex);
        QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
        QVERIFY(!none.isInstalled(AgentClient::codex));
    }
};

QTEST_GUILESS_MAIN(TestAgentClientRegistration)
#include "tst_agent_client_registration.moc"
