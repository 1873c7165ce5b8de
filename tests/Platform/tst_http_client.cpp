#include "Platform/CancellationToken.h"
#include "Platform/HttpClient.h"
#include "helpers/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <thread>

class TestHttpClient : public QObject {
    Q_OBJECT

private:
    HttpRequest get(const LoopbackHttpServer& server, const QString& path, double timeout = 10)
    {
        HttpRequest request;
        request.url = QUrl(server.baseUrl() + path);
        request.timeoutSeconds = timeout;
        return request;
    }

private slots:
    void sendsRequestAndReturnsStatusHeadersAndBody_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("ok") << 200;
        QTest::newRow("client error keeps its body") << 404;
        QTest::newRow("server error keeps its body") << 503;
    }
    void sendsRequestAndReturnsStatusHeadersAndBody()
    {
        QFETCH(int, status);
        LoopbackHttpServer server;
        LoopbackResponse scripted = LoopbackResponse::json(status, R"({"answer":42})");
        scripted.headers.append(qMakePair(QByteArray("X-Goog-Upload-URL"), QByteArray("https://example.test/u")));
        server.enqueue(scripted);
        HttpClient client;
        HttpRequest request = get(server, QStringLiteral("/v1/thing?alt=sse"));
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"}, {"x-goog-api-key", "k"}};
        request.body = R"({"q":1})";

        const HttpResponse response = client.send(request);

        QCOMPARE(response.outcome, HttpResponse::Outcome::completed);
        QCOMPARE(response.status, status);
        QCOMPARE(response.body, QByteArray(R"({"answer":42})"));
        QCOMPARE(response.header("x-goog-upload-url").value_or(""), QByteArray("https://example.test/u"));
        const QList<LoopbackRequest> received = server.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        QCOMPARE(received[0].path, QStringLiteral("/v1/thing"));
        QCOMPARE(received[0].query.queryItemValue(QStringLiteral("alt")), QStringLiteral("sse"));
        QCOMPARE(received[0].header("X-Goog-Api-Key"), QByteArray("k"));
        QCOMPARE(received[0].body, QByteArray(R"({"q":1})"));
    }

    void redirectIsReturnedNotFollowed()
    {
        LoopbackHttpServer server;
        LoopbackResponse redirect;
        redirect.status = 302;
        redirect.headers = {{"Location", server.baseUrl().toUtf8() + "/elsewhere"}};
        server.enqueue(redirect);
        HttpClient client;
        const HttpResponse response = client.send(get(server, QStringLiteral("/start")));
        QCOMPARE(response.status, 302);
        QCOMPARE(server.requests().size(), 1);
    }

    void timeOutIsRecordedAsTimeOut()
    {
        LoopbackHttpServer server;
        LoopbackResponse slow = LoopbackResponse::json(200, "{}");
        slow.delayMs = 3000;
        server.enqueue(slow);
        HttpClient client;
        const HttpResponse response = client.send(get(server, QStringLiteral("/slow"), 0.3));
        QCOMPARE(response.outcome, HttpResponse::Outcome::timedOut);
        QCOMPARE(response.status, 0);
        QVERIFY2(response.elapsedSeconds < 2.0, qPrintable(QString::number(response.elapsedSeconds)));
    }

    void timeOutCountsFromLastProgressWhileStreaming()
    {
        LoopbackHttpServer server;
        LoopbackResponse trickle;
        trickle.chunks = {"a\n", "b\n", "c\n", "d\n", "e\n"};
        trickle.chunkDelayMs = 200; // 1 s in all, each gap below the time-out
        server.enqueue(trickle);
        HttpClient client;
        const HttpResponse response = client.send(get(server, QStringLiteral("/trickle"), 0.6));
        QCOMPARE(response.outcome, HttpResponse::Outcome::completed);
        QCOMPARE(response.body, QByteArray("a\nb\nc\nd\ne\n"));
    }

    void cancelEndsRequestAndIsRecordedAsCancel()
    {
        LoopbackHttpServer server;
        LoopbackResponse never;
        never.hang = true;
        server.enqueue(never);
        HttpClient client;
        CancellationToken token;
        std::thread canceller([&token] {
            QThread::msleep(200);
            token.cancel();
        });
        const HttpResponse response = client.send(get(server, QStringLiteral("/hang"), 30), &token);
        canceller.join();
        QCOMPARE(response.outcome, HttpResponse::Outcome::cancelled);
        QVERIFY(response.elapsedSeconds < 5);
    }

    void alreadyCancelledTokenSendsNothing()
    {
        LoopbackHttpServer server;
        HttpClient client;
        CancellationToken token;
        token.cancel();
        QCOMPARE(client.send(get(server, QStringLiteral("/x")), &token).outcome, HttpResponse::Outcome::cancelled);
        QThread::msleep(100);
        QVERIFY(server.requests().isEmpty());
    }

    void networkFailuresAreRecordedWithTheirError()
    {
        HttpClient client;
        quint16 closedPort;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        HttpRequest refused;
        refused.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort));
        HttpResponse response = client.send(refused);
        QCOMPARE(response.outcome, HttpResponse::Outcome::networkError);
        QCOMPARE(response.networkError, QNetworkReply::ConnectionRefusedError);

        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest&) { // every retry of the client is dropped too
            LoopbackResponse drop;
            drop.dropConnection = true;
            return drop;
        });
        response = client.send(get(server, QStringLiteral("/drop")));
        QCOMPARE(response.outcome, HttpResponse::Outcome::networkError);
        QVERIFY(response.networkError != QNetworkReply::NoError);
    }

    void streamHandsOverLinesAsTheyArrive()
    {
        LoopbackHttpServer server;
        LoopbackResponse events;
        events.headers = {{"Content-Type", "text/event-stream"}};
        events.chunks = {"data: one\r\n\r\n", "data: t", "wo\n\n", "data: last"};
        events.chunkDelayMs = 300;
        server.enqueue(events);
        HttpClient client;
        QElapsedTimer clock;
        clock.start();
        QList<QByteArray> lines;
        qint64 firstLineAt = -1;
        const HttpResponse response = client.stream(get(server, QStringLiteral("/sse")), [&](const QByteArray& line) {
            if (firstLineAt < 0)
                firstLineAt = clock.elapsed();
            lines.append(line);
            return true;
        });
        QCOMPARE(response.outcome, HttpResponse::Outcome::completed);
        QCOMPARE(lines, (QList<QByteArray>{"data: one", "", "data: two", "", "data: last"}));
        QVERIFY2(firstLineAt < 600, "the first line must arrive before the stream ends");
        QVERIFY(clock.elapsed() >= 800);
    }

    void streamStopsWhenTheReaderSaysSo()
    {
        LoopbackHttpServer server;
        LoopbackResponse events;
        events.chunks = {"data: 1\n", "data: 2\n", "data: 3\n"};
        events.chunkDelayMs = 1000;
        server.enqueue(events);
        HttpClient client;
        QList<QByteArray> lines;
        const HttpResponse response = client.stream(get(server, QStringLiteral("/sse")), [&](const QByteArray& line) {
            lines.append(line);
            return false;
        });
        QCOMPARE(response.outcome, HttpResponse::Outcome::cancelled);
        QCOMPARE(lines, QList<QByteArray>{"data: 1"});
    }

    void replyBodiesAreCapped_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("bodyBytes");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::addColumn<bool>("kept");
        const qint64 mb = 1024 * 1024;
        QTest::newRow("announced length over the default") << false << 9 * mb << qint64(0) << false;
        QTest::newRow("unannounced length over the limit") << true << 3 * mb << mb << false;
        QTest::newRow("a caller that needs more says so") << true << 9 * mb << 16 * mb << true;
        QTest::newRow("exactly the limit") << false << mb << mb << true;
    }

    void replyBodiesAreCapped()
    {
        QFETCH(bool, chunked);
        QFETCH(qint64, bodyBytes);
        QFETCH(qint64, limit);
        QFETCH(bool, kept);
        LoopbackHttpServer server;
        LoopbackResponse big = LoopbackResponse::json(200, {});
        const qint64 chunkBytes = 256 * 1024;
        for (qint64 sent = 0; sent < bodyBytes; sent += chunkBytes) {
            const QByteArray chunk(int(std::min(chunkBytes, bodyBytes - sent)), 'x');
            if (chunked)
                big.chunks.append(chunk);
            else
                big.body += chunk;
        }
        server.enqueue(big);
        HttpClient client;
        HttpRequest request = get(server, QStringLiteral("/big"));
        if (limit > 0)
            request.maxResponseBytes = limit;
        const HttpResponse response = client.send(request);
        QCOMPARE(response.outcome, kept ? HttpResponse::Outcome::completed : HttpResponse::Outcome::tooLarge);
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body.size(), kept ? bodyBytes : 0);
    }

    // Bytes that keep coming, each well within the idle time-out, are still
    // cut off at the deadline.
    void deadlineEndsASteadyTrickle()
    {
        LoopbackHttpServer server;
        LoopbackResponse endless;
        for (int i = 0; i < 2000; ++i)
            endless.chunks.append("data: more\n");
        endless.chunkDelayMs = 20;
        server.enqueue(endless);
        HttpClient client;
        HttpRequest request = get(server, QStringLiteral("/endless"), 30);
        request.deadlineSeconds = 0.5;
        int lines = 0;
        const HttpResponse response = client.stream(request, [&lines](const QByteArray&) {
            ++lines;
            return true;
        });
        QCOMPARE(response.outcome, HttpResponse::Outcome::timedOut);
        QVERIFY(lines > 0);
        QVERIFY(lines < 2000);
    }

    // A stream hands over every line but keeps only the limit of its body; a
    // single line longer than the limit ends it.
    void streamKeepsWorkingPastTheBodyLimit()
    {
        LoopbackHttpServer server;
        LoopbackResponse events;
        for (int i = 0; i < 50; ++i)
            events.chunks.append(QByteArray("data: ") + QByteArray::number(1000 + i) + "\n");
        server.enqueue(events);
        LoopbackResponse oneLongLine;
        oneLongLine.chunks = {"data: short\n", QByteArray(300, 'y'), QByteArray(300, 'y') + "\n"};
        server.enqueue(oneLongLine);
        HttpClient client;
        HttpRequest request = get(server, QStringLiteral("/sse"));
        request.maxResponseBytes = 100;
        QList<QByteArray> lines;
        const auto collect = [&lines](const QByteArray& line) {
            lines.append(line);
            return true;
        };
        HttpResponse response = client.stream(request, collect);
        QCOMPARE(response.outcome, HttpResponse::Outcome::completed);
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines.last(), QByteArray("data: 1049"));
        QCOMPARE(response.body.size(), 100);

        lines.clear();
        response = client.stream(request, collect);
        QCOMPARE(response.outcome, HttpResponse::Outcome::tooLarge);
        QCOMPARE(lines.value(0), QByteArray("data: short"));
        QVERIFY(!lines.contains(QByteArray(600, 'y')));
    }

    void servesSeveralThreadsAtOnce()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest& request) {
            LoopbackResponse response = LoopbackResponse::json(200, request.path.toUtf8());
            response.delayMs = 400;
            return response;
        });
        HttpClient client;
        QList<QByteArray> bodies(4);
        std::vector<std::thread> threads;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] { bodies[i] = client.send(get(server, QStringLiteral("/%1").arg(i))).body; });
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(bodies, (QList<QByteArray>{"/0", "/1", "/2", "/3"}));
        QVERIFY2(clock.elapsed() < 1200, "requests of different threads run side by side");
    }
};

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_http_client.moc"
