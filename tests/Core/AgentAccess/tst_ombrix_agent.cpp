// The companion tool as agents run it: `ombrix-agent mcp` started as a child
// process, spoken to in JSON-RPC lines, reading a real journal and editing it
// through a real bridge; and the same operations as subcommands.

#include "Core/AgentAccess/AgentBridgeServer.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/AgentPaths.h"
#include "helpers/AgentToolPath.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestOmbrixAgent : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StorageFixture> m_fixture;
    std::unique_ptr<CategoryStore> m_categories;
    std::unique_ptr<AgentWriteHandlers> m_handlers;
    std::unique_ptr<AgentBridgeServer> m_bridge;
    QTemporaryDir m_runtime;
    qint64 m_card = 0;
    const QString m_day = QStringLiteral("2026-03-09");

    AgentPaths paths() const
    {
        return AgentPaths::under(m_fixture->appFolder(), m_fixture->settings.filePath(), m_runtime.path());
    }

    QProcessEnvironment childEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        return env;
    }

    // One request line to the MCP child and its reply, with the GUI thread
    // serving the bridge meanwhile.
    static QJsonObject call(QProcess& child, const QJsonObject& message)
    {
        child.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        QElapsedTimer clock;
        clock.start();
        // The bridge's hand-off to this thread is served between the waits.
        while (!child.canReadLine() && child.state() == QProcess::Running && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            child.waitForReadyRead(20);
        }
        return QJsonDocument::fromJson(child.readLine()).object();
    }

    static QJsonObject request(int id, const QString& method, const QJsonObject& params = {})
    {
        return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                {QStringLiteral("id"), id},
                {QStringLiteral("method"), method},
                {QStringLiteral("params"), params}};
    }

    static QJsonObject toolCall(int id, const QString& name, const QJsonObject& arguments)
    {
        return request(id, QStringLiteral("tools/call"),
                       {{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}});
    }

    // The JSON the tool put in its one text content.
    static QJsonObject toolOutput(const QJsonObject& reply)
    {
        const QJsonArray content = reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("content")).toArray();
        return QJsonDocument::fromJson(content.at(0).toObject().value(QStringLiteral("text")).toString().toUtf8()).object();
    }

    // Runs a subcommand to its end, serving the bridge while it runs.
    QPair<int, QJsonObject> runCommand(const QStringList& arguments)
    {
        QProcess child;
        child.setProcessEnvironment(childEnvironment());
        child.start(ombrixAgentBinary(), arguments);
        child.waitForStarted();
        QElapsedTimer clock;
        clock.start();
        while (child.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            child.waitForFinished(20);
        }
        const QByteArray out = child.readAllStandardOutput() + child.readAllStandardError();
        return {child.exitCode(), QJsonDocument::fromJson(out).object()};
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StorageFixture>();
        m_fixture->open();
        m_categories = std::make_unique<CategoryStore>(m_fixture->settings, CategoryStore::EventCapture());
        m_categories->persist(); // the defaults, as onboarding stores them
        TimelineSeed seed(m_fixture->storage());
        const QDateTime nine(QDate::fromString(m_day, Qt::ISODate), QTime(9, 0));
        m_card = seed.card(nine, nine.addSecs(3600), QStringLiteral("Release 100% ready"), QStringLiteral("Work"));
        seed.card(nine.addSecs(3600), nine.addSecs(5400), QStringLiteral("Lunch"), QStringLiteral("Personal"));
        m_handlers = std::make_unique<AgentWriteHandlers>(AgentWriteHandlers::Dependencies{
            m_categories.get(), &m_fixture->storage(), &Clock::system(), m_fixture->storage().root(), {}});
        m_fixture->settings.setBool(QStringLiteral("agentEditsEnabled"), true);
        AgentBridgeServer::Dependencies deps;
        deps.socketFile = paths().socketFile;
        deps.writeLogFile = paths().writeLogFile;
        deps.editsEnabled = [this] { return m_fixture->settings.boolValue(QStringLiteral("agentEditsEnabled"), false); };
        deps.handle = [this](const QString& op, const QJsonObject& args) { return m_handlers->handle(op, args); };
        m_bridge = std::make_unique<AgentBridgeServer>(deps);
        QVERIFY(m_bridge->start());
    }

    void cleanup()
    {
        m_bridge.reset();
        m_handlers.reset();
        m_categories.reset();
        m_fixture.reset();
    }

    void mcpListsReadsAndEdits()
    {
        QProcess child;
        child.setProcessEnvironment(childEnvironment());
        child.start(ombrixAgentBinary(), {QStringLiteral("mcp")});
        QVERIFY(child.waitForStarted());

        QJsonObject reply = call(child, request(1, QStringLiteral("initialize"),
                                                {{QStringLiteral("protocolVersion"), QStringLiteral("2025-03-26")}}));
        QCOMPARE(reply.value(QStringLiteral("id")).toInt(), 1);
        const QJsonObject init = reply.value(QStringLiteral("result")).toObject();
        QCOMPARE(init.value(QStringLiteral("protocolVersion")).toString(), QStringLiteral("2025-03-26"));
        QCOMPARE(init.value(QStringLiteral("serverInfo")).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("ombrix"));
        QVERIFY(init.value(QStringLiteral("capabilities")).toObject().contains(QStringLiteral("tools")));

        // A notification has no answer: the next line answers the next request.
        child.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n");
        reply = call(child, request(2, QStringLiteral("tools/list")));
        QCOMPARE(reply.value(QStringLiteral("id")).toInt(), 2);
        QStringList names;
        for (const QJsonValue& tool : reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("tools")).toArray()) {
            names.append(tool.toObject().value(QStringLiteral("name")).toString());
            QCOMPARE(tool.toObject().value(QStringLiteral("inputSchema")).toObject().value(QStringLiteral("type")).toString(),
                     QStringLiteral("object"));
        }
        QCOMPARE(names, (QStringList{"get_status", "get_timeline", "get_activity_detail", "get_daily", "get_weekly",
                                     "list_categories", "search_activities", "create_category", "update_category",
                                     "delete_category", "update_activity", "delete_activity", "set_day_goal"}));

        reply = call(child, toolCall(3, QStringLiteral("get_timeline"), {{QStringLiteral("date"), m_day}}));
        QCOMPARE(reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool(), false);
        const QJsonArray activities = toolOutput(reply).value(QStringLiteral("data")).toObject().value(QStringLiteral("activities")).toArray();
        QCOMPARE(activities.size(), 2);
        QCOMPARE(activities.at(0).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Release 100% ready"));
        QCOMPARE(activities.at(0).toObject().value(QStringLiteral("record_id")).toInteger(), m_card);

        // A search text's own % is matched as it stands.
        reply = call(child, toolCall(4, QStringLiteral("search_activities"), {{QStringLiteral("query"), QStringLiteral("0%")}}));
        QCOMPARE(toolOutput(reply).value(QStringLiteral("data")).toObject().value(QStringLiteral("activities")).toArray().size(), 1);
        reply = call(child, toolCall(5, QStringLiteral("search_activities"), {{QStringLiteral("query"), QStringLiteral("%")}}));
        QCOMPARE(toolOutput(reply).value(QStringLiteral("data")).toObject().value(QStringLiteral("activities")).toArray().size(), 1);

        reply = call(child, toolCall(6, QStringLiteral("get_daily"), {{QStringLiteral("date"), m_day}}));
        QCOMPARE(toolOutput(reply).value(QStringLiteral("data")).toObject().value(QStringLiteral("total_minutes")).toInt(), 90);

        // An edit goes over the bridge and lands in the journal.
        reply = call(child, toolCall(7, QStringLiteral("update_activity"),
                                     {{QStringLiteral("record_id"), m_card}, {QStringLiteral("title"), QStringLiteral("Shipped")}}));
        QCOMPARE(reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool(), false);
        QCOMPARE(m_fixture->storage().fetchTimelineCard(m_card)->title, QStringLiteral("Shipped"));

        // A refusal is a tool error with the bridge's code.
        reply = call(child, toolCall(8, QStringLiteral("update_activity"), {{QStringLiteral("record_id"), 424242},
                                                                           {QStringLiteral("title"), QStringLiteral("x")}}));
        QCOMPARE(reply.value(QStringLiteral("result")).toObject().value(QStringLiteral("isError")).toBool(), true);
        QCOMPARE(toolOutput(reply).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("not_found"));

        // With edits off the bridge stops; the next edit says why.
        m_fixture->settings.setBool(QStringLiteral("agentEditsEnabled"), false);
        m_bridge->stop();
        reply = call(child, toolCall(9, QStringLiteral("create_category"), {{QStringLiteral("name"), QStringLiteral("Music")}}));
        QVERIFY2(!QFileInfo::exists(paths().socketFile), "the stopped bridge left its socket");
        QCOMPARE(toolOutput(reply).value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(),
                 QStringLiteral("edits_disabled"));

        reply = call(child, request(10, QStringLiteral("resources/list")));
        QCOMPARE(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), -32601);
        child.write("{not json\n");
        child.waitForReadyRead(5000);
        reply = QJsonDocument::fromJson(child.readLine()).object();
        QCOMPARE(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), -32700);

        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitCode(), 0);

        // One usage record per tool call, in the queue the application drains.
        QFile queue(paths().usageQueueFile);
        QVERIFY(queue.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = queue.readAll().split('\n');
        QCOMPARE(records.size() - 1, 7);
        const QJsonObject last = QJsonDocument::fromJson(records.at(records.size() - 2)).object();
        QCOMPARE(last.value(QStringLiteral("interface")).toString(), QStringLiteral("mcp"));
        QCOMPARE(last.value(QStringLiteral("operation")).toString(), QStringLiteral("create_category"));
        QCOMPARE(last.value(QStringLiteral("failure_category")).toString(), QStringLiteral("edits_disabled"));
    }

    // A queue nobody drains (a build without analytics) stops growing at its
    // cap; under the cap each command adds its line.
    void theUsageQueueIsBounded()
    {
        const qint64 cap = 256 * 1024;
        QFile queue(paths().usageQueueFile);
        QVERIFY(queue.open(QIODevice::WriteOnly | QIODevice::Truncate));
        queue.write(QByteArray(cap - 20, 'x'));
        queue.close();
        QCOMPARE(runCommand({QStringLiteral("categories")}).first, 0);
        QCOMPARE(QFileInfo(paths().usageQueueFile).size(), cap - 20);

        QVERIFY(queue.open(QIODevice::WriteOnly | QIODevice::Truncate));
        queue.close();
        QCOMPARE(runCommand({QStringLiteral("categories")}).first, 0);
        QVERIFY(QFileInfo(paths().usageQueueFile).size() > 0);
    }

    void subcommandsRunTheSameOperations()
    {
        auto [code, out] = runCommand({QStringLiteral("timeline"), QStringLiteral("--date"), m_day});
        QCOMPARE(code, 0);
        QCOMPARE(out.value(QStringLiteral("data")).toObject().value(QStringLiteral("activities")).toArray().size(), 2);

        std::tie(code, out) = runCommand({QStringLiteral("update-activity"), QStringLiteral("--record-id"),
                                          QString::number(m_card), QStringLiteral("--category"), QStringLiteral("work")});
        QCOMPARE(code, 0);
        QCOMPARE(m_fixture->storage().fetchTimelineCard(m_card)->category, QStringLiteral("Work"));

        std::tie(code, out) = runCommand({QStringLiteral("get_daily"), QStringLiteral("--date"), QStringLiteral("2026-13-01")});
        QCOMPARE(code, 1);
        QCOMPARE(out.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), QStringLiteral("invalid_argument"));

        std::tie(code, out) = runCommand({QStringLiteral("frobnicate")});
        QCOMPARE(code, 2);

        std::tie(code, out) = runCommand({QStringLiteral("categories")});
        QCOMPARE(code, 0);
        QStringList names;
        for (const QJsonValue& c : out.value(QStringLiteral("data")).toObject().value(QStringLiteral("categories")).toArray())
            names.append(c.toObject().value(QStringLiteral("name")).toString());
        QVERIFY2(names.contains(QStringLiteral("Work")), qPrintable(names.join(',')));
    }

    void theJournalIsOpenedReadOnly()
    {
        // Without the application folder's write permission, reads still work
        // and nothing is created beside the database.
        const QStringList before = QDir(m_fixture->appFolder()).entryList(QDir::Files | QDir::Hidden);
        auto [code, out] = runCommand({QStringLiteral("get_activity_detail"), QStringLiteral("--record-id"), QString::number(m_card)});
        QCOMPARE(code, 0);
        QCOMPARE(out.value(QStringLiteral("data")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Release 100% ready"));
        QStringList after = QDir(m_fixture->appFolder()).entryList(QDir::Files | QDir::Hidden);
        after.removeAll(QStringLiteral("agent-telemetry.ndjson"));
        after.removeAll(QStringLiteral("agent-telemetry.lock"));
        QCOMPARE(after, before);
    }
};

QTEST_GUILESS_MAIN(TestOmbrixAgent)
#include "tst_ombrix_agent.moc"
