#include "Core/AgentAccess/AgentBridgeServer.h"
#include "Core/AgentAccess/AgentWriteHandlers.h"
#include "Platform/UnixSocket.h"
#include "helpers/BridgeClient.h"
#include "helpers/HeldConnections.h"
#include "helpers/OtherUser.h"
#include "helpers/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

class TestAgentBridgeServer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    bool m_edits = true;
    QList<QPair<QString, QJsonObject>> m_calls;

    QString socketFile() const { return QDir(m_dir.path()).filePath(QStringLiteral("run/ombrix/agent.sock")); }
    QString logFile() const { return QDir(m_dir.path()).filePath(QStringLiteral("agent-writes.log")); }

    AgentBridgeServer::Dependencies deps()
    {
        AgentBridgeServer::Dependencies deps;
        deps.socketFile = socketFile();
        deps.writeLogFile = logFile();
        deps.editsEnabled = [this] { return m_edits; };
        deps.handle = [this](const QString& operation, const QJsonObject& arguments) -> QJsonObject {
            m_calls.append({operation, arguments});
            if (operation == QLatin1String("category_add") && !arguments.contains(QStringLiteral("name")))
                throw AgentWriteError{QStringLiteral("invalid_argument"), QStringLiteral("A category name is required.")};
            if (operation == QLatin1String("explode"))
                throw std::runtime_error("disk I/O error");
            return {{QStringLiteral("message"), QStringLiteral("did ") + operation}};
        };
        return deps;
    }

    // Sends the bytes and waits for the whole exchange, keeping the GUI thread going.
    BridgeExchange exchange(const QByteArray& bytes, bool endSending = true, int timeoutMs = 10000)
    {
        auto future = bridgeExchange(socketFile(), bytes, endSending, timeoutMs);
        // The client thread ends by its own time-out, so this wait is bounded.
        while (future.wait_for(5ms) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return future.get();
    }

    static QJsonObject replyObject(const BridgeExchange& e)
    {
        return QJsonDocument::fromJson(e.reply).object();
    }

    // A blocking connection to the bridge that has sent nothing yet.
    int connectedClient() const
    {
        sockaddr_un address{};
        if (!UnixSocket::fillAddress(socketFile(), address))
            return -1;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        ::close(fd);
        return -1;
    }

    // What the server sends until it closes the connection (10 s at most).
    static QByteArray readUntilClosed(int fd)
    {
        QByteArray bytes;
        pollfd p{fd, POLLIN, 0};
        char chunk[4096];
        while (::poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            bytes.append(chunk, n);
        }
        return bytes;
    }

    QStringList logLines() const
    {
        QFile file(logFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        m_edits = true;
        m_calls.clear();
        QFile::remove(logFile());
    }

    void requestLinesAndTheirReplies_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("editsOn");
        QTest::addColumn<QString>("code"); // empty: success

        const QByteArray good = R"({"operation":"goal_set","protocol_version":1,"arguments":{"focus_minutes":30}})";
        QTest::newRow("not json") << QByteArray("hello\n") << true << "protocol_error";
        QTest::newRow("top level array") << QByteArray("[1,2]\n") << true << "protocol_error";
        QTest::newRow("no operation") << QByteArray(R"({"protocol_version":1})" "\n") << true << "protocol_error";
        QTest::newRow("operation not text") << QByteArray(R"({"operation":7,"protocol_version":1})" "\n") << true
                                            << "protocol_error";
        QTest::newRow("no operation and wrong version") << QByteArray(R"({"protocol_version":2})" "\n") << true
                                                        << "protocol_error";
        QTest::newRow("version as text") << QByteArray(R"({"operation":"goal_set","protocol_version":"1"})" "\n") << true
                                         << "protocol_mismatch";
        QTest::newRow("version 2") << QByteArray(R"({"operation":"goal_set","protocol_version":2})" "\n") << true
                                   << "protocol_mismatch";
        QTest::newRow("version missing") << QByteArray(R"({"operation":"goal_set"})" "\n") << true << "protocol_mismatch";
        QTest::newRow("edits off") << good + '\n' << false << "edits_disabled";
        QTest::newRow("edits off, unknown operation")
            << QByteArray(R"({"operation":"nope","protocol_version":1})" "\n") << false << "edits_disabled";
        QTest::newRow("arguments as array reach the operation as {}")
            << QByteArray(R"({"operation":"category_add","protocol_version":1,"arguments":["Work"]})" "\n") << true
            << "invalid_argument";
        QTest::newRow("other failure") << QByteArray(R"({"operation":"explode","protocol_version":1})" "\n") << true
                                       << "internal_error";
        QTest::newRow("nothing sent") << QByteArray() << true << "protocol_error";
        QTest::newRow("no line feed, end of stream") << good << true << "";
        QTest::newRow("two lines: the first is answered")
            << good + "\n" + R"({"operation":"x","protocol_version":2})" "\n" << true << "";
    }

    void requestLinesAndTheirReplies()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, editsOn);
        QFETCH(QString, code);
        m_edits = editsOn;
        AgentBridgeServer server(deps());
        QVERIFY(server.start());

        const BridgeExchange e = exchange(request);
        QVERIFY(e.connected);
        QVERIFY(e.closed);
        QVERIFY2(e.reply.endsWith('\n') && e.reply.count('\n') == 1, e.reply.constData());
        const QJsonObject reply = replyObject(e);
        if (code.isEmpty()) {
            QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), true);
            QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString(),
                     QStringLiteral("did goal_set"));
            QCOMPARE(logLines().size(), 1);
        } else {
            QCOMPARE(reply.value(QStringLiteral("ok")).toBool(), false);
            QCOMPARE(reply.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toString(), code);
            QVERIFY(logLines().isEmpty());
        }
        if (code == QLatin1String("invalid_argument"))
            QCOMPARE(m_calls.value(0).second, QJsonObject());
        if (code == QLatin1String("edits_disabled"))
            QVERIFY(m_calls.isEmpty());
    }

    void theSizeCapIsOneMebibyte()
    {
        AgentBridgeServer server(deps());
        QVERIFY(server.start());
        // A request of exactly 1,048,576 bytes before its line feed is processed.
        QByteArray prefix = "{\"operation\":\"goal_set\",\"protocol_version\":1,\"pad\":\"";
        QByteArray exact = prefix + QByteArray(AgentBridgeServer::kMaxRequestBytes - prefix.size() - 2, 'x') + "\"}";
        QCOMPARE(exact.size(), AgentBridgeServer::kMaxRequestBytes);
        BridgeExchange e = exchange(exact + '\n');
        QCOMPARE(replyObject(e).value(QStringLiteral("ok")).toBool(), true);

        // One byte more: closed without a reply, nothing processed.
        m_calls.clear();
        exact.insert(prefix.size(), 'x');
        e = exchange(exact + '\n');
        QVERIFY(e.closed);
        QVERIFY(e.reply.isEmpty());
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(logLines().size(), 1);
    }

    void aSilentClientTimesOutWhileTheNextIsServed()
    {
        AgentBridgeServer server(deps()); // the real five-second limit
        QVERIFY(server.start());
        auto silent = bridgeExchange(socketFile(), {}, false, 20000);
        QTest::qWait(100);
        const BridgeExchange served = exchange(R"({"operation":"goal_set","protocol_version":1})" "\n");
        QCOMPARE(replyObject(served).value(QStringLiteral("ok")).toBool(), true);
        // The second client got its answer while the silent one was still held.
        QVERIFY(silent.wait_for(0ms) != std::future_status::ready);
        QTRY_VERIFY_WITH_TIMEOUT(silent.wait_for(0ms) == std::future_status::ready, 20000);
        const BridgeExchange dropped = silent.get();
        QVERIFY(dropped.connected);
        QVERIFY(dropped.closed);
        QVERIFY(dropped.reply.isEmpty());
    }

    void anotherUserIsClosedUnanswered()
    {
        AgentBridgeServer::Dependencies d = deps();
        d.allowedUid = ::getuid() + 1;
        AgentBridgeServer server(d);
        QVERIFY(server.start());
        const BridgeExchange e = exchange(R"({"operation":"goal_set","protocol_version":1})" "\n");
        QVERIFY(e.connected);
        QVERIFY(e.closed);
        QVERIFY(e.reply.isEmpty());
        QVERIFY(m_calls.isEmpty());
    }

    void theLogHoldsTheArgumentsAsReceived()
    {
        AgentBridgeServer server(deps());
        QVERIFY(server.start());
        exchange(R"({"operation":"activity_update","protocol_version":1,"arguments":{"record_id":4,"title":"Écrire"}})" "\n");
        exchange(R"({"operation":"category_add","protocol_version":1})" "\n"); // refused: no line
        const QStringList lines = logLines();
        QCOMPARE(lines.size(), 1);
        const QJsonObject entry = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(entry.value(QStringLiteral("operation")).toString(), QStringLiteral("activity_update"));
        QCOMPARE(entry.value(QStringLiteral("arguments")).toObject(),
                 (QJsonObject{{QStringLiteral("record_id"), 4}, {QStringLiteral("title"), QStringLiteral("Écrire")}}));
        QVERIFY(QDateTime::fromString(entry.value(QStringLiteral("at")).toString(), Qt::ISODate).isValid());
        QVERIFY(entry.value(QStringLiteral("at")).toString().endsWith(QLatin1Char('Z')));
        QCOMPARE(TestEnvironment::fileMode(logFile()), 0600);
    }

    void theSocketIsPrivateAndItsLifeIsOrderly()
    {
        AgentBridgeServer server(deps());
        QVERIFY(server.start());
        QVERIFY(server.start()); // a second start keeps the one listener
        QCOMPARE(TestEnvironment::fileMode(socketFile()), 0600);
        QCOMPARE(TestEnvironment::fileMode(QFileInfo(socketFile()).path()), 0700);

        // A stop followed at once by a start keeps the new socket file.
        server.stop();
        server.stop();
        QVERIFY(server.start());
        QTest::qWait(200);
        QVERIFY(QFileInfo::exists(socketFile()));
        QCOMPARE(replyObject(exchange(R"({"operation":"goal_set","protocol_version":1})" "\n"))
                     .value(QStringLiteral("ok")).toBool(), true);
        server.stop();
        QTRY_VERIFY(!QFileInfo::exists(socketFile()));
    }

    // At the quit the bridge stops, and the quit waits for the edit it is
    // serving, which waits for the GUI thread (the category list lives
    // there) while no event loop runs any more: the wait gives up at its
    // deadline, and lets the edit through when it hands over the GUI
    // thread's queued calls; the edit is answered and the listener ends.
    void stoppingWaitsForTheEditUnderWayThatNeedsTheGuiThread()
    {
        QObject guiSide;
        std::atomic<bool> entered{false};
        AgentBridgeServer::Dependencies d = deps();
        d.handle = [&guiSide, &entered](const QString& operation, const QJsonObject&) -> QJsonObject {
            entered = true;
            QString ranOn;
            QMetaObject::invokeMethod(
                &guiSide, [&ranOn] { ranOn = QThread::currentThread()->objectName(); }, Qt::BlockingQueuedConnection);
            return {{QStringLiteral("message"), QStringLiteral("did ") + operation + QStringLiteral(" on ") + ranOn}};
        };
        QThread::currentThread()->setObjectName(QStringLiteral("gui"));
        AgentBridgeServer server(d);
        QVERIFY(server.start());
        auto reply = bridgeExchange(socketFile(), R"({"operation":"goal_set","protocol_version":1})" "\n", true, 10000);
        const QDeadlineTimer limit(10000);
        while (!entered && !limit.hasExpired())
            QThread::msleep(5);
        QVERIFY(entered);

        server.stop();
        QVERIFY(!server.waitUntilStopped(QDeadlineTimer(200)));
        QVERIFY(server.waitUntilStopped(QDeadlineTimer(10000), [&guiSide] {
            QCoreApplication::sendPostedEvents(&guiSide, QEvent::MetaCall);
        }));
        QCOMPARE(reply.wait_for(10s), std::future_status::ready);
        QCOMPARE(replyObject(reply.get()).value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("did goal_set on gui"));
    }

    // At the application's quit the bridge takes no more connections, and
    // the edit under way is finished and answered. The socket file stays; the
    // next start replaces it.
    void theQuitFinishesTheEditUnderWayAndLeavesTheSocketFile()
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> finish{false};
        AgentBridgeServer::Dependencies d = deps();
        d.handle = [&entered, &finish](const QString& operation, const QJsonObject&) -> QJsonObject {
            entered = true;
            while (!finish)
                std::this_thread::sleep_for(5ms);
            return {{QStringLiteral("message"), QStringLiteral("did ") + operation}};
        };
        AgentBridgeServer server(d);
        QVERIFY(server.start());
        const QByteArray request = R"({"operation":"goal_set","protocol_version":1})" "\n";
        auto underWay = bridgeExchange(socketFile(), request, true, 10000);
        QVERIFY(QTest::qWaitFor([&] { return entered.load(); }, 10000));

        server.stopForQuit();
        QVERIFY(!server.isListening());
        QVERIFY(!UnixSocket::answersAt(socketFile()));
        QVERIFY(!exchange(request).connected);
        finish = true;
        QVERIFY(server.waitUntilStopped(QDeadlineTimer(10000)));
        QCOMPARE(underWay.wait_for(10s), std::future_status::ready);
        const QJsonObject reply = replyObject(underWay.get());
        QCOMPARE(reply.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toString(),
                 QStringLiteral("did goal_set"));
        QCOMPARE(logLines().size(), 1);
        struct stat left{};
        QCOMPARE(::lstat(QFile::encodeName(socketFile()).constData(), &left), 0);
        QVERIFY(S_ISSOCK(left.st_mode));

        AgentBridgeServer next(deps());
        QVERIFY2(next.start(), qPrintable(next.errorString()));
        QCOMPARE(replyObject(exchange(request)).value(QStringLiteral("ok")).toBool(), true);
    }

    // Idle connections take no more of the process than the few the bridge
    // reads at once: with descriptors to spare for only a few dozen, a
    // request still gets its answer during a flood and while silent peers
    // fill every place.
    void aFloodOfIdleConnectionsLeavesRequestsAnswered()
    {
        AgentBridgeServer server(deps());
        QVERIFY(server.start());
        const QByteArray request = R"({"operation":"goal_set","protocol_version":1})" "\n";
        DescriptorLimit limit(64);

        HeldConnections flood(QStringLiteral("flood"), socketFile(), 400);
        const QByteArray floodReport = flood.report();
        QVERIFY2(floodReport == "connected 400", floodReport.constData());
        QCOMPARE(replyObject(exchange(request)).value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(flood.release());

        HeldConnections silent(QStringLiteral("hold"), socketFile(), AgentBridgeServer::kMaxClients);
        const QByteArray silentReport = silent.report();
        QVERIFY2(silentReport.startsWith("holding "), silentReport.constData());
        QCOMPARE(replyObject(exchange(request)).value(QStringLiteral("ok")).toBool(), true);

        // A client whose line comes a moment after it connected (its thread
        // held up on a busy machine) keeps its place meanwhile, though the
        // silent peers come straight back each time one of them is closed.
        const int late = connectedClient();
        QVERIFY(late >= 0);
        std::this_thread::sleep_for(300ms);
        QCOMPARE(::send(late, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        const QByteArray lateReply = readUntilClosed(late);
        ::close(late);
        QCOMPARE(QJsonDocument::fromJson(lateReply).object().value(QStringLiteral("ok")).toBool(), true);

        QVERIFY(silent.isHolding());
        QVERIFY(silent.release());

        // A thousand peers waiting in a blocking connect() on the full queue,
        // each back as soon as it is closed: a request is still answered.
        HeldConnections waiting(QStringLiteral("block"), socketFile(), 1000);
        const QByteArray waitingReport = waiting.report();
        QVERIFY2(waitingReport == "blocking 1000", waitingReport.constData());
        QCOMPARE(replyObject(exchange(request)).value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(waiting.isHolding());
        QCOMPARE(logLines().size(), 4);
    }

    // A connection closed for want of a place before its line was read is
    // told so, and nothing of it is done: its client may try again.
    void aConnectionPushedOutUnreadIsToldTheBridgeIsBusy()
    {
        AgentBridgeServer server(deps());
        QVERIFY(server.start());
        QList<int> silent;
        const auto closeAll = qScopeGuard([&] {
            for (const int fd : std::as_const(silent))
                ::close(fd);
        });
        // One more silent connection than there are places, all of this process.
        for (int i = 0; i <= AgentBridgeServer::kMaxClients; ++i) {
            silent.append(connectedClient());
            QVERIFY(silent.last() >= 0);
        }
        const QByteArray pushedOut = readUntilClosed(silent.first());
        QCOMPARE(pushedOut, QJsonDocument(AgentBridgeServer::busyFailure()).toJson(QJsonDocument::Compact) + '\n');
        // The newest keeps its place, and its line is answered when it comes.
        const QByteArray request = R"({"operation":"goal_set","protocol_version":1})" "\n";
        QCOMPARE(::send(silent.last(), request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
        QCOMPARE(QJsonDocument::fromJson(readUntilClosed(silent.last())).object().value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(m_calls.size(), 1);
    }

    // The socket's folder is this user's alone: a link in its place or
    // another user's folder is refused, and an own folder open to others is
    // closed before the socket goes in.
    void theSocketFolderMustBePrivate_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refusal"); // empty: the bridge starts
        QTest::newRow("a link to a private folder") << "link" << "is not a folder";
        QTest::newRow("another user's folder") << "other user" << "belongs to another user";
        QTest::newRow("own folder open to others") << "open" << "";
    }

    void theSocketFolderMustBePrivate()
    {
        QFETCH(QString, folder);
        QFETCH(QString, refusal);
        if (folder == QLatin1String("other user") && !OtherUser::isAvailable())
            QSKIP("giving a folder to another user needs root");
        const QString path = QFileInfo(socketFile()).path();
        const auto removeFolder = [&] {
            if (QFileInfo(path).isSymLink())
                QFile::remove(path);
            else
                QDir(path).removeRecursively();
        };
        removeFolder();
        const auto tidy = qScopeGuard(removeFolder); // the tests after this one make it afresh
        const QString elsewhere = QDir(m_dir.path()).filePath(QStringLiteral("elsewhere"));
        if (folder == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        } else {
            QVERIFY(QDir().mkpath(path));
            if (folder == QLatin1String("other user"))
                QCOMPARE(::chown(QFile::encodeName(path).constData(), OtherUser::kUid, OtherUser::kUid), 0);
            else
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        }

        AgentBridgeServer server(deps());
        const bool started = server.start();
        if (folder == QLatin1String("link"))
            QVERIFY(!QFileInfo::exists(QDir(elsewhere).filePath(QStringLiteral("agent.sock"))));
        if (refusal.isEmpty()) {
            QVERIFY2(started, qPrintable(server.errorString()));
            QCOMPARE(TestEnvironment::fileMode(path), 0700);
        } else {
            QVERIFY(!started);
            QVERIFY2(server.errorString().contains(refusal) && server.errorString().contains(path),
                     qPrintable(server.errorString()));
        }
    }

    void aLeftoverSocketIsReplacedButALiveOneIsNot()
    {
        QDir().mkpath(QFileInfo(socketFile()).path());
        const QByteArray path = QFile::encodeName(socketFile());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QCOMPARE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        QCOMPARE(::listen(other, 1), 0);

        // Another program answers there: its socket stays, the bridge does not start.
        AgentBridgeServer server(deps());
        QVERIFY(!server.start());
        QVERIFY(server.errorString().contains(QStringLiteral("another program")));
        QVERIFY(QFileInfo::exists(socketFile()));

        // Once it has gone (its file left behind), the bridge takes the place.
        ::close(other);
        QVERIFY(server.start());
        QCOMPARE(replyObject(exchange(R"({"operation":"goal_set","protocol_version":1})" "\n"))
                     .value(QStringLiteral("ok")).toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestAgentBridgeServer)
#include "tst_agent_bridge_server.moc"
