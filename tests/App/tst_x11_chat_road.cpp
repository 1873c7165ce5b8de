// The dashboard chat in the whole program: with a Gemini key and the API at
// the stand-in, a question typed into the Chat tab over AT-SPI is answered by
// a tool round and a streamed answer with a chart; the answer's text and the
// chart's title show, and the turn is stored in chat_messages.

#include "helpers/AppSandbox.h"
#include "helpers/GeminiStandIn.h"
#include "helpers/TimelineSeed.h"

#include <QScopeGuard>
#include <QTest>

#include <sqlite3.h>

namespace {

const QString kGeminiKey = QStringLiteral("AIzaChatRoadKey0123456789");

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

} // namespace

class ChatRoadTest : public QObject {
    Q_OBJECT

private slots:
    void aQuestionGetsAStreamedAnswerWithAChart()
    {
        AppSandbox sandbox({.sessionBus = true, .secretService = true});
        GeminiStandIn gemini;
        QVERIFY2(sandbox.isReady(), qPrintable(sandbox.why()));
        QVERIFY(sandbox.storeApiKey(QStringLiteral("gemini"), kGeminiKey));
        sandbox.writeSettings({{QStringLiteral("didOnboard"), true}, {QStringLiteral("isRecording"), false}});
        sandbox.setVariable(QStringLiteral("OMBRIX_GEMINI_API_BASE"), gemini.baseUrl());
        TimelineSeed seed(sandbox.storage());
        const QDateTime nine(QDate::currentDate(), QTime(9, 0));
        seed.card(nine, nine.addSecs(3600), QStringLiteral("Wrote the parser"), QStringLiteral("Work"), QStringLiteral("Editor"));
        sandbox.closeStorage();

        gemini.enqueueChatReply(GeminiStandIn::toolReply(
            {{QStringLiteral("fetchTimeline"), QJsonObject{{QStringLiteral("date"), QDate::currentDate().toString(Qt::ISODate)}}}}));
        gemini.enqueueChatReply(GeminiStandIn::textReply(
            {QStringLiteral("You spent the morning "), QStringLiteral("writing the parser.\n\n"),
             QStringLiteral("```chart type=bar\n{\"title\":\"Morning by activity\",\"x\":[\"Parser\"],\"y\":[60]}\n```\n\n"),
             QStringLiteral("```suggestions\n[\"What next?\"]\n```")}));

        QVERIFY(sandbox.launch());
        auto guard = qScopeGuard([&] { sandbox.kill(); });
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Chat"), {}, 60000), qPrintable(sandbox.accessibleTree()));
        const QRect field = sandbox.accessibleExtents(QStringLiteral("Ask about your Ombrix data..."), {}, 30000);
        QVERIFY2(!field.isEmpty(), qPrintable(sandbox.accessibleTree()));
        QVERIFY(AppSandbox::clickAt(field.center()));
        QVERIFY(AppSandbox::typeText(QStringLiteral("What did I do this morning?")));
        QVERIFY2(sandbox.pressAccessible(QStringLiteral("Send"), QStringLiteral("push button"), 20000),
                 qPrintable(sandbox.accessibleTree()));

        const bool asked = sandbox.waitForAccessible(QStringLiteral("What did I do this morning?"), {}, 30000);
        const bool answered = asked && sandbox.waitForAccessible(QStringLiteral("Morning by activity"), {}, 60000);
        if (!answered)
            qInfo().noquote() << sandbox.accessibleTree() << sandbox.output().right(4000);
        QVERIFY(asked);
        QVERIFY(answered);
        QVERIFY2(sandbox.accessibleTree().contains(QStringLiteral("You spent the morning writing the parser.")),
                 qPrintable(sandbox.accessibleTree()));
        QVERIFY(!sandbox.accessibleTree().contains(QStringLiteral("What next?")));
        QCOMPARE(gemini.chatRequests().size(), 2);

        QTRY_VERIFY_WITH_TIMEOUT(storedMessages(sandbox.applicationFolder() + QStringLiteral("/chunks.sqlite")).size() == 2, 20000);
        const QStringList stored = storedMessages(sandbox.applicationFolder() + QStringLiteral("/chunks.sqlite"));
        QCOMPARE(stored.at(0), QStringLiteral("user:What did I do this morning?"));
        QVERIFY(stored.at(1).startsWith(QLatin1String("assistant:You spent the morning writing the parser.")));
        QVERIFY(stored.at(1).contains(QLatin1String("```chart type=bar")));
        QVERIFY(!stored.at(1).contains(QLatin1String("suggestions")));

        guard.dismiss();
        QCOMPARE(sandbox.terminate(), 0);
    }
};

QTEST_MAIN(ChatRoadTest)
#include "tst_x11_chat_road.moc"
