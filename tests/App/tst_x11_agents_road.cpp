// Agent access in the whole program, driven from outside: a coding agent's
// MCP client runs `ombrix-agent mcp`, lists its tools and retitles a seeded
// card, which the Timeline tab shows; in Settings → "MCP / CLI", "Connect" on
// Claude Code writes its entry into ~/.claude.json, and turning edits off
// makes the agent's next edit answer "edits_disabled". A flood of idle
// connections to the bridge loses no edit the agent was told was done, and a
// thousand connects waiting on the bridge's queue keep no edit out. A
// tool started without the application's runtime folder still reaches the
// bridge, and an edit while another program holds the journal's lock is
// answered in words. A quit finishes the edit under way and takes no other.

#include "Platform/UnixSocket.h"
#include "helpers/AgentToolPath.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/HeldConnections.h"
#include "helpers/JournalWriteLock.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPair>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

namespace {

QDateTime clockStart()
{
    static const QDateTime start(QDate::currentDate(), QTime(14, 0));
    return start;
}

// One JSON-RPC exchange with the MCP child: the reply line's object.
QJsonObject call(QProcess& child, int id, const QString& method, const QJsonObject& params = {})
{
    const QJsonObject message{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("params"), params}};
    child.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(30000);
    while (!child.canReadLine() && !deadline.hasExpired() && child.state() == QProcess::Running)
        child.waitForReadyRead(100);
    return QJsonDocument::fromJson(child.readLine()).object();
}

QJsonObject toolOutput(const QJsonObject& reply)
{
    const QJsonArray content = reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
    return QJsonDocument::fromJson(content.at(0).toObject().value(QStringLiteral("text")).toString().toUtf8()).object();
}

