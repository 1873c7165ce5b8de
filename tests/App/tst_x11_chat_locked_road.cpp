// The locked Chat tab in the whole program. With a Gemini key stored and the
// beta accepted but no analysed batch, the tab shows its unlock screen; a
// click at the bottom of the window (where the composer sits once the chat
// opens), a question typed and Return reach nothing of the chat behind it:
// the provider hears nothing.
// After a restart with 40 analysed batches the chat opens, and the question
// asked there is the only one the provider ever hears.

#include "helpers/AppSandbox.h"
#include "helpers/BoundedWait.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

namespace {

const QString kButton = QStringLiteral("push button");
const QString kComposer = QStringLiteral("Ask about your Ombrix data...");
const QString kLockedQuestion = QStringLiteral("What did I do today");
const QString kOpenQuestion = QStringLiteral("Where did the morning go?");

} // namespace

class ChatLockedRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aLockedChatTakesNoQuestion()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), QStringLiteral("AIzaChatLockedKey0123456789")));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true},
                               {QStringLiteral("isRecording"), false},
                               {QStringLiteral("hasChatBetaAccepted"), true}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        gemini.setChatFallback(GeminiStandIn::textReply({QStringLiteral("The morning went to the parser.")}));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        QVERIFY2(sandbox.waitForAccessible(QStringLiteral("Keep recording to unlock"), kButton, 30000),
                 qPrintable(sandbox.accessibleTree()));
        // The launch animation covers the window until it has played.
        BOUNDED_TRY_VERIFY(!sandbox.isShowing(QStringLiteral("Ombrix is starting")), 60000);
        QVERIFY(!sandbox.isShowing(kComposer));

        // A click where the composer sits in the open chat, then a question
        // and Return, as a person who expects the chat there would do.
        const QRect window = sandbox.accessibleExtents(QStringLiteral("Ombrix"), QStringLiteral("frame"));
        QVERIFY2(!window.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(QPoint(window.center().x(), window.bottom() - 50)));
        QVERIFY(AppSandbox::typeText(kLockedQuestion));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        // The display's events come in order: once a click on the sidebar
        // after them has left the tab, the keys have been handled.
        const QRect timeline = sandbox.accessibleExtents(QStringLiteral("Timeline"), kButton);
        QVERIFY2(!timeline.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(timeline.center()));
        BOUNDED_TRY_VERIFY2(!sandbox.isShowing(QStringLiteral("Keep recording to unlock")), qPrintable(sandbox.accessibleTree()),
                            20000);
        QVERIFY2(gemini.chatRequests().isEmpty(), gemini.chatRequests().value(0).body.left(200).constData());

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);

        // With ten analysed hours the accepted chat opens at once; what is
        // asked there is all the provider hears: the locked question never
        // went out, nor is it in the conversation sent along.
        TimelineSeed(sandbox.storage()).batches(40, QDateTime(QDate::currentDate().addDays(-1), QTime(8, 0)));
        sandbox.closeStorage();
        QVERIFY(sandbox.launch());
        auto second = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), kButton, 60000), qPrintable(sandbox.accessibleTree()));
        BOUNDED_TRY_COMPARE(sandbox.focusedAccessible(), QStringLiteral("text\t") + kComposer, 30000);
        QVERIFY(AppSandbox::typeText(kOpenQuestion));
        QVERIFY(AppSandbox::pressKey(QStringLiteral("Return")));
        QVERIFY2(sandbox.waitForScrolledAccessible(QStringLiteral("The morning went to the parser."), {}, 60000),
                 qPrintable(sandbox.accessibleTree()));
        const QList<LoopbackRequest> asked = gemini.chatRequests();
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.first().body.contains(kOpenQuestion.toUtf8()));
        QVERIFY(!asked.first().body.contains(kLockedQuestion.toUtf8()));

        second.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ChatLockedRoadTest)
#include "tst_x11_chat_locked_road.moc"
