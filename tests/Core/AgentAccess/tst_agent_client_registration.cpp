#include "helpers/TestPaths.h"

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
#include <unistd.h>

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

    AgentClientRegistration registration(std::optional<QString> codex = TestPaths::source("/fixtures/agents/fake-codex-mcp"),
                                         double codexTimeout = 10, std::function<void(const QString&)> beforeReplace = {},
                                         std::function<bool(const QString&)> commandInstalled = {})
    {
        AgentClientRegistration::Environment env;
        env.homeFolder = home();
        env.configFolder = m_env->configHome();
        env.cliPath = cliPath();
        env.terminalLink = QDir(home()).filePath(QStringLiteral(".local/bin/ombrix-agent"));
        env.applicationFolders = {QDir(m_env->dataHome()).filePath(QStringLiteral("applications"))};
        env.searchPath = {QDir(home()).filePath(QStringLiteral("bin"))};
        env.openUrl = [this](const QUrl& url) { m_opened.append(url); };
        env.beforeReplace = std::move(beforeReplace);
        env.commandInstalled = std::move(commandInstalled);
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

    // Only the bytes of the "ombrix" entry change: numbers keep their digits,
    // duplicate keys stay, the rest keeps its layout; disconnecting gives
    // back what was there.
    void connectAndDisconnectChangeOnlyTheEntry_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("connected");
        QTest::addColumn<QByteArray>("disconnected");
        const QByteArray entry = R"({"type": "stdio", "command": "/opt/Ombrix 2/ombrix-agent", "args": ["mcp"]})";
        const QByteArray pretty = R"({
  "userID": 123456789012345678901234567890,
  "ratio": 1.50,
  "theme": "dark",
  "theme": "light",
  "mcpServers": {
    "github": {"command": "gh-mcp", "args": [], "env": {"N": 1e2, "N": -0}}
  }
}
)";
        QByteArray prettyConnected = pretty;
        prettyConnected.replace(R"({"N": 1e2, "N": -0}})", R"({"N": 1e2, "N": -0}},
    "ombrix": )" + entry);
        QTest::newRow("big numbers and duplicates") << pretty << prettyConnected << pretty;
        QTest::newRow("compact, no servers yet")
            << QByteArray(R"({"userID":123456789012345678901234567890,"a":[1,2]})")
            << QByteArray(R"({"userID":123456789012345678901234567890,"a":[1,2],"mcpServers":{"ombrix": )" + entry + "}}")
            << QByteArray(R"({"userID":123456789012345678901234567890,"a":[1,2],"mcpServers":{}})");
        QTest::newRow("servers not an object")
            << QByteArray(R"({"mcpServers": [1], "n": 1.0})")
            << QByteArray(R"({"mcpServers": {"ombrix": )" + entry + R"(}, "n": 1.0})")
            << QByteArray(R"({"mcpServers": {}, "n": 1.0})");
        QTest::newRow("an entry of its own replaced whole")
            << QByteArray("{\"mcpServers\": {\"ombrix\": {\"command\": \"/opt/Ombrix 2/ombrix-agent\", \"args\": [\"mcp\"], \"env\": {\"ID\": 99999999999999999999}}, \"z\": 1}}")
            << QByteArray("{\"mcpServers\": {\"ombrix\": " + entry + ", \"z\": 1}}")
            << QByteArray("{\"mcpServers\": {\"z\": 1}}");
    }

    void connectAndDisconnectChangeOnlyTheEntry()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, connected);
        QFETCH(QByteArray, disconnected);
        writeClaude(before);
        const auto reg = registration();
        QCOMPARE(reg.connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        QCOMPARE(readFile(claudeFile()), connected);
        QCOMPARE(readFile(claudeFile() + ".ombrix-backup"), before);
        reg.disconnect(AgentClient::claudeCode);
        QCOMPARE(readFile(claudeFile()), disconnected);
    }

    // The launch repair, which runs with no action of the person, re-points
    // the entry and leaves every other byte.
    void theRepairChangesOnlyTheEntry()
    {
        const QByteArray before = R"({
  "userID": 123456789012345678901234567890,
  "mcpServers": {"ombrix": {"type": "stdio", "command": "/old/ombrix-agent", "args": ["mcp"]}},
  "tips": {"shown": 1, "shown": 2}
}
)";
        writeClaude(before);
        registration().repairStaleRegistrations();
        QByteArray expected = before;
        expected.replace(R"({"type": "stdio", "command": "/old/ombrix-agent", "args": ["mcp"]})",
                         R"({"type": "stdio", "command": "/opt/Ombrix 2/ombrix-agent", "args": ["mcp"]})");
        QCOMPARE(readFile(claudeFile()), expected);
    }

    // Files Ombrix must not change are left as they are, by Connect (with a
    // message), by the launch repair and by disconnect: one that is not a
    // JSON object, one that names
    // "mcpServers" or "ombrix" twice (which one a client reads is the
    // client's business), a read-only file, links that lead round in a loop.
    void filesThatMustNotChangeAreLeft_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray stale = R"({"mcpServers": {"ombrix": {"type": "stdio", "command": "/old/ombrix-agent", "args": ["mcp"]}}})";
        const QString invalid = QStringLiteral(".claude.json exists but isn't valid JSON — not touching it.");
        QTest::newRow("syntax error") << "plain" << QByteArray("{\"theme\": \"dark\",}") << invalid;
        QTest::newRow("top-level array") << "plain" << QByteArray("[1, 2]") << invalid;
        QTest::newRow("no bytes") << "plain" << QByteArray() << invalid;
        QTest::newRow("two server lists")
            << "plain" << QByteArray(R"({"mcpServers": {}, "mcpServers": {"ombrix": {"command": "/old/ombrix-agent", "args": ["mcp"]}}})")
            << QStringLiteral(".claude.json names \"mcpServers\" more than once — not touching it.");
        QTest::newRow("two entries")
            << "plain"
            << QByteArray(R"({"mcpServers": {"ombrix": {"command": "/old/ombrix-agent", "args": ["mcp"]}, "ombrix": {"command": "/old/ombrix-agent", "args": ["mcp"]}}})")
            << QStringLiteral(".claude.json names \"ombrix\" more than once — not touching it.");
        QTest::newRow("read-only") << "read-only" << stale
                                   << QStringLiteral("Could not update .claude.json: it is read-only, so Ombrix left it unchanged");
        QTest::newRow("a loop of links") << "loop" << QByteArray()
                                         << QStringLiteral("Could not update .claude.json: its links lead round in a loop");
    }

    void filesThatMustNotChangeAreLeft()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString other = QDir(home()).filePath(QStringLiteral("claude-link"));
        if (kind == QLatin1String("loop")) {
            QVERIFY(QFile::link(other, claudeFile()));
            QVERIFY(QFile::link(claudeFile(), other));
        } else if (kind == QLatin1String("read-only")) {
            writeClaude(bytes, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther); // 0444
        } else {
            writeClaude(bytes);
        }
        const auto reg = registration();
        const auto result = reg.connect(AgentClient::claudeCode);
        QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
        QCOMPARE(result.message, message);
        reg.repairStaleRegistrations();
        reg.disconnect(AgentClient::claudeCode);
        if (kind == QLatin1String("loop")) {
            QVERIFY(QFileInfo(claudeFile()).isSymLink());
            QCOMPARE(QFileInfo(claudeFile()).symLinkTarget(), other);
            QVERIFY(QFileInfo(other).isSymLink());
        } else {
            QCOMPARE(readFile(claudeFile()), bytes);
            QCOMPARE(TestEnvironment::fileMode(claudeFile()), kind == QLatin1String("read-only") ? 0444 : 0600);
        }
        QVERIFY(!QFileInfo::exists(claudeFile() + ".ombrix-backup"));
    }

    // A file with another hard link stays one file under two names, and one
    // that belongs to the person stays theirs when Ombrix runs as root.
    void aHardLinkedOrForeignOwnedFileIsWrittenInPlace()
    {
        writeClaude(kClaudeConfig);
        const QString second = QDir(home()).filePath(QStringLiteral("claude-copy.json"));
        QVERIFY(::link(QFile::encodeName(claudeFile()).constData(), QFile::encodeName(second).constData()) == 0);
        const bool root = ::geteuid() == 0;
        constexpr uid_t person = 4321;
        if (root)
            QVERIFY(::chown(QFile::encodeName(claudeFile()).constData(), person, person) == 0);
        struct stat before{};
        QVERIFY(::stat(QFile::encodeName(claudeFile()).constData(), &before) == 0);

        const auto reg = registration();
        QCOMPARE(reg.connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        reg.disconnect(AgentClient::claudeCode);
        QCOMPARE(reg.connect(AgentClient::claudeCode).kind, AgentClientRegistration::RegistrationResult::Kind::connected);
        struct stat after{};
        QVERIFY(::stat(QFile::encodeName(claudeFile()).constData(), &after) == 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_nlink, nlink_t(2));
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(readFile(second), readFile(claudeFile()));
        QVERIFY(AgentClientRegistration::ombrixEntry(second).has_value());
        if (!root)
            return; // the owner part needs root, as CI runs
        QCOMPARE(after.st_uid, person);
        QCOMPARE(after.st_gid, gid_t(person));
        struct stat backup{};
        QVERIFY(::stat(QFile::encodeName(claudeFile() + ".ombrix-backup").constData(), &backup) == 0);
        QCOMPARE(backup.st_uid, person); // the person can read their own backup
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
        // Made from nothing, the file is the person's alone, whatever the umask.
        QCOMPARE(TestEnvironment::fileMode(reg.claudeDesktopConfigFile()), 0600);
    }

    // Claude Code is installed where the Providers tab finds it: on the login
    // shell's PATH, even before it has written its file.
    void claudeCodeIsInstalledWhenTheLoginShellFindsIt()
    {
        QVERIFY(!registration({}, 10, {}, [](const QString&) { return false; }).isInstalled(AgentClient::claudeCode));
        QStringList asked;
        const auto reg = registration({}, 10, {}, [&asked](const QString& command) {
            asked.append(command);
            return command == QLatin1String("claude");
        });
        QVERIFY(reg.isInstalled(AgentClient::claudeCode));
        QCOMPARE(asked, QStringList{"claude"});
        QVERIFY(!reg.isConnected(AgentClient::claudeCode));
    }

    // A client that writes its file between Ombrix's read and its replace
    // keeps what it wrote: the entry goes into the new bytes, or, when the
    // file keeps changing, connect says so and leaves the client's bytes.
    void aFileChangedWhileOmbrixWritesKeepsTheClientsBytes_data()
    {
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("message"); // empty: connected
        QTest::newRow("changed once") << 1 << QString();
        QTest::newRow("changed at every try") << 100 << "Could not update .claude.json: it kept changing while Ombrix wrote it";
    }

    void aFileChangedWhileOmbrixWritesKeepsTheClientsBytes()
    {
        QFETCH(int, changes);
        QFETCH(QString, message);
        writeClaude(kClaudeConfig);
        int calls = 0;
        QByteArray clientBytes;
        const auto reg = registration({}, 10, [&](const QString& file) {
            if (++calls > changes)
                return;
            clientBytes = QByteArray(R"({"numStartups": )") + QByteArray::number(100 + calls) + R"(, "mcpServers": {}})";
            TestEnvironment::writeFile(file, clientBytes);
        });
        const auto result = reg.connect(AgentClient::claudeCode);
        QVERIFY(calls >= 1);
        if (message.isEmpty()) {
            QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::connected);
            const QJsonObject after = QJsonDocument::fromJson(readFile(claudeFile())).object();
            QCOMPARE(after.value("numStartups").toInt(), 101);
            QVERIFY(after.value("mcpServers").toObject().contains("ombrix"));
        } else {
            QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
            QCOMPARE(result.message, message);
            QCOMPARE(readFile(claudeFile()), clientBytes);
        }
    }

    // Another program's file that is not a regular file is never read: a
    // named pipe would hold the reader for ever, a link to a device would
    // fill its memory. Neither is a file over the size limit.
    void onlyRegularFilesOfASaneSizeAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString notRegular = QStringLiteral("Could not update .claude.json: it is not a regular file, so Ombrix left it unchanged");
        QTest::newRow("named pipe") << "fifo" << notRegular;
        QTest::newRow("link to /dev/zero") << "zero" << notRegular;
        QTest::newRow("40 MiB file") << "large" << "Could not update .claude.json: it is larger than 32 MiB, so Ombrix left it unchanged";
    }

    void onlyRegularFilesOfASaneSizeAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QByteArray path = QFile::encodeName(claudeFile());
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), claudeFile()));
        } else {
            writeClaude("{\"mcpServers\": {}}");
            QVERIFY(QFile::resize(claudeFile(), 40 * 1024 * 1024)); // sparse: no 40 MiB written
        }
        struct stat before{};
        QCOMPARE(::lstat(path.constData(), &before), 0);

        const auto reg = registration();
        const auto result = reg.connect(AgentClient::claudeCode);
        QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
        QCOMPARE(result.message, message);
        QVERIFY(!reg.isConnected(AgentClient::claudeCode));
        reg.repairStaleRegistrations();
        reg.disconnect(AgentClient::claudeCode);

        struct stat after{};
        QCOMPARE(::lstat(path.constData(), &after), 0);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QVERIFY(!QFileInfo::exists(claudeFile() + ".ombrix-backup"));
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
        const auto slow = registration(TestPaths::source("/fixtures/agents/fake-codex-mcp"), 1.0).environment().codex();
        const auto status = slow.status();
        QCOMPARE(status.kind, CodexMCPRegistration::Status::Kind::failed);
        QCOMPARE(status.message, QStringLiteral("Codex couldn't check the Ombrix connection: Codex command timed out."));

        // One that prints without end is ended at the output limit, well before its time-out.
        QFile::remove(m_codexState + ".hang");
        TestEnvironment::writeFile(m_codexState + ".flood", "");
        const auto endless = registration(TestPaths::source("/fixtures/agents/fake-codex-mcp"), 600).environment().codex();
        QCOMPARE(endless.status().message, QStringLiteral("Codex couldn't check the Ombrix connection: Codex printed more than 1048576 bytes."));

        const auto none = registration(std::nullopt);
        QCOMPARE(none.environment().codex().status().kind, CodexMCPRegistration::Status::Kind::notInstalled);
        const auto result = none.connect(AgentClient::codex);
        QCOMPARE(result.kind, AgentClientRegistration::RegistrationResult::Kind::failed);
        QVERIFY(!none.isInstalled(AgentClient::codex));
    }
};

QTEST_GUILESS_MAIN(TestAgentClientRegistration)
#include "tst_agent_client_registration.moc"