// The names of the categories the settings file holds.
QStringList storedCategoryNames(const AppSandbox& sandbox)
{
    const QJsonObject stored = sandbox.settings().value(QStringLiteral("colorCategories")).toObject();
    const QByteArray list = QByteArray::fromBase64(stored.value(QStringLiteral("$data")).toString().toLatin1());
    QStringList names;
    for (const QJsonValue& category : QJsonDocument::fromJson(list).array())
        names.append(category.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// `ombrix-agent create-category --name <name>` run to its end: its exit code.
int createCategory(const AppSandbox& sandbox, const QString& name)
{
    QProcess tool;
    tool.setProcessEnvironment(sandbox.environment());
    tool.start(ombrixAgentBinary(), {QStringLiteral("create-category"), QStringLiteral("--name"), name});
    if (!tool.waitForFinished(60000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// The settings of a person who lets agents edit, with recording off.
void allowEdits(const AppSandbox& sandbox)
{
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {QStringLiteral("agentEditsEnabled"), true}});
}

// The journal of a person who lets agents edit: one card, "Drafting the plan"
// (Personal), over five minutes of captures from 90 minutes before the
// clock's start. The card's id.
qint64 seedEditableJournal(AppSandbox& sandbox)
{
    allowEdits(sandbox);
    const QDateTime start = clockStart().addSecs(-90 * 60);
    const QList<qint64> captures = sandbox.seedCaptures(start, 31, 10);
    const qint64 card = TimelineSeed(sandbox.storage())
                            .cardOverCaptures(captures, start, start.addSecs(300), QStringLiteral("Drafting the plan"),
                                              QStringLiteral("Personal"));
    sandbox.closeStorage();
    return card;
}

// Launches the program: true once its agent bridge listens.
bool launchWithBridge(AppSandbox& sandbox)
{
    return sandbox.launch() && sandbox.waitForOutput("AgentBridge: listening at", 60000);
}

// `ombrix-agent <arguments>` run to its end in `environment`: its exit code
// (-1 when it did not end) and the JSON it printed (on either output).
QPair<int, QJsonObject> runTool(const QProcessEnvironment& environment, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(ombrixAgentBinary(), arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit) {
        tool.kill();
        tool.waitForFinished();
        return {-1, {}};
    }
    const QByteArray out = tool.readAllStandardOutput() + tool.readAllStandardError();
    return {tool.exitCode(), QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object()};
}

QJsonObject retitle(QProcess& child, int id, qint64 card, const QString& title)
{
    return call(child, id, QStringLiteral("tools/call"),
                {{QStringLiteral("name"), QStringLiteral("update_activity")},
                 {QStringLiteral("arguments"), QJsonObject{{QStringLiteral("record_id"), card}, {QStringLiteral("title"), title}}}});
}

} // namespace

class AgentsRoadTest : public QObject {
    Q_OBJECT

private slots:
    void anAgentEditsTheJournalAndSettingsControlIt()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.setVariable(QStringLiteral("OMBRIX_TEST_CLOCK_START"), clockStart().toString(Qt::ISODate));
        const qint64 card = seedEditableJournal(sandbox);
        // Claude Code is installed: its file holds the person's own settings.
        const QString claude = QDir(sandbox.homeFolder()).filePath(QStringLiteral(".claude.json"));
        {
            QFile file(claude);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"theme": "dark", "mcpServers": {"github": {"command": "gh-mcp"}}})");
        }
        QFile::setPermissions(claude, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Drafting the plan"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));

        // The agent's MCP client.
        QProcess agent;
        agent.setProcessEnvironment(sandbox.environment());
        agent.start(ombrixAgentBinary(), {QStringLiteral("mcp")});
        QVERIFY(agent.waitForStarted());
        auto stopAgent = qScopeGuard([&] { agent.kill(); agent.waitForFinished(); });
        QCOMPARE(call(agent, 1, QStringLiteral("initialize")).value(QStringLiteral("result")).toObject()
                     .value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("ombrix"));
        const QJsonArray tools = call(agent, 2, QStringLiteral("tools/list")).value(QStringLiteral("result")).toObject()
                                     .value(QStringLiteral("tools")).toArray();
        QCOMPARE(tools.size(), 13);
        QJsonObject reply = retitle(agent, 3, card, QStringLiteral("Reviewed the plan"));
        QVERIFY2(toolOutput(reply).value(QStringLiteral("ok")).toBool(), QJsonDocument(reply).toJson().constData());
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Reviewed the plan"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));

        // Settings → MCP / CLI: Claude Code connects; its other settings stay.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("MCP / CLI"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Connect Claude Code"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Disconnect Claude Code"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QFile file(claude);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(config.value(QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        const QJsonObject servers = config.value(QStringLiteral("mcpServers")).toObject();
        QVERIFY(servers.contains(QStringLiteral("github")));
        QCOMPARE(servers.value(QStringLiteral("ombrix")).toObject().value(QStringLiteral("args")).toArray(),
                 QJsonArray{QStringLiteral("mcp")});
        QVERIFY(servers.value(QStringLiteral("ombrix")).toObject().value(QStringLiteral("command")).toString()
                    .endsWith(QStringLiteral("/ombrix-agent")));
        QVERIFY(QFile::exists(claude + QStringLiteral(".ombrix-backup")));
        file.close();

        // Disconnecting takes the entry out again; the person's server stays.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Disconnect Claude Code"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connect Claude Code"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject left = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("mcpServers")).toObject();
        QVERIFY(left.contains(QStringLiteral("github")));
        QVERIFY(!left.contains(QStringLiteral("ombrix")));

        // Edits off: the agent's next edit is refused, and the card keeps its title.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Allow edits"), QStringLiteral("check box"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(!sandbox.settings().value(QStringLiteral("agentEditsEnabled")).toBool(), 20000);
        reply = retitle(agent, 4, card, QStringLiteral("Should not land"));
        QCOMPARE(toolOutput(reply).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("edits_disabled"));
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE id = %1").arg(card)),
                 QStringLiteral("Reviewed the plan"));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Idle connections by the thousand to the running program's bridge, at a
    // usual descriptor limit: an agent's edit is either done and stored, or
    // refused; never answered "Created" while the settings lost it.
    void aFloodOfConnectionsLosesNoAnsweredEdit()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        allowEdits(sandbox);
        {
            DescriptorLimit usual(DescriptorLimit::Soft{1024});
            QVERIFY(sandbox.launch());
        }
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/agent.sock"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 60000);

        // What is wrong with an edit made now; empty when it was done and stored.
        const auto editLandsOrIsRefused = [&](const QString& name) -> QString {
            const int code = createCategory(sandbox, name);
            const bool stored = storedCategoryNames(sandbox).contains(name);
            if (code == 0 && !stored)
                return QStringLiteral("answered done, not stored");
            if (code != 0 && stored)
                return QStringLiteral("stored, answered %1").arg(code);
            // A busy bridge may turn the tool away (it says so and exits
            // non-zero); it never dies on it.
            return code >= 0 ? QString() : QStringLiteral("the tool did not end");
        };

        HeldConnections flood(QStringLiteral("flood"), socket, 3000);
        const QByteArray floodReport = flood.report();
        QVERIFY2(floodReport.startsWith("connected "), floodReport.constData());
        QString problem = editLandsOrIsRefused(QStringLiteral("During the flood"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(flood.release());

        HeldConnections silent(QStringLiteral("hold"), socket, 64);
        const QByteArray silentReport = silent.report();
        QVERIFY2(silentReport.startsWith("holding "), silentReport.constData());
        problem = editLandsOrIsRefused(QStringLiteral("Among silent peers"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(silent.release());

        // Once the peers are gone, an edit is done and stored again.
        QCOMPARE(createCategory(sandbox, QStringLiteral("After the flood")), 0);
        QVERIFY(storedCategoryNames(sandbox).contains(QStringLiteral("After the flood")));

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A thousand connections of this user, each made by a blocking connect()
    // that waits while the bridge's queue is full, held open in silence and
    // made again as soon as the bridge closes one: the agent's edits are
    // still taken, done and stored, and the tool never says Ombrix isn't
    // running while it runs.
    void aThousandWaitingConnectsKeepNoEditOut()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        allowEdits(sandbox);
        {
            DescriptorLimit usual(DescriptorLimit::Soft{1024});
            QVERIFY2(launchWithBridge(sandbox), sandbox.output().right(3000).constData());
        }
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        HeldConnections waiting(QStringLiteral("block"), sandbox.path(QStringLiteral("runtime/ombrix/agent.sock")), 1000);
        const QByteArray report = waiting.report();
        QVERIFY2(report == "blocking 1000", report.constData());

        for (const QString& name : {QStringLiteral("Under the flood"), QStringLiteral("Still under it")}) {
            const auto [code, out] = runTool(sandbox.environment(), {QStringLiteral("create-category"), QStringLiteral("--name"), name});
            QVERIFY2(code == 0, QJsonDocument(out).toJson().constData());
            QVERIFY(storedCategoryNames(sandbox).contains(name));
        }
        QVERIFY(waiting.isHolding());
        QVERIFY(waiting.release());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // A tool started over ssh or from cron sees no runtime folder, or another
    // one than the application: it finds the bridge as a later launch finds
    // the running copy, through the note beside the journal's lock, and its
    // edit is made.
    void theToolFindsTheBridgeFromAnotherRuntimeFolder_data()
    {
        QTest::addColumn<bool>("appHasRuntimeFolder");
        QTest::newRow("the tool without a runtime folder") << true;
        QTest::newRow("the application without one") << false;
    }

    void theToolFindsTheBridgeFromAnotherRuntimeFolder()
    {
        QFETCH(bool, appHasRuntimeFolder);
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        allowEdits(sandbox);
        const QString runtime = sandbox.path(QStringLiteral("runtime"));
        QProcessEnvironment tool = sandbox.environment();
        if (appHasRuntimeFolder) {
            tool.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            sandbox.unsetVariable(QStringLiteral("XDG_RUNTIME_DIR"));
            QVERIFY(QDir().mkpath(runtime));
            QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            tool.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchWithBridge(sandbox), sandbox.output().right(3000).constData());

        const auto [statusCode, status] = runTool(tool, {QStringLiteral("status")});
        QCOMPARE(statusCode, 0);
        QVERIFY2(status.value(QStringLiteral("data")).toObject().value(QStringLiteral("app_accepting_edits")).toBool(),
                 QJsonDocument(status).toJson().constData());
        const auto [code, out] = runTool(tool, {QStringLiteral("create-category"), QStringLiteral("--name"), QStringLiteral("Over ssh")});
        QVERIFY2(code == 0, QJsonDocument(out).toJson().constData());
        QVERIFY(storedCategoryNames(sandbox).contains(QStringLiteral("Over ssh")));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // While another program holds the journal's write lock past the edit's
    // wait, the agent is told so in words, not in the database's own text,
    // and the card is as it was.
    void anEditWhileAnotherProgramHoldsTheJournalSaysSo()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const qint64 card = seedEditableJournal(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchWithBridge(sandbox), sandbox.output().right(3000).constData());

        JournalWriteLock lock(sandbox.databaseFile());
        QVERIFY(lock.isHeld());
        const auto [code, out] = runTool(sandbox.environment(), {QStringLiteral("update-activity"), QStringLiteral("--record-id"),
                                                                QString::number(card), QStringLiteral("--title"),
                                                                QStringLiteral("Should not land")});
        lock.release();
        QCOMPARE(code, 1);
        const QString message = out.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
        QVERIFY2(message.contains(QStringLiteral("locked by another program")) && message.contains(QStringLiteral("nothing was changed"))
                     && !message.contains(QStringLiteral("SQLite")),
                 qPrintable(message));
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE id = %1").arg(card)),
                 QStringLiteral("Drafting the plan"));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // SIGTERM while an edit is under way (it waits for another program's
    // hold on the journal): from then on the bridge takes no edit, the one
    // under way is finished and answered, and the program ends in order. Its
    // socket file stays; the next launch replaces it and listens again.
    void aQuitFinishesTheEditUnderWayAndTakesNoOther()
    {
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const qint64 card = seedEditableJournal(sandbox);
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(launchWithBridge(sandbox), sandbox.output().right(3000).constData());
        const QString socket = sandbox.path(QStringLiteral("runtime/ombrix/agent.sock"));

        JournalWriteLock lock(sandbox.databaseFile());
        QVERIFY(lock.isHeld());
        QProcess underWay;
        underWay.setProcessEnvironment(sandbox.environment());
        underWay.start(ombrixAgentBinary(), {QStringLiteral("update-activity"), QStringLiteral("--record-id"),
                                             QString::number(card), QStringLiteral("--title"),
                                             QStringLiteral("Finished during the quit")});
        QVERIFY2(sandbox.waitForOutput("AgentBridge: an edit is under way", 30000), sandbox.output().right(3000).constData());
        // All of this within the edit's wait for the journal (5 s).
        QCOMPARE(::kill(pid_t(sandbox.processId()), SIGTERM), 0);
        QVERIFY(QTest::qWaitFor([&] { return !UnixSocket::answersAt(socket); }, 4000));
        const UnixSocket::Exchange another = UnixSocket::exchange(
            socket, R"({"operation":"category_add","protocol_version":1,"arguments":{"name":"After the quit began"}})" "\n",
            std::chrono::seconds(2));
        lock.release();
        QVERIFY(!another.connected);

        QVERIFY(underWay.waitForFinished(30000));
        const QByteArray answer = underWay.readAllStandardOutput() + underWay.readAllStandardError();
        QVERIFY2(underWay.exitStatus() == QProcess::NormalExit && underWay.exitCode() == 0, answer.constData());
        QCOMPARE(sandbox.waitForExit(30000), 0);
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE id = %1").arg(card)),
                 QStringLiteral("Finished during the quit"));
        QVERIFY(!storedCategoryNames(sandbox).contains(QStringLiteral("After the quit began")));
        struct stat left{};
        QCOMPARE(::lstat(QFile::encodeName(socket).constData(), &left), 0);
        QVERIFY(S_ISSOCK(left.st_mode));

        QVERIFY2(launchWithBridge(sandbox), sandbox.output().right(3000).constData());
        QCOMPARE(createCategory(sandbox, QStringLiteral("After the next launch")), 0);
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    // Another tool's file that is no regular file in place of ~/.claude.json:
    // the launch repair passes over it (a named pipe held it for ever, a link
    // to /dev/zero filled the memory) and SIGTERM still ends the program.
    void anotherToolsFileThatIsNoFileHoldsNothingUp_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
    }

    void anotherToolsFileThatIsNoFileHoldsNothingUp()
    {
        QFETCH(QString, kind);
        AppSandbox sandbox({.sessionBus = false});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        const QString claude = QDir(sandbox.homeFolder()).filePath(QStringLiteral(".claude.json"));
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(claude).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), claude));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.waitForOutput("AgentAccess: did not read .claude.json: it is not a regular file", 60000),
                 sandbox.output().right(3000).constData());
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(20000), 0);
        struct stat left{};
        QCOMPARE(::lstat(QFile::encodeName(claude).constData(), &left), 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(S_ISFIFO(left.st_mode));
        else
            QCOMPARE(QFileInfo(claude).symLinkTarget(), QStringLiteral("/dev/zero"));
    }

    // Claude Code answering on the login shell's PATH, before it has written
    // a file of its own: Settings → MCP / CLI offers to connect it, as the
    // Providers tab finds it, instead of saying "Not found".
    void claudeCodeOnTheLoginPathIsFoundInSettings()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/fake-agent"));
        QVERIFY(QDir().mkpath(sandbox.path(QStringLiteral("agent"))));
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), sandbox.path(QStringLiteral("agent")));
        QVERIFY(!QFileInfo::exists(QDir(sandbox.homeFolder()).filePath(QStringLiteral(".claude.json"))));
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Settings"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("MCP / CLI"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Connect Claude Code"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(AgentsRoadTest)
#include "tst_x11_agents_road.moc"
