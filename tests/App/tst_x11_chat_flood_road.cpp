// An agent that never stops answering, in the whole program: a fake `claude`
// on the login shell's PATH prints about 15 MB of answer at once and then
// keeps writing. The Chat tab lays out the start of the answer and says it
// was shortened, the window keeps answering, and SIGTERM ends the program
// in order while the agent still writes.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

class ChatFloodRoadTest : public QObject {
    Q_OBJECT

private slots:
    void endlessAnswerLeavesTheWindowAndQuittingFree()
    {
        AppSandbox sandbox({.sessionBus = true});
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("hasChatBetaAccepted"), true},
                               {QStringLiteral("dashboardChatProvider"), QStringLiteral("claude")}});
        sandbox.installOnLoginPath(QStringLiteral("claude"), TestPaths::source("/fixtures/agents/endless-claude"));
        TimelineSeed(sandbox.storage()).batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });

        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        const QString composer = QStringLiteral("Ask about your Ombrix data...");
        const QRect field = sandbox.accessibleExtents(composer, {}, 60000);
        QVERIFY2(!field.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(field.center()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), QStringLiteral("text\t") + composer, 20000);
        QVERIFY(AppSandbox::typeText(QStringLiteral("What did I do all year?")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Send"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));

        // The answer shows its start and says the rest is not shown.
        QVERIFY2(sandbox.waitForAccessiblePrefix(QStringLiteral("Answer shortened: about "), QStringLiteral("label"), 180000),
                 qPrintable(sandbox.accessibleTree().left(3000)));
        // The window answers while the agent goes on writing.
        QVERIFY(sandbox.accessibleLatencyMs() >= 0);
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Answering"), {}, 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.isRunning());

        // SIGTERM ends the program in order, without waiting for the agent.
        guard.dismiss();
        QCOMPARE(sandbox.terminate(60000), 0);
    }
};

QTEST_MAIN(ChatFloodRoadTest)
#include "tst_x11_chat_flood_road.moc"
