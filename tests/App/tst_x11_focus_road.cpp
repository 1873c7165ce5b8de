// Focus mode in the whole program: a feisty session stored by an earlier run
// is restored at launch and its distraction agent briefed again (a fake
// `codex` on the login PATH), the first check resumes the briefed thread and
// its off-task verdict brings up the floating overlay, whose replies are
// revealed and answered over AT-SPI; the session and its timeline are kept in
// the settings and the timeline file.

#include "Core/Focus/FlowSessionState.h"
#include "helpers/AppSandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

namespace {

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

} // namespace

class FocusRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aStoredSessionComesBackAndNudgesOverTheOverlay()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(u"codex"_qs, QStringLiteral(OMBRIX_TEST_SOURCE_DIR "/fixtures/agents/fake-agent"));
        const QString calls = sandbox.path(u"calls"_qs);
        QDir().mkpath(calls);
        sandbox.setVariable(u"FAKE_AGENT_DIR"_qs, calls);
        // The briefing opens thread-1; the first check finds the person on Reddit.
        writeFile(calls + u"/stdout-1"_qs,
                  "{\"type\":\"thread.started\",\"thread_id\":\"thread-1\"}\n"
                  "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"{\\\"status\\\":\\\"on_task\\\"}\"}}\n");
        writeFile(calls + u"/stdout-2"_qs,
                  "{\"status\":\"off_task\",\"action\":\"nudge\",\"message\":\"Reddit can wait\",\"reason\":\"reddit\"}");

        FlowNativeSnapshot session;
        session.phase = FlowPhase::active;
        session.alertStyle = FlowAlertStyle::feisty;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        session.sessionStartedAt = now - 60;
        session.sessionEndsAt = now + 24 * 60;
        sandbox.writeSettings({{u"didOnboard"_qs, true},
                               {u"isRecording"_qs, false},
                               {u"flowAgentTickSeconds"_qs, 5},
                               {u"flowToastSeconds"_qs, 60},
                               {FlowNativeSnapshot::settingsKey(),
                                AppSandbox::dataValue(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact))}});
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Briefed again after the restart, then checked in the same thread.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(calls + u"/count"_qs).trimmed().toInt() >= 2, 90000);
        QVERIFY(readFile(calls + u"/args-1"_qs).contains("--json\n"));
        QVERIFY(readFile(calls + u"/args-2"_qs).startsWith("exec\nresume\nthread-1\n"));
        QVERIFY(readFile(calls + u"/args-2"_qs).contains("--image\n"));

        QVERIFY2(sandbox.pressAccessible(u"Show replies"_qs, {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(u"Reddit can wait"_qs), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(u"Whoops! I'll get back to work."_qs, u"push button"_qs));
        // The reply reaches the agent with its next check.
        const auto noteSent = [&] {
            const int count = readFile(calls + u"/count"_qs).trimmed().toInt();
            for (int call = 3; call <= count; ++call)
                if (readFile(calls + u"/stdin-"_qs + QString::number(call)).contains("tapped \"I'll get back to work\""))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(noteSent(), 30000);
        QVERIFY2(sandbox.waitForAccessible(u"Nice! Keep at it"_qs), qPrintable(sandbox.accessibleTree()));

        // The session and its timeline are kept for the next launch.
        const QJsonObject stored = sandbox.settings();
        const QByteArray snapshot = QByteArray::fromBase64(
            stored.value(FlowNativeSnapshot::settingsKey()).toObject().value(u"$data"_qs).toString().toLatin1());
        QCOMPARE(QJsonDocument::fromJson(snapshot).object().value(u"phase"_qs).toString(), u"active"_qs);
        const QJsonObject timeline =
            QJsonDocument::fromJson(readFile(sandbox.applicationFolder() + u"/flow-session-timeline.json"_qs)).object();
        QVERIFY(!timeline.value(u"observations"_qs).toArray().isEmpty());
        QVERIFY(sandbox.isRunning());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(FocusRoadTest)
#include "tst_x11_focus_road.moc"
