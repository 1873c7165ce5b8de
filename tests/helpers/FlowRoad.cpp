#include "helpers/FlowRoad.h"

#include "Core/Focus/FlowSessionState.h"
#include "helpers/AppSandbox.h"
#include "helpers/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// The page; its session lasts SESSION_SECONDS.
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
                        sessionEndsAt: now + SESSION_SECONDS, goals: ["Write the report"],
                        goalTasks: [{ id: "t1", title: "Write the report" }] },
       function (answer) { report("state", answer); });
});
</script></body></html>)";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SandboxCodex::SandboxCodex(AppSandbox& sandbox) : m_calls(sandbox.path(QStringLiteral("calls")))
{
    sandbox.installOnLoginPath(QStringLiteral("codex"), TestPaths::source("/fixtures/agents/fake-agent"));
    QDir().mkpath(m_calls);
    sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), m_calls);
}

void SandboxCodex::script(int call, const QByteArray& output) const
{
    QFile file(m_calls + QStringLiteral("/stdout-") + QString::number(call));
    if (file.open(QIODevice::WriteOnly))
        file.write(output);
}

QByteArray SandboxCodex::read(const QString& name) const { return readFile(m_calls + QLatin1Char('/') + name); }
QByteArray SandboxCodex::args(int call) const { return read(QStringLiteral("args-") + QString::number(call)); }
QByteArray SandboxCodex::input(int call) const { return read(QStringLiteral("stdin-") + QString::number(call)); }
int SandboxCodex::callCount() const { return read(QStringLiteral("count")).trimmed().toInt(); }

bool SandboxCodex::laterInputContains(int after, const QByteArray& needle) const
{
    const int count = callCount();
    for (int call = after + 1; call <= count; ++call)
        if (input(call).contains(needle))
            return true;
    return false;
}

QByteArray SandboxCodex::briefingReply(const QByteArray& threadId)
{
    return "{\"type\":\"thread.started\",\"thread_id\":\"" + threadId + "\"}\n"
           "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"{\\\"status\\\":\\\"on_task\\\"}\"}}\n";
}

FlowTestPage::FlowTestPage(int sessionSeconds)
{
    m_server.setHandler([this, sessionSeconds](const LoopbackRequest& request) {
        if (request.path == QStringLiteral("/flow/")) {
            LoopbackResponse response;
            if (!m_serving) {
                response.dropConnection = true;
                return response;
            }
            response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            response.body = QByteArray(kTestPage).replace("SESSION_SECONDS", QByteArray::number(sessionSeconds));
            return response;
        }
        return LoopbackResponse::json(200, "{}");
    });
}

QString FlowTestPage::url() const { return m_server.baseUrl() + QStringLiteral("/flow/"); }

QList<QJsonObject> FlowTestPage::reports(const QString& step) const
{
    QList<QJsonObject> found;
    for (const LoopbackRequest& request : m_server.requests())
        if (request.path == QStringLiteral("/report") && request.query.queryItemValue(QStringLiteral("step")) == step)
            found.append(QJsonDocument::fromJson(
                             request.query.queryItemValue(QStringLiteral("answer"), QUrl::FullyDecoded).toUtf8())
                             .object());
    return found;
}

QJsonObject FlowTestPage::reported(const QString& step) const { return reports(step).value(0); }

QJsonObject FlowTestPage::event(const QString& name) const
{
    for (const QJsonObject& event : reports(QStringLiteral("event")))
        if (event.value(QStringLiteral("event")).toString() == name)
            return event;
    return {};
}

QJsonObject flowRoadSettings(const QString& pageUrl)
{
    QJsonObject settings{{QStringLiteral("didOnboard"), true},
                         {QStringLiteral("isRecording"), false},
                         {QStringLiteral("flowAgentTickSeconds"), 5}};
    if (!pageUrl.isEmpty())
        settings.insert(QStringLiteral("flowWebURLOverride"), pageUrl);
    return settings;
}

QJsonObject storedFlowSession(const AppSandbox& sandbox)
{
    const QByteArray bytes = QByteArray::fromBase64(sandbox.settings()
                                                        .value(FlowNativeSnapshot::settingsKey())
                                                        .toObject()
                                                        .value(QStringLiteral("$data"))
                                                        .toString()
                                                        .toLatin1());
    return QJsonDocument::fromJson(bytes).object();
}

QJsonObject storedFlowTimeline(const AppSandbox& sandbox)
{
    return QJsonDocument::fromJson(readFile(sandbox.applicationFolder() + QStringLiteral("/flow-session-timeline.json")))
        .object();
}
