// The companion tool as agents run it: `ombrix-agent mcp` started as a child
// process, spoken to in JSON-RPC lines, reading a real journal and editing it
// through a real bridge; and the same operations as subcommands.

#include "Core/AgentAccess/AgentBridgeServer.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Core/Storage/CategoryStore.h"
#include "Platform/AgentPaths.h"
#include "Platform/UnixSocket.h"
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
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

    // Runs a subcommand to its end, serving the bridge while it runs; with
    // `extra` variables in its environment.
    QPair<int, QJsonObject> runCommand(const QStringList& arguments, const QMap<QString, QString>& extra = {})
    {
        QProcess child;
        QProcessEnvironment env = childEnvironment();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        child.setProcessEnvironment(env);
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
        // Only a text, a number or null is an id: anything else is not echoed.
        QTest::newRow("an object as id")
            << QByteArray(R"({"jsonrpc":"2.0","id":{"x":1},"method":"ping"})")
            << QByteArray(R"({"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or null"},"id":null,"jsonrpc":"2.0"})");
        QTest::newRow("an array as id")
            << QByteArray(R"({"jsonrpc":"2.0","id":[1,2],"method":"tools/list"})")
            << QByteArray(R"({"error":{"code":-32600,"message":"Invalid Request: an id is a string, a number or null"},"id":null,"jsonrpc":"2.0"})");
        QTest::newRow("null as id")
            << QByteArray(R"({"jsonrpc":"2.0","id":null,"method":"ping"})") << QByteArray(R"({"id":null,"jsonrpc":"2.0","result":{}})");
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

    // A reply repeats its request's id as it was written, digit for digit,
    // where a double would round it (1.2345678901234568e+29 for the first).
    void mcpEchoesIdsAsSent_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QList<QByteArray>>("ids"); // as they must stand in the reply line
        QTest::newRow("thirty digits")
            << QByteArray(R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})")
            << QList<QByteArray>{R"("id":123456789012345678901234567890)"};
        QTest::newRow("a fraction with its trailing zero")
            << QByteArray(R"({"id":1.50,"jsonrpc":"2.0","method":"nope"})") << QList<QByteArray>{R"("id":1.50)"};
        QTest::newRow("a tool call, the id key written with an escape")
            << QByteArray(R"({"jsonrpc":"2.0","\u0069d":18446744073709551617,"method":"tools/call","params":{"name":"list_categories","arguments":{"id":7}}})")
            << QList<QByteArray>{R"("id":18446744073709551617)"};
        // A string argument that comes before the id holds escaped quotes
        // around a closing brace, and an escaped backslash: read as ending at
        // its first escaped quote, the line would seem to close before its id.
        QTest::newRow("escaped quotes in an argument before the id")
            << QByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"list_categories\",\"arguments\":"
                          "{\"text\":\"a \\\"}\\\" b\",\"path\":\"C:\\\\\"}},\"id\":123456789012345678901234567892}")
            << QList<QByteArray>{R"("id":123456789012345678901234567892)"};
        QTest::newRow("a batch")
            << QByteArray(R"([{"jsonrpc":"2.0","id":100000000000000000001,"method":"ping"},{"jsonrpc":"2.0","id":"b","method":"ping"},)"
                          R"({"jsonrpc":"2.0","id":[1],"method":"ping"},{"jsonrpc":"2.0","id":2e0,"method":"ping"}])")
            << QList<QByteArray>{R"("id":100000000000000000001)", R"("id":"b")", R"("id":null)", R"("id":2e0)"};
    }

    void mcpEchoesIdsAsSent()
    {
        QFETCH(QByteArray, message);
        QFETCH(QList<QByteArray>, ids);
        QProcess child;
        QVERIFY(startMcp(child));
        child.write(message + '\n');
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(10000));
        const QByteArray reply = child.readAllStandardOutput();
        QVERIFY2(reply.count('\n') == 1 && !QJsonDocument::fromJson(reply).isNull(), reply.constData());
        qsizetype at = 0;
        for (const QByteArray& id : ids) {
            at = reply.indexOf(id, at);
            QVERIFY2(at >= 0, qPrintable(QString::fromUtf8(id + " is not in " + reply)));
        }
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

    // Only where nothing listens is Ombrix called not running: a bridge that
    // is there but cannot take the edit within the tool's wait (its queue
    // stays full, or it turns every connection away unread, as it does in a
    // flood) is called busy, and nothing was changed.
    void aBusyBridgeIsNeverCalledNotRunning_data()
    {
        QTest::addColumn<QString>("bridge");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("no socket") << "none" << "unavailable" << "Ombrix isn't running.";
        QTest::newRow("a socket nobody listens on") << "left over" << "unavailable" << "Ombrix isn't running.";
        QTest::newRow("a queue that stays full") << "stalled" << "busy" << "Ombrix is running but too busy to take the edit";
        QTest::newRow("every connection turned away") << "turning away" << "busy" << "Ombrix is running but too busy to take the edit";
    }

    void aBusyBridgeIsNeverCalledNotRunning()
    {
        QFETCH(QString, bridge);
        QFETCH(QString, code);
        QFETCH(QString, says);
        m_bridge->stop();
        sockaddr_un address{};
        QVERIFY(UnixSocket::fillAddress(paths().socketFile, address));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        std::vector<int> queued;
        std::atomic<bool> stopping{false};
        std::atomic<int> turnedAway{0};
        std::thread server;
        const auto end = qScopeGuard([&] {
            stopping.store(true);
            if (server.joinable())
                server.join();
            for (const int fd : queued)
                ::close(fd);
            ::close(listener);
            ::unlink(address.sun_path);
        });
        if (bridge != QLatin1String("none"))
            QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (bridge == QLatin1String("stalled")) {
            // Listening, never accepting, its queue full.
            QCOMPARE(::listen(listener, 0), 0);
            for (;;) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                    QCOMPARE(errno, EAGAIN);
                    ::close(fd);
                    break;
                }
                queued.push_back(fd);
            }
        } else if (bridge == QLatin1String("turning away")) {
            QCOMPARE(::listen(listener, 16), 0);
            const QByteArray busy = QJsonDocument(AgentBridgeServer::busyFailure()).toJson(QJsonDocument::Compact) + '\n';
            server = std::thread([&, busy] {
                while (!stopping.load()) {
                    pollfd p{listener, POLLIN, 0};
                    if (::poll(&p, 1, 50) <= 0)
                        continue;
                    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (fd < 0)
                        continue;
                    ::send(fd, busy.constData(), size_t(busy.size()), MSG_NOSIGNAL);
                    ::close(fd);
                    turnedAway.fetch_add(1);
                }
            });
        }

        const auto [exit, out] = runCommand({QStringLiteral("create-category"), QStringLiteral("--name"), QStringLiteral("Music")});
        QCOMPARE(exit, 1);
        const QJsonObject error = out.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
        QVERIFY2(error.value(QStringLiteral("message")).toString().startsWith(says), qPrintable(error.value(QStringLiteral("message")).toString()));
        // Turned away unread, the edit went again while the tool waited.
        if (bridge == QLatin1String("turning away"))
            QVERIFY2(turnedAway.load() > 1, qPrintable(QString::number(turnedAway.load())));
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

    // Options are read as the operation declares them: a text option that
    // looks like a number, a truth value or a list stays text.
    void commandLineOptionsKeepTheirDeclaredTypes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("a search for digits") << QStringList{"search", "--query", "404"} << "query" << "404";
        QTest::newRow("a category named a year") << QStringList{"create-category", "--name", "2025"} << "message" << "Created 2025";
        QTest::newRow("a category named true") << QStringList{"create-category", "--name", "true"} << "message" << "Created true";
        QTest::newRow("a category named a list") << QStringList{"create-category", "--name", "[1]"} << "message" << "Created [1]";
        QTest::newRow("minutes and a list of categories")
            << QStringList{"set-day-goal", "--focus-minutes", "30", "--date", "2026-03-09", "--focus-categories", R"(["Work"])"}
            << "message" << "2026-03-09: 30m focus target, 60m distraction limit";
    }

    void commandLineOptionsKeepTheirDeclaredTypes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const auto [code, out] = runCommand(arguments);
        QVERIFY2(code == 0, QJsonDocument(out).toJson().constData());
        QCOMPARE(out.value(QStringLiteral("data")).toObject().value(key).toString(), value);
    }

    // The tool answers first and then notes its usage record, waiting at
    // most a second for the queue's lock: a lock that stays taken costs the
    // record, never the answer or the tool's exit.
    void aTakenUsageLockHoldsNothingBack()
    {
        const int lock = ::open(QFile::encodeName(paths().usageLockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        const auto release = qScopeGuard([lock] { ::close(lock); });
        QCOMPARE(::flock(lock, LOCK_EX), 0);

        QProcess command;
        command.setProcessEnvironment(childEnvironment());
        command.start(ombrixAgentBinary(), {QStringLiteral("categories")});
        QVERIFY2(command.waitForFinished(30000), "the tool waited for the lock");
        QCOMPARE(command.exitCode(), 0);
        QVERIFY(QJsonDocument::fromJson(command.readAllStandardOutput()).object().value(QStringLiteral("ok")).toBool());

        QProcess child;
        QVERIFY(startMcp(child));
        QCOMPARE(call(child, toolCall(1, QStringLiteral("list_categories"), {})).value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(call(child, request(2, QStringLiteral("ping"))).value(QStringLiteral("id")).toInt(), 2);
        child.closeWriteChannel();
        QVERIFY2(child.waitForFinished(30000), "the MCP server waited for the lock");
        QVERIFY(!QFileInfo::exists(paths().usageQueueFile) || QFileInfo(paths().usageQueueFile).size() == 0);
    }

    // The tool reads the settings and never changes them: a damaged
    // settings file stays where it is for the application to set aside.
    void aDamagedSettingsFileIsLeftToTheApplication()
    {
        const QString file = m_fixture->settings.filePath();
        const QByteArray damaged = "{\"agentEditsEnabled\": tru";
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(damaged);
        }
        for (const QString& command : {QStringLiteral("categories"), QStringLiteral("status")}) {
            QCOMPARE(runCommand({command}).first, 0);
            QFile in(file);
            QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(command));
            QCOMPARE(in.readAll(), damaged);
            QVERIFY2(QDir(QFileInfo(file).path()).entryList({QStringLiteral("*.unreadable")}, QDir::Files).isEmpty(),
                     qPrintable(command));
        }
    }

    // A named pipe in the settings file's place is not waited on: the tool
    // reads no settings from it and answers.
    void aPipeForSettingsHoldsNothingUp()
    {
        const QString file = m_fixture->settings.filePath();
        QVERIFY(QFile::remove(file));
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        QProcess child;
        child.setProcessEnvironment(childEnvironment());
        child.start(ombrixAgentBinary(), {QStringLiteral("categories")});
        QVERIFY(child.waitForStarted());
        QElapsedTimer clock;
        clock.start();
        while (child.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            child.waitForFinished(20);
        }
        const bool ended = child.state() == QProcess::NotRunning;
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the tool waited on the pipe");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }

    // What is wrong with a read or an edit is said as it is.
    void messagesSayWhatHappened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("a week before the year 1") << "week of 0001-01-01" << "invalid_argument" << "must be 0001-01-07 or later";
        QTest::newRow("no journal") << "missing" << "unavailable" << "was not found at";
        QTest::newRow("a folder for the journal") << "folder" << "unavailable" << "is a folder, not a database file.";
        QTest::newRow("a locked journal") << "locked" << "unavailable" << "locked by another program";
        QTest::newRow("an edit over 1 MiB") << "large edit" << "invalid_argument" << "The edit is too large";
        // A record id that is not a whole number is not a missing one.
        QTest::newRow("a record id of letters, read") << "activity abc" << "invalid_argument" << "record_id must be a whole number";
        QTest::newRow("a record id of letters, edit") << "update-activity abc" << "invalid_argument" << "record_id must be a whole number";
        QTest::newRow("a fractional record id, delete") << "delete-activity 4.5" << "invalid_argument" << "record_id must be a whole number";
    }

    void messagesSayWhatHappened()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, says);
        QTemporaryDir elsewhere;
        QMap<QString, QString> env;
        QStringList arguments{QStringLiteral("get_weekly"), QStringLiteral("--date"), QStringLiteral("0001-01-01")};
        sqlite3* holder = nullptr;
        const auto closeHolder = qScopeGuard([&holder] { sqlite3_close(holder); });
        if (kind == QLatin1String("missing") || kind == QLatin1String("folder")) {
            env.insert(QStringLiteral("OMBRIX_HOME"), elsewhere.path());
            if (kind == QLatin1String("folder"))
                QVERIFY(QDir(elsewhere.path()).mkpath(QStringLiteral("chunks.sqlite")));
            arguments = {QStringLiteral("timeline")};
        } else if (kind == QLatin1String("locked")) {
            m_fixture->close();
            QCOMPARE(sqlite3_open(QFile::encodeName(m_fixture->dbPath()).constData(), &holder), SQLITE_OK);
            QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
            arguments = {QStringLiteral("timeline"), QStringLiteral("--date"), m_day};
        } else if (kind.contains(QLatin1String("activity "))) {
            const QStringList words = kind.split(u' ');
            arguments = {words.first(), QStringLiteral("--record-id"), words.last()};
            if (words.first() == QLatin1String("update-activity"))
                arguments << QStringLiteral("--title") << QStringLiteral("Renamed");
        } else if (kind == QLatin1String("large edit")) {
            // Over the command line's own limit for one word: the MCP way.
            QProcess child;
            QVERIFY(startMcp(child));
            const QJsonObject output = toolOutput(call(child, toolCall(1, QStringLiteral("create_category"),
                                                                       {{QStringLiteral("name"), QString(1100 * 1024, u'n')}})));
            child.closeWriteChannel();
            QVERIFY(child.waitForFinished(10000));
            const QJsonObject error = output.value(QStringLiteral("error")).toObject();
            QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
            QVERIFY2(error.value(QStringLiteral("message")).toString().contains(says), qPrintable(error.value(QStringLiteral("message")).toString()));
            return;
        }
        const auto [exit, out] = runCommand(arguments, env);
        QCOMPARE(exit, 1);
        const QJsonObject error = out.value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), code);
        const QString message = error.value(QStringLiteral("message")).toString();
        QVERIFY2(message.contains(says), qPrintable(message));
        if (kind != QLatin1String("missing"))
            QVERIFY2(!message.contains(QStringLiteral("recorded anything yet")), qPrintable(message));
    }

    // A journal this user may not read is there all the same: the tool says
    // permission denied, not that it was not found.
    void aJournalTheCallerMayNotReadIsNotCalledMissing()
    {
        const QByteArray folder = QFile::encodeName(m_fixture->appFolder());
        const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
        QProcess child;
        child.setProcessEnvironment(childEnvironment());
        if (OtherUser::isAvailable()) {
            // Root reads every file: the tool runs as another user, whom the
            // journal's private folder keeps out.
            child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(OtherUser::kUid),
                                                   QStringLiteral("--regid=%1").arg(OtherUser::kUid),
                                                   QStringLiteral("--clear-groups"), ombrixAgentBinary(),
                                                   QStringLiteral("timeline")});
        } else {
            QCOMPARE(::chmod(folder.constData(), 0), 0);
            child.start(ombrixAgentBinary(), {QStringLiteral("timeline")});
        }
        QVERIFY(child.waitForFinished(20000));
        const QByteArray errors = child.readAllStandardError();
        QCOMPARE(child.exitCode(), 1);
        const QJsonObject error = QJsonDocument::fromJson(errors.mid(errors.indexOf('{'))).object().value(QStringLiteral("error")).toObject();
        QCOMPARE(error.value(QStringLiteral("code")).toString(), QStringLiteral("unavailable"));
        const QString message = error.value(QStringLiteral("message")).toString();
        QVERIFY2(message.contains(QStringLiteral("permission denied")) && !message.contains(QStringLiteral("not found")),
                 errors.constData());
    }

    // get_weekly for a day D sums exactly the seven days D-6 to D.
    void theWeekIsTheSevenDaysEndingOnTheDate()
    {
        TimelineSeed seed(m_fixture->storage());
        const QDate day = QDate::fromString(m_day, Qt::ISODate);
        const auto cardOn = [&](int offset, int minutes) {
            const QDateTime start(day.addDays(offset), QTime(14, 0));
            seed.card(start, start.addSecs(minutes * 60), QStringLiteral("Day %1").arg(offset), QStringLiteral("Reading"));
        };
        cardOn(-7, 7);  // the day before the week
        cardOn(-6, 11); // its first day
        cardOn(1, 13);  // the day after it
        const auto [code, out] = runCommand({QStringLiteral("weekly"), QStringLiteral("--date"), m_day});
        QCOMPARE(code, 0);
        const QJsonObject data = out.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("from")).toString(), day.addDays(-6).toString(Qt::ISODate));
        QCOMPARE(data.value(QStringLiteral("to")).toString(), m_day);
        QCOMPARE(data.value(QStringLiteral("total_minutes")).toInt(), 90 + 11); // the two seeded on D, and D-6
        const QJsonArray days = data.value(QStringLiteral("days")).toArray();
        QCOMPARE(days.size(), 7);
        QCOMPARE(days.first().toObject().value(QStringLiteral("total_minutes")).toInt(), 11);
        QCOMPARE(days.last().toObject().value(QStringLiteral("date")).toString(), m_day);
        QCOMPARE(days.last().toObject().value(QStringLiteral("total_minutes")).toInt(), 90);
        QJsonObject reading;
        for (const QJsonValue& category : data.value(QStringLiteral("categories")).toArray())
            if (category.toObject().value(QStringLiteral("name")).toString() == QLatin1String("Reading"))
                reading = category.toObject();
        QCOMPARE(reading.value(QStringLiteral("minutes")).toInt(), 11);
    }

    // Without a date the tool answers for the logical day, which starts at
    // 04:00: at 02:00 that is still the day before.
    void todayStartsAtFourInTheMorning_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("today");
        QTest::newRow("02:00 the next morning") << "2026-03-10T02:00:00" << "2026-03-09";
        QTest::newRow("03:59 the next morning") << "2026-03-10T03:59:00" << "2026-03-09";
        QTest::newRow("04:00 the next morning") << "2026-03-10T04:00:00" << "2026-03-10";
    }

    void todayStartsAtFourInTheMorning()
    {
        QFETCH(QString, now);
        QFETCH(QString, today);
        const QMap<QString, QString> clock{{QStringLiteral("OMBRIX_TEST_CLOCK_START"), now}};
        auto [code, out] = runCommand({QStringLiteral("status")}, clock);
        QCOMPARE(code, 0);
        QCOMPARE(out.value(QStringLiteral("data")).toObject().value(QStringLiteral("today")).toString(), today);
        std::tie(code, out) = runCommand({QStringLiteral("daily")}, clock);
        QCOMPARE(code, 0);
        const QJsonObject data = out.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("date")).toString(), today);
        QCOMPARE(data.value(QStringLiteral("total_minutes")).toInt(), today == m_day ? 90 : 0);
    }

    // The tool cannot change the journal: its connection is read-only, so
    // frames in the write-ahead log that nobody checkpointed are read and
    // stay where they are, and the journal's bytes are the same after a call.
    void theJournalsBytesStayAsTheyWere()
    {
        m_fixture->close();
        const QByteArray db = QFile::encodeName(m_fixture->dbPath());
        sqlite3* writer = nullptr;
        QCOMPARE(sqlite3_open(db.constData(), &writer), SQLITE_OK);
        QCOMPARE(sqlite3_db_config(writer, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
        const QByteArray update = "UPDATE timeline_cards SET title = 'Only in the log' WHERE id = " + QByteArray::number(m_card);
        QCOMPARE(sqlite3_exec(writer, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_close(writer), SQLITE_OK);
        const auto bytesOf = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
        };
        const QByteArray mainBefore = bytesOf(m_fixture->dbPath());
        const QByteArray logBefore = bytesOf(m_fixture->dbPath() + QStringLiteral("-wal"));
        QVERIFY2(logBefore.size() > 32, "the write-ahead log holds no frames");

        const auto [code, out] = runCommand({QStringLiteral("get_activity_detail"), QStringLiteral("--record-id"), QString::number(m_card)});
        QCOMPARE(code, 0);
        QCOMPARE(out.value(QStringLiteral("data")).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Only in the log"));
        QVERIFY2(bytesOf(m_fixture->dbPath()) == mainBefore, "the database file changed");
        QVERIFY2(bytesOf(m_fixture->dbPath() + QStringLiteral("-wal")) == logBefore, "the write-ahead log changed");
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
