// The Flow tab in the whole program: with "flowWebURLOverride" pointing at a
// page on 127.0.0.1, the tab loads it in a web view; the page talks to Ombrix
// over the bridge and starts a feisty session, which Ombrix stores and whose
// distraction agent it briefs (a fake `codex` on the login PATH). A page that
// fails to load shows "Couldn't load Flow", and "Retry" loads it again in a
// new web view.

#include "Core/Focus/FlowSessionState.h"
#include "helpers/AppSandbox.h"
#include "helpers/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include <atomic>

namespace {

// A focus page of a test: once the bridge is there it sends "ready", then a
// 25-minute feisty session, and reports each answer back to the server as
// /report?step=…&answer=… so the test sees what the page got.
const QByteArray kTestPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Test focus page</title></head>
<body><p>Test focus page</p>
<script>
function report(step, answer) {
  fetch("/report?step=" + step + "&answer=" + encodeURIComponent(JSON.stringify(answer)));
}
var handlers = {};
window.__ombrixFlow = { receive: function (message) {
  if (message.id && handlers[message.id]) handlers[message.id](message);
  else report("event", message);
} };
function send(command, id, payload, then) {
  handlers[id] = then;
  window.ombrixFlow.postMessage({ command: command, id: id, payload: payload || {} });
}
send("ready", "r1", {}, function (answer) {
  report("ready", answer);
  var now = Math.floor(Date.now() / 1000);
  send("state", "s1", { phase: "active", alertStyle: "feisty", alwaysOn: false, sessionStartedAt: now,
                        sessionEndsAt: now + 25 * 60, goals: ["Write the report"],
                        goalTasks: [{ id: "t1", title: "Write the report" }] },
       function (answer) { report("state", answer); });
});
</script></body></html>)";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

LoopbackResponse pageResponse()
{
    LoopbackResponse response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = kTestPage;
    return response;
}

// The page's report of one step, decoded; empty until it came.
QJsonObject reported(const LoopbackHttpServer& server, const QString& step)
{
    for (const LoopbackRequest& request : server.requests())
        if (request.path == u"/report"_qs && request.query.queryItemValue(u"step"_qs) == step)
            return QJsonDocument::fromJson(
                       request.query.queryItemValue(u"answer"_qs, QUrl::FullyDecoded).toUtf8())
                .object();
    return {};
}

QJsonObject storedSession(const AppSandbox& sandbox)
{
    const QByteArray bytes = QByteArray::fromBase64(sandbox.settings()
                                                        .value(FlowNativeSnapshot::settingsKey())
                                                        .toObject()
                                                        .value(u"$data"_qs)
                                                        .toString()
                                                        .toLatin1());
    return QJsonDocument::fromJson(bytes).object();
}

void prepare(AppSandbox& sandbox, const QString& pageUrl)
{
    QJsonObject settings{{u"didOnboard"_qs, true}, {u"isRecording"_qs, false}, {u"flowAgentTickSeconds"_qs, 5}};
    if (!pageUrl.isEmpty())
        settings.insert(u"flowWebURLOverride"_qs, pageUrl);
    sandbox.writeSettings(settings);
}

} // namespace

class FlowPageRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aPageOnLoopbackStartsASessionOverTheBridge()
    {
        LoopbackHttpServer server;
        server.setHandler([](const LoopbackRequest& request) {
            if (request.path == u"/flow/"_qs)
                return pageResponse();
            return LoopbackResponse::json(200, "{}");
        });
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(u"codex"_qs, QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/fixtures/agents/fake-agent"));
        const QString calls = sandbox.path(u"calls"_qs);
        QDir().mkpath(calls);
        sandbox.setVariable(u"FAKE_AGENT_DIR"_qs, calls);
        writeFile(calls + u"/stdout-1"_qs,
                  "{\"type\":\"thread.started\",\"thread_id\":\"thread-1\"}\n"
                  "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"{\\\"status\\\":\\\"on_task\\\"}\"}}\n");
        prepare(sandbox, server.baseUrl() + u"/flow/"_qs);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        // The handshake: the stored (idle) session, no token when none is stored.
        QTRY_VERIFY2_WITH_TIMEOUT(!reported(server, u"ready"_qs).isEmpty(), qPrintable(sandbox.output()), 90000);
        const QJsonObject handshake = reported(server, u"ready"_qs);
        QVERIFY(handshake.value(u"ok"_qs).toBool());
        const QJsonObject payload = handshake.value(u"payload"_qs).toObject();
        QCOMPARE(payload.value(u"bridgeVersion"_qs).toInt(), 1);
        QCOMPARE(payload.value(u"nativeState"_qs).toObject().value(u"phase"_qs).toString(), u"idle"_qs);
        QVERIFY(!payload.contains(u"token"_qs));

        // The session the page started is Ombrix's: stored, and its agent briefed.
        QTRY_VERIFY_WITH_TIMEOUT(!reported(server, u"state"_qs).isEmpty(), 30000);
        QVERIFY(reported(server, u"state"_qs).value(u"ok"_qs).toBool());
        QTRY_COMPARE_WITH_TIMEOUT(storedSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        const QJsonObject stored = storedSession(sandbox);
        QCOMPARE(stored.value(u"alertStyle"_qs).toString(), u"feisty"_qs);
        QCOMPARE(stored.value(u"goals"_qs).toArray().first().toString(), u"Write the report"_qs);
        // (The fake agent counts a call before it has read the whole prompt.)
        QTRY_VERIFY_WITH_TIMEOUT(readFile(calls + u"/stdin-1"_qs).contains("Write the report"), 60000);

        QVERIFY(sandbox.isRunning());
        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }

    void aPageThatFailsToLoadShowsTheCardAndRetryLoadsIt()
    {
        std::atomic<bool> serving = false;
        LoopbackHttpServer server;
        server.setHandler([&serving](const LoopbackRequest& request) {
            if (request.path == u"/flow/"_qs) {
                if (serving)
                    return pageResponse();
                LoopbackResponse dropped;
                dropped.dropConnection = true;
                return dropped;
            }
            return LoopbackResponse::json(200, "{}");
        });
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        prepare(sandbox, server.baseUrl() + u"/flow/"_qs);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(u"Flow"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Couldn't load Flow"_qs, {}, 90000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(reported(server, u"ready"_qs).isEmpty());

        serving = true;
        QVERIFY(sandbox.pressAccessible(u"Retry"_qs, u"push button"_qs));
        QTRY_VERIFY2_WITH_TIMEOUT(!reported(server, u"ready"_qs).isEmpty(), qPrintable(sandbox.accessibleTree()), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(storedSession(sandbox).value(u"phase"_qs).toString(), u"active"_qs, 30000);
        // The card has gone: its title no longer shows.
        for (const QString& node : sandbox.accessibleTree().split(QLatin1Char('\n')))
            QVERIFY2(!(node.contains(u"Couldn't load Flow"_qs) && node.contains(u"showing"_qs)), qPrintable(node));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FlowPageRoadTest)
#include "tst_x11_flow_page_road.moc"
