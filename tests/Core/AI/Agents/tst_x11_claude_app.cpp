// The Claude provider inside the built program, driven from outside: routed
// to `claude`, with a stand-in agent on the login shell's PATH that answers
// transcription and card requests from what it is asked, seeded captures
// become observations and cards and the program keeps running.

#include "helpers/TestPaths.h"

#include "Core/AI/LLMProviderRouting.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>

class ClaudeAppTest : public QObject {
    Q_OBJECT

private slots:
    void claudeWithAFakeAgentTurnsSeededCapturesIntoCards()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/answering-claude"));
        const QString calls = sandbox.path(QStringLiteral("agent-calls"));
        QDir().mkpath(calls);
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), calls);
        const QByteArray routing = LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::claude));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {LLMProviderRoutingStore::storageKey(), AppSandbox::dataValue(routing)}});
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 3600 - now % 60), 91, 10).size(), 91);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        BOUNDED_TRY_COMPARE(
            sandbox.queryText(QStringLiteral("SELECT status FROM analysis_batches ORDER BY id DESC LIMIT 1")),
            QStringLiteral("completed"), 240000);
        QVERIFY(sandbox.isRunning());
        QCOMPARE(sandbox.queryText(QStringLiteral("SELECT title FROM timeline_cards WHERE is_deleted = 0 ORDER BY id DESC LIMIT 1")),
                 QStringLiteral("Edited report.txt with Claude's help"));
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM observations")) >= 1);
        QVERIFY(sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM llm_calls WHERE status = 'success'")) >= 2);

        // The agent was asked once for the transcription and once for the cards.
        QFile log(QDir(calls).filePath(QStringLiteral("calls")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray lines = log.readAll();
        QVERIFY(lines.count('\n') >= 2);
        QVERIFY(lines.contains("screen recording"));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ClaudeAppTest)
#include "tst_x11_claude_app.moc"
