// The Claude provider inside the built program, driven from outside: routed
// to `claude`, with a stand-in agent on the login shell's PATH that answers
// transcription and card requests from what it is asked, seeded captures
// become observations and cards and the program keeps running. Batch after
// batch, the text of their tiles is read by a process of one thread each,
// never by a team of OpenMP workers that spin while they wait, however the
// OpenMP runtime was started.

#include "helpers/TestPaths.h"

#include "Core/AI/LLMProviderRouting.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TextReading.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>

namespace {

// Routes the program's analysis to a stand-in `claude` on the login shell's
// PATH, which answers at once and logs its calls: the folder of that log.
QString routeToAnsweringClaude(AppSandbox& sandbox)
{
    sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/answering-claude"));
    const QString calls = sandbox.path(QStringLiteral("agent-calls"));
    QDir().mkpath(calls);
    sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), calls);
    const QByteArray routing = LLMProviderRoutingStore::encode(LLMProviderRouting(2, LLMProviderID::claude));
    sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                           {QStringLiteral("isRecording"), false},
                           {LLMProviderRoutingStore::storageKey(), AppSandbox::dataValue(routing)}});
    return calls;
}

} // namespace

class ClaudeAppTest : public QObject {
    Q_OBJECT

private slots:
    void claudeWithAFakeAgentTurnsSeededCapturesIntoCards()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        const QString calls = routeToAnsweringClaude(sandbox);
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

    // Two batches, each read in a process of its own, the program started
    // without any OpenMP variable (the test suite sets a thread limit that
    // would hide a team): never more reading processes than batches, and
    // never more than one thread in any.
    void everyBatchIsReadByOneThreadAlone()
    {
        AppSandbox sandbox;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        for (const QString& name : QProcessEnvironment::systemEnvironment().keys())
            if (name.startsWith(QLatin1String("OMP_")) || name.startsWith(QLatin1String("GOMP_")))
                sandbox.unsetVariable(name);
        const QString calls = routeToAnsweringClaude(sandbox);
        // Half an hour of captures that ended an hour ago: two batches.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(sandbox.seedCaptures(QDateTime::fromSecsSinceEpoch(now - 5400 - now % 60), 181, 10).size(), 181);
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        // Each batch is read by a process of that name, and the program may
        // read both at once; a process that started a team of OpenMP workers
        // (two more threads or more) would keep them for most of its batch's
        // reading.
        int mostProcesses = 0;
        int mostThreads = 0;
        const auto completed = [&] {
            const QList<pid_t> readers = TextReading::childProcesses(pid_t(sandbox.processId()));
            mostProcesses = std::max(mostProcesses, int(readers.size()));
            for (const pid_t reader : readers)
                mostThreads = std::max(mostThreads, TextReading::threadCount(reader));
            return sandbox.queryNumber(QStringLiteral("SELECT COUNT(*) FROM analysis_batches WHERE status = 'completed'"));
        };
        BOUNDED_TRY_VERIFY2(completed() >= 2 || !sandbox.isRunning(), "two batches analysed", 480000);
        QVERIFY(sandbox.isRunning());
        QVERIFY2(mostProcesses >= 1 && mostProcesses <= 2, qPrintable(QString::number(mostProcesses)));
        QCOMPARE(mostThreads, 1);
        // The tiles' text reached the agent with the transcription requests.
        QFile log(QDir(calls).filePath(QStringLiteral("calls")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().count("Editing report.txt") >= 2);

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ClaudeAppTest)
#include "tst_x11_claude_app.moc"
