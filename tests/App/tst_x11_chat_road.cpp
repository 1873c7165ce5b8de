// The Chat tab in the whole program: with 40 analysed batches and a Gemini
// key, "Unlock Beta" opens the chat; a question typed into the composer shows
// "Answering", then the streamed answer with its chart and follow-up chips,
// the answer on screen inside the transcript as soon as it has ended; a chip
// fills the composer; the history lists the chat under "TODAY", and
// after a restart the chat reopens with its messages. With a fake `codex` on
// the login shell's PATH, choosing "Codex" mid-chat asks "Switch provider?".

#include "helpers/AccessibleTree.h"
#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TestPaths.h"
#include "helpers/TimelineSeed.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaChatRoadKey0123456789");
const QString kQuestion = QStringLiteral("What did I do this morning?");
const QString kAnswer = QStringLiteral("You spent the morning writing the parser.");

QStringList storedMessages(const QString& dbPath)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT role, content FROM chat_messages ORDER BY sort_order", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + QLatin1Char(':')
                        + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Whether the tree shows an enabled "Send" button: the typed question has
// reached the chat (keys and accessibility calls come in on separate channels).
bool sendIsEnabled(const AppSandbox& sandbox)
{
    return AccessibleTree::statesOf(sandbox.accessibleTree(), QStringLiteral("Send"), QStringLiteral("push button"))
        .value_or(QStringList())
        .contains(QLatin1String("enabled"));
}

} // namespace

class ChatRoadTest : public QObject {
    Q_OBJECT

private slots:
    void unlockAskFollowUpReopenAndSwitch()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QTemporaryDir agentCalls;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        sandbox.setVariable(QStringLiteral("FAKE_AGENT_DIR"), agentCalls.path());
        sandbox.installOnLoginPath(QStringLiteral("codex"), TestPaths::source("/fixtures/agents/fake-agent"));
        TimelineSeed seed(sandbox.storage());
        const QDateTime nine(QDate::currentDate().addDays(-1), QTime(8, 0));
        seed.batches(40, nine);
        seed.card(QDateTime(QDate::currentDate(), QTime(9, 0)), QDateTime(QDate::currentDate(), QTime(10, 0)),
                  QStringLiteral("Wrote the parser"), QStringLiteral("Work"), QStringLiteral("Editor"));
        sandbox.closeStorage();

        // The first reply waits until the test has seen "Answering".
        GeminiStandIn::ChatReply toolCall = GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)}}}});
        toolCall.held = true;
        gemini.enqueueChatReply(toolCall);
        GeminiStandIn::ChatReply answer = GeminiStandIn::textReply(
            {QStringLiteral("You spent the morning "), QStringLiteral("writing the parser.\n\n"),
             QStringLiteral("```chart type=bar\n{\"title\":\"Morning by activity\",\"x\":[\"Parser\"],\"y\":[60]}\n```\n\n"),
             QStringLiteral("```suggestions\n[\"What next?\",\"And yesterday?\"]\n```")});
        answer.chunkDelayMs = 1200; // long enough to see the answer being written
        gemini.enqueueChatReply(answer);
        gemini.setChatFallback(GeminiStandIn::textReply({QStringLiteral("Next comes the review.")}));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Unlock Beta"), QStringLiteral("push button"), 60000),
                 qPrintable(sandbox.accessibleTree()));

        // Typed once the composer has the keyboard focus.
        const QString composer = QStringLiteral("Ask about your Ombrix data...");
        const QRect field = sandbox.accessibleExtents(composer, {}, 30000);
        QVERIFY2(!field.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(field.center()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), QStringLiteral("text\t") + composer, 20000);
        QVERIFY(AppSandbox::typeText(kQuestion));
        BOUNDED_TRY_VERIFY2(sendIsEnabled(sandbox), qPrintable(sandbox.accessibleTree()), 30000);
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Send"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));

        const bool answering = sandbox.waitForAccessible(QStringLiteral("Answering"), {}, 30000);
        if (!answering)
            qInfo().noquote() << sandbox.accessibleTree() << sandbox.output().right(4000);
        QVERIFY(answering);
        gemini.releaseHeldReplies();
        const bool answered = sandbox.waitForScrolledAccessible(QStringLiteral("Morning by activity"), {}, 60000)
                              && sandbox.waitForAccessible(QStringLiteral("What next?"), QStringLiteral("push button"), 30000);
        if (!answered)
            qInfo().noquote() << sandbox.accessibleTree() << sandbox.output().right(4000);
        QVERIFY(answered);
        // The answer shows between the header's buttons and the composer,
        // without anything else done first.
        const QRect header = sandbox.accessibleExtents(QStringLiteral("Toggle chat history"), QStringLiteral("push button"));
        const QRect transcript(field.left(), header.bottom(), field.width(), field.top() - header.bottom());
        const QRect shown = sandbox.settledExtents(kAnswer, {}, 20000);
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QGuiApplication::primaryScreen()
            ->grabWindow(0, window.x(), window.y(), window.width(), window.height())
            .save(TestPaths::screenshots("/chat_road_answer.png"));
        QVERIFY2(shown.intersects(transcript),
                 qPrintable(QStringLiteral("answer at %1,%2 %3x%4; transcript %5..%6\n")
                                .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                .arg(transcript.top()).arg(transcript.bottom())
                            + sandbox.accessibleTree()));
        QCOMPARE(gemini.chatRequests().size(), 2);

        // A chip fills the composer; sending it asks it.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("What next?"), QStringLiteral("push button"), 10000));
        BOUNDED_TRY_VERIFY2(sendIsEnabled(sandbox), qPrintable(sandbox.accessibleTree()), 30000);
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Send"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("Next comes the review."), {}, 30000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_VERIFY(storedMessages(sandbox.applicationFolder() + QStringLiteral("/chunks.sqlite")).size() == 4, 20000);
        const QStringList stored = storedMessages(sandbox.applicationFolder() + QStringLiteral("/chunks.sqlite"));
        QCOMPARE(stored.at(0), QStringLiteral("user:") + kQuestion);
        QVERIFY(stored.at(1).startsWith(QStringLiteral("assistant:") + kAnswer));
        QVERIFY(stored.at(1).contains(QLatin1String("```chart type=bar")));
        QCOMPARE(stored.at(2), QStringLiteral("user:What next?"));

        // The history lists it under TODAY.
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Toggle chat history"), QStringLiteral("push button"), 10000));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("TODAY"), {}, 20000), qPrintable(sandbox.accessibleTree()));

        // Codex is found on the login PATH; choosing it mid-chat asks first.
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Codex"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Switch provider?"), {}, 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.pressAccessible(QStringLiteral("Cancel"), QStringLiteral("push button"), 10000));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        // After a restart the chat opens at once and reopens from the history.
        QVERIFY(sandbox.launch());
        auto second = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Toggle chat history"), QStringLiteral("push button"), 30000),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("TODAY"), {}, 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(kAnswer));
        QVERIFY2(sandbox.pressAccessible(kQuestion, QStringLiteral("push button"), 20000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForScrolledAccessible(kAnswer, {}, 30000), qPrintable(sandbox.accessibleTree()));
        QVERIFY(sandbox.accessibleTree().contains(QStringLiteral("Next comes the review.")));

        second.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ChatRoadTest)
#include "tst_x11_chat_road.moc"
