// What the companion tool tells an agent about an edit from the bridge's
// answer, or from its silence.

#include "AgentTool/AgentToolOperations.h"

#include <QTest>

class TestAgentToolOperations : public QObject {
    Q_OBJECT

private slots:
    void anEditIsReportedAsTheBridgeAnswered_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("done") << QByteArray(R"({"ok":true,"data":{"message":"Created Music"}})" "\n") << true << true
                              << QString() << QString();
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":{"code":"not_found","message":"No activity."}})" "\n")
                                 << true << false << "not_found" << "No activity.";
        // The bridge hangs up without a word on a request it will not read:
        // that is said, not that the answer was unreadable.
        QTest::newRow("closed without an answer") << QByteArray() << true << false << "internal_error"
                                                  << "Ombrix closed the connection without an answer. Check whether the "
                                                     "edit was made before trying again.";
        QTest::newRow("an unreadable answer") << QByteArray("<html>\n") << true << false << "internal_error"
                                              << "Ombrix gave no readable answer.";
        // The request went out and the tool stopped waiting: the edit may
        // still land, and the agent is told so rather than that it failed.
        QTest::newRow("no answer in time") << QByteArray() << false << false << "unavailable"
                                           << "Ombrix didn't answer in time; the edit may still be applied. "
                                              "Check before trying again.";
        QTest::newRow("half an answer in time") << QByteArray(R"({"ok":tr)") << false << false << "unavailable"
                                                << "Ombrix didn't answer in time; the edit may still be applied. "
                                                   "Check before trying again.";
    }

    void anEditIsReportedAsTheBridgeAnswered()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, closed);
        QFETCH(bool, ok);
        QFETCH(QString, code);
        QFETCH(QString, message);
        UnixSocket::Exchange exchange;
        exchange.connected = true;
        exchange.reply = reply;
        exchange.closed = closed;
        const AgentToolResult result = bridgeEditResult(exchange);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.errorCode, code);
        QCOMPARE(result.errorMessage, message);
    }
};

QTEST_GUILESS_MAIN(TestAgentToolOperations)
#include "tst_agent_tool_operations.moc"
