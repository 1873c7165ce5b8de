#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowPageBridge.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Core/Focus/FlowSessionTimeline.h"
#include "Platform/SettingsStore.h"

#include "Core/Focus/FlowTestDoubles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QUrl page(QStringLiteral("http://127.0.0.1:8123/flow/"));

// A bridge over a real mirror and timeline; the page's side is the list of
// messages the bridge asked the web view to run.
struct BridgeFixture : ManualMirrorStack, FlowPageMessages {
    QList<QUrl> opened;
    std::optional<QString> token = QStringLiteral("secret-token");
    std::unique_ptr<FlowPageBridge> bridge;

    BridgeFixture()
    {
        bridge = std::make_unique<FlowPageBridge>(FlowPageBridge::Dependencies{
            mirror, timeline, clock, page, [this] { return token; }, QStringLiteral("https://api.example.test"),
            QStringLiteral("1.2.3"), [this](const QUrl& url) { opened.append(url); }});
        bridge->setScriptRunner([this](const QString& script) { record(script); });
    }
    void send(const QString& command, const QString& id, const QVariantMap& payload = {}, const QUrl& origin = page)
    {
        bridge->receive({{QStringLiteral("command"), command}, {QStringLiteral("id"), id}, {QStringLiteral("payload"), payload}}, origin);
    }
};

} // namespace

class TestFlowPageBridge : public QObject {
    Q_OBJECT

private slots:
    void theHandshakeComesBeforeQueuedEvents()
    {
        BridgeFixture f;
        f.send(QStringLiteral("state"), QStringLiteral("s1"), {{QStringLiteral("phase"), QStringLiteral("active")}});
        f.mirror.simulateDistraction(); // while the page loads: held back
        QCOMPARE(f.received.size(), 1);  // the state answer went at once
        f.send(QStringLiteral("ready"), QStringLiteral("r1"));
        const QJsonObject handshake = f.answer(QStringLiteral("r1")).value(QStringLiteral("payload")).toObject();
        QCOMPARE(handshake.value(QStringLiteral("bridgeVersion")).toInt(), 1);
        QCOMPARE(handshake.value(QStringLiteral("token")).toString(), QStringLiteral("secret-token"));
        QCOMPARE(handshake.value(QStringLiteral("backendURL")).toString(), QStringLiteral("https://api.example.test"));
        QCOMPARE(handshake.value(QStringLiteral("nativeState")).toObject().value(QStringLiteral("phase")).toString(), QStringLiteral("active"));
        QCOMPARE(f.received.size(), 3);
        QCOMPARE(f.received.at(2).value(QStringLiteral("event")).toString(), QStringLiteral("distractionSimulated"));
        QVERIFY(f.bridge->pageIsReady());
    }

    void aHandshakeWithoutATokenLeavesItOut()
    {
        BridgeFixture f;
        f.token.reset();
        f.send(QStringLiteral("ready"), QStringLiteral("r1"));
        QVERIFY(!f.answer(QStringLiteral("r1")).value(QStringLiteral("payload")).toObject().contains(QStringLiteral("token")));
        f.send(QStringLiteral("getToken"), QStringLiteral("t1"));
        QVERIFY(f.answer(QStringLiteral("t1")).value(QStringLiteral("payload")).toObject().value(QStringLiteral("token")).isNull());
    }

    void commandsAreAnsweredOrRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QVariantMap>("payload");
        QTest::addColumn<QString>("error"); // "" for success
        QTest::newRow("bad phase") << "state" << QVariantMap{{"phase", "paused"}} << "invalid state payload";
        QTest::newRow("break") << "state" << QVariantMap{{"phase", "break"}} << "";
        QTest::newRow("mail link") << "openExternal" << QVariantMap{{"url", "mailto:a@b.c"}} << "invalid url";
        QTest::newRow("file link") << "openExternal" << QVariantMap{{"url", "file:///etc/passwd"}} << "invalid url";
        QTest::newRow("no url") << "openExternal" << QVariantMap{{"url", 5}} << "invalid url";
        QTest::newRow("web link without a host") << "openExternal" << QVariantMap{{"url", "http:///etc/passwd"}} << "invalid url";
        QTest::newRow("secure link without a host") << "openExternal" << QVariantMap{{"url", "https:relative/path"}} << "invalid url";
        QTest::newRow("http link") << "openExternal" << QVariantMap{{"url", "http://example.org/x"}} << "";
        QTest::newRow("unknown") << "dance" << QVariantMap() << "unknown command: dance";
    }
    void commandsAreAnsweredOrRefused()
    {
        QFETCH(QString, command);
        QFETCH(QVariantMap, payload);
        QFETCH(QString, error);
        BridgeFixture f;
        f.send(command, QStringLiteral("c1"), payload);
        const QJsonObject answer = f.answer(QStringLiteral("c1"));
        QCOMPARE(answer.value(QStringLiteral("ok")).toBool(), error.isEmpty());
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), error);
        if (command == QStringLiteral("state"))
            QCOMPARE(f.mirror.snapshot().phase, error.isEmpty() ? FlowPhase::onBreak : FlowPhase::idle);
        if (command == QStringLiteral("openExternal"))
            QCOMPARE(f.opened.size(), error.isEmpty() ? 1 : 0);
    }

    void anotherOriginGetsNeitherTheSessionNorTheToken()
    {
        BridgeFixture f;
        const QUrl elsewhere(QStringLiteral("https://evil.example/flow/"));
        f.send(QStringLiteral("ready"), QStringLiteral("r1"), {}, elsewhere);
        f.send(QStringLiteral("getToken"), QStringLiteral("t1"), {}, elsewhere);
        f.send(QStringLiteral("state"), QStringLiteral("s1"), {{QStringLiteral("phase"), QStringLiteral("active")}},
               QUrl(QStringLiteral("http://127.0.0.1:9999/flow/")));
        for (const QString& id : {QStringLiteral("r1"), QStringLiteral("t1"), QStringLiteral("s1")})
            QCOMPARE(f.answer(id).value(QStringLiteral("error")).toString(), QStringLiteral("untrusted origin"));
        for (const QJsonObject& message : f.received)
            QVERIFY(!QJsonDocument(message).toJson().contains("secret-token"));
        QCOMPARE(f.mirror.snapshot().phase, FlowPhase::idle);
        QVERIFY(!f.bridge->pageIsReady());
    }

    // Only the configured page's own origin is trusted: scheme, host and port
    // must each match, whatever the path.
    void onlyTheConfiguredOriginIsTrusted_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("the page itself") << "http://127.0.0.1:8123/flow/" << true;
        QTest::newRow("another path on it") << "http://127.0.0.1:8123/other" << true;
        QTest::newRow("another host") << "http://evil.example:8123/flow/" << false;
        QTest::newRow("another name for loopback") << "http://localhost:8123/flow/" << false;
        QTest::newRow("another scheme") << "https://127.0.0.1:8123/flow/" << false;
        QTest::newRow("another port") << "http://127.0.0.1:8124/flow/" << false;
        QTest::newRow("no port") << "http://127.0.0.1/flow/" << false;
    }
    void onlyTheConfiguredOriginIsTrusted()
    {
        QFETCH(QString, origin);
        QFETCH(bool, trusted);
        BridgeFixture f;
        f.send(QStringLiteral("getToken"), QStringLiteral("t1"), {}, QUrl(origin));
        const QJsonObject answer = f.answer(QStringLiteral("t1"));
        QCOMPARE(answer.value(QStringLiteral("error")).toString(), trusted ? QString() : QStringLiteral("untrusted origin"));
        QCOMPARE(answer.value(QStringLiteral("payload")).toObject().value(QStringLiteral("token")).toString(),
                 trusted ? QStringLiteral("secret-token") : QString());
    }

    void getTimelineClosesAnOpenBreakFirst()
    {
        BridgeFixture f;
        f.timeline.begin(f.clock.now());
        f.timeline.beginBreak(f.clock.now());
        f.clock.advance(60);
        f.send(QStringLiteral("getTimeline"), QStringLiteral("g1"));
        const QJsonObject payload = f.answer(QStringLiteral("g1")).value(QStringLiteral("payload")).toObject();
        QVERIFY(f.timeline.breaks().first().end.has_value());
        QCOMPARE(payload.value(QStringLiteral("file")).toString(), f.timeline.filePath());
        QVERIFY(payload.value(QStringLiteral("activities")).isArray());
    }

    void messagesWithoutACommandOrIdAreNotAnswered()
    {
        BridgeFixture f;
        f.bridge->receive({{QStringLiteral("id"), QStringLiteral("x")}}, page);
        f.bridge->receive({{QStringLiteral("command"), QStringLiteral("state")}, {QStringLiteral("payload"), 3}}, page);
        QTest::qWait(50);
        QVERIFY(f.received.isEmpty());
    }

    void theOverrideIsServedOnlyOverHttpsOrLoopback_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("served");
        const QString builtIn = FlowWebConfiguration::builtInPage().toString();
        QTest::newRow("https") << "https://focus.example/flow/" << "https://focus.example/flow/";
        QTest::newRow("loopback http") << "http://127.0.0.1:8123/flow/" << "http://127.0.0.1:8123/flow/";
        QTest::newRow("localhost") << "http://localhost:9/flow/" << "http://localhost:9/flow/";
        QTest::newRow("plain http") << "http://focus.example/flow/" << builtIn;
        QTest::newRow("file") << "file:///tmp/flow.html" << builtIn;
        QTest::newRow("not a url") << "::" << builtIn;
    }
    void theOverrideIsServedOnlyOverHttpsOrLoopback()
    {
        QFETCH(QString, override);
        QFETCH(QString, served);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("settings.json")));
        settings.setString(FlowWebConfiguration::overrideKey(), override);
        QCOMPARE(FlowWebConfiguration::url(settings).toString(), served);
    }
};

QTEST_GUILESS_MAIN(TestFlowPageBridge)
#include "tst_flow_page_bridge.moc"
