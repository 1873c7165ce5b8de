// The companion tool as agents run it: `ombrix-agent mcp` started as a child
// process, spoken to in JSON-RPC lines, reading a real journal and editing it
// through a real bridge; and the same operations as subcommands.

#include "Core/AgentAccess/AgentBridgeServer.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/AgentPaths.h"
#include "helpers/AgentToolPath.h"
#include "helpers/OtherUser.h"
#include "helpers/StorageFixture.h"
#include "helpers/TimelineSeed.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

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

    // `ombrix-agent mcp` as an agent's MCP client starts it.
    bool startMcp(QProcess& child) const
    {
        child.setProcessEnvironment(childEnvironment());
        child.start(ombrixAgentBinary(), {QStringLiteral("mcp")});
        return child.waitForStarted();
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
        QVERIFY(startMcp(child));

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

    void searchRefusesNulsAndOverLongQueries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("refusal"); // empty: answered
        // A NUL ended the pattern early, and every activity matched.
        QTest::newRow("NUL") << QStringLiteral("zzz") + QChar(0) << "query must not contain NUL characters.";
        // The database refused the pattern, which read as an unreadable journal.
        QTest::newRow("60,000 characters") << QString(60000, u'q') << "query too long: at most 500 characters.";
        QTest::newRow("500 characters") << QString(500, u'q') << "";
    }

    void searchRefusesNulsAndOverLongQueries()
    {
        QFETCH(QString, query);
        QFETCH(QString, refusal);
        QProcess child;
        QVERIFY(startMcp(child));
        const QJsonObject output = toolOutput(call(child, toolCall(1, QStringLiteral("search_activities"), {{QStringLiteral("query"), query}})));
        if (refusal.isEmpty()) {
            QCOMPARE(output.value(QStringLiteral("ok")).toBool(), true);
            QCOMPARE(output.value(QStringLiteral("data")).toObject().value(QStringLiteral("activities")).toArray().size(), 0);
        } else {
            const QJsonObject error = output.value(QStringLiteral("error")).toObject();
            QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("invalid_argument"));
            QCOMPARE(error.value(QStringLiteral("message")).toString(), refusal);
        }
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(5000));
    }

    // A batch is answered with an array of the replies to its requests, as
    // JSON-RPC 2.0 says; a message of only notifications gets no answer.
    void mcpAnswersBatches_data()
    {
        QTest::addColumn<QByteArray>("batch");
        QTest::addColumn<QByteArray>("reply"); // compact JSON; empty: none
        QTest::newRow("requests, a notification and a stray number")
            << QByteArray(R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/initialized"},5,)"
                          R"({"jsonrpc":"2.0","id":"b","method":"nope"}])")
            << QByteArray(R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"},)"
                          R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":"b","jsonrpc":"2.0"}])");
        QTest::newRow("empty batch")
            << QByteArray("[]") << QByteArray(R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})");
        QTest::newRow("only notifications")
            << QByteArray(R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])") << QByteArray();
        QTest::newRow("a request without a method")
            << QByteArray(R"({"jsonrpc":"2.0","id":7})") << QByteArray(R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})");
    }

    void mcpAnswersBatches()
    {
        QFETCH(QByteArray, batch);
        QFETCH(QByteArray, reply);
        QProcess child;
        QVERIFY(startMcp(child));
        child.write(batch + '\n');
        // The ping after it shows that the batch was answered first, or not at all.
        child.write(R"({"jsonrpc":"2.0","id":99,"method":"ping"})" "\n");
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
        QList<QByteArray> lines;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).toJson(QJsonDocument::Compact));
        QList<QByteArray> expected;
        if (!reply.isEmpty())
            expected.append(reply);
        expected.append(R"({"id":99,"jsonrpc":"2.0","result":{}})");
        QCOMPARE(lines, expected);
    }

    // A message past the size limit is refused as soon as it passes it, and
    // its rest is skipped without being kept: the tool stays small and answers
    // the next message.
    void mcpRefusesAnOversizedMessageWithoutKeepingIt()
    {
        QProcess child;
        QVERIFY(startMcp(child));
        const qsizetype size = 64 * 1024 * 1024;
        QByteArray message = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"params\":{\"pad\":\"";
        message += QByteArray(size - message.size() - 4, 'x') + "\"}}\n";
        child.write(message);
        QElapsedTimer clock;
        clock.start();
        while (child.bytesToWrite() > 0 && child.state() == QProcess::Running && clock.elapsed() < 60000)
            child.waitForBytesWritten(100);
        QVERIFY(child.waitForReadyRead(20000) || child.canReadLine());
        const QJsonObject refusal = QJsonDocument::fromJson(child.readLine()).object();
        QCOMPARE(refusal.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt(), -32600);
        QVERIFY(refusal.contains(QStringLiteral("id")) && refusal.value(QStringLiteral("id")).isNull());
        QCOMPARE(call(child, request(2, QStringLiteral("ping"))).value(QStringLiteral("id")).toInt(), 2);

        QFile status(QStringLiteral("/proc/%1/status").arg(child.processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        qint64 peakKiB = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peakKiB = line.mid(6).trimmed().split(' ').first().toLongLong();
        QVERIFY2(peakKiB > 0 && peakKiB < size / 1024 / 2, qPrintable(QString::number(peakKiB)));
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(5000));
    }

    // The tool sends an edit only to a bridge of its own user, in a folder
    // only that user may enter.
    void theToolTalksOnlyToItsOwnUsersBridge_data()
    {
        QTest::addColumn<bool>("strangerServes");
        QTest::addColumn<QString>("why");
        QTest::newRow("folder open to others") << false << "open to other users";
        QTest::newRow("socket served by another user") << true << "served by another user";
    }

    void theToolTalksOnlyToItsOwnUsersBridge()
    {
        QFETCH(bool, strangerServes);
        QFETCH(QString, why);
        if (strangerServes && !OtherUser::isAvailable())
            QSKIP("acting as another user needs root");
        const QByteArray folder = QFile::encodeName(paths().runtimeFolder);
        QProcess stranger;
        if (strangerServes) {
            m_bridge->stop();
            OtherUser::openForTraversal({m_runtime.path()});
            QCOMPARE(::chmod(folder.constData(), 0777), 0);
            OtherUser::startSocketPeer(stranger, m_runtime, {QStringLiteral("serve"), paths().socketFile});
            QTRY_VERIFY_WITH_TIMEOUT(stranger.canReadLine(), 10000);
            QCOMPARE(stranger.readLine(), QByteArray("ready\n"));
            QCOMPARE(::chmod(folder.constData(), 0700), 0);
        } else {
            QCOMPARE(::chmod(folder.constData(), 0755), 0);
        }
        const auto end = qScopeGuard([&] {
            stranger.closeWriteChannel();
            stranger.waitForFinished(5000);
            ::chmod(folder.constData(), 0700);
        });

        auto [code, out] = runCommand({QStringLiteral("update-activity"), QStringLiteral("--record-id"),
                                       QString::number(m_card), QStringLiteral("--title"), QStringLiteral("Elsewhere")});
        QCOMPARE(code, 1);
        const QJsonObject error = out.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("unavailable"));
        QVERIFY2(error.value(QStringLiteral("message")).toString().contains(why), qPrintable(error.value(QStringLiteral("message")).toString()));
        QCOMPARE(m_fixture->storage().fetchTimelineCard(m_card)->title, QStringLiteral("Release 100% ready"));
        if (strangerServes) {
            // The tool hung up on seeing who served the socket: the stranger
            // (which ends with its input) got no request.
            stranger.closeWriteChannel();
            QVERIFY(stranger.waitForFinished(5000));
            const QByteArray seen = stranger.readAllStandardOutput();
            QVERIFY2(!seen.contains("Elsewhere") && !seen.contains("operation"), seen.constData());
        }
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
