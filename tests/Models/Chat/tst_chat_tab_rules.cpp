// The Chat tab's pure rules: access progress, the unlock button, the copied
// debug log, the history's recency groups and subtitles, the chip flow
// layout and the answer footer.

#include "Models/Chat/ChatTabRules.h"

#include <QtTest>

namespace {

const QTimeZone kZone("Europe/Berlin");

QDateTime at(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), kZone);
}

ChatConversationRecord conversation(const QString& title, const QDateTime& updated, const QString& provider = "gemini")
{
    return {QUuid::createUuid(), title, provider, std::nullopt, updated, updated};
}

ChatMessage message(ChatMessage::Role role, const QString& content)
{
    return {QUuid::createUuid(), role, content, QDateTime::currentDateTime(), std::nullopt};
}

} // namespace

class ChatTabRulesTest : public QObject {
    Q_OBJECT

private slots:
    void accessProgressText_data()
    {
        QTest::addColumn<int>("batches");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "0m / 10h";
        QTest::newRow("negative") << -3 << "0m / 10h";
        QTest::newRow("3") << 3 << "45m / 10h";
        QTest::newRow("10") << 10 << "2h 30m / 10h";
        QTest::newRow("12") << 12 << "3h / 10h";
        QTest::newRow("39") << 39 << "9h 45m / 10h";
        QTest::newRow("60, capped") << 60 << "10h / 10h";
    }
    void accessProgressText()
    {
        QFETCH(int, batches);
        QFETCH(QString, text);
        QCOMPARE(ChatTabRules::accessProgressText(batches), text);
    }

    void unlockButtonTitle()
    {
        QCOMPARE(ChatTabRules::unlockButtonTitle(false, true), QStringLiteral("Keep recording to unlock"));
        QCOMPARE(ChatTabRules::unlockButtonTitle(true, true), QStringLiteral("Unlock Beta"));
        QCOMPARE(ChatTabRules::unlockButtonTitle(true, false), QStringLiteral("Configure a runtime to continue"));
    }

    void theCopiedDebugLogJoinsLabelledEntries()
    {
        QCOMPARE(ChatTabRules::debugLogText({}), QString());
        const QList<ChatDebugEntry> entries{
            {QUuid::createUuid(), at(2026, 3, 4, 9, 5).addMSecs(3042), ChatDebugEntry::EntryType::user, QStringLiteral("Hi")},
            {QUuid::createUuid(), at(2026, 3, 4, 14, 0), ChatDebugEntry::EntryType::toolResult, QStringLiteral("  out\nput ")}};
        QCOMPARE(ChatTabRules::debugLogText(entries, kZone),
                 QStringLiteral("[09:05:03.042] 📝 USER\nHi\n\n---\n\n[14:00:00.000] 📊 TOOL RESULT\n  out\nput "));
    }

    void historyGroupsByRecencyOnAWednesdayMorning()
    {
        const QDateTime now = at(2026, 3, 11, 9, 0); // a Wednesday
        QCOMPARE(now.date().dayOfWeek(), 3);
        const QList<ChatConversationRecord> records{
            conversation("future", at(2026, 3, 12, 10, 0)),
            conversation("this morning", at(2026, 3, 11, 8, 15)),
            conversation("tuesday late", at(2026, 3, 10, 23, 59)),
            conversation("thursday before", at(2026, 3, 5, 10, 0)),
            conversation("6 days 23 hours", at(2026, 3, 4, 10, 0)),
            conversation("7 days 1 hour", at(2026, 3, 4, 8, 0)),
            conversation("last year", at(2025, 3, 4, 8, 0)),
        };
        const auto groups = ChatTabRules::groupConversations(records, now, kZone);
        QStringList shown;
        for (const auto& group : groups) {
            QStringList titles;
            for (const auto& record : group.conversations)
                titles.append(record.title);
            shown.append(group.title + QStringLiteral(": ") + titles.join(QStringLiteral(", ")));
        }
        QCOMPARE(shown, (QStringList{"TODAY: this morning", "YESTERDAY: tuesday late",
                                     "THIS WEEK: future, thursday before, 6 days 23 hours",
                                     "EARLIER: 7 days 1 hour, last year"}));
        // Only the groups that hold something.
        const auto old = ChatTabRules::groupConversations({records.last()}, now, kZone);
        QCOMPARE(old.size(), 1);
        QCOMPARE(old.first().title, QStringLiteral("EARLIER"));

        // Subtitles: a time for today and yesterday, a month and day otherwise; the provider's label.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(ChatTabRules::conversationSubtitle(records.at(1), now, kZone), QStringLiteral("8:15 AM · Gemini"));
        QCOMPARE(ChatTabRules::conversationSubtitle(conversation("x", at(2026, 3, 10, 23, 59), "claude"), now, kZone),
                 QStringLiteral("11:59 PM · Claude"));
        const QString older = ChatTabRules::conversationSubtitle(conversation("x", at(2025, 3, 4, 8, 0), "Claude"), now, kZone);
        QVERIFY2(older.endsWith(QStringLiteral(" · Gemini")) && !older.contains(QStringLiteral("2025")), qPrintable(older));
    }

    void flowLayout_data()
    {
        QTest::addColumn<QList<QSizeF>>("children");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QPointF>>("positions");
        const auto s = [](qreal w, qreal h) { return QSizeF(w, h); };
        const auto p = [](qreal x, qreal y) { return QPointF(x, y); };
        QTest::newRow("no children") << QList<QSizeF>{} << qreal(100) << s(0, 0) << QList<QPointF>{};
        QTest::newRow("no width: one line") << QList<QSizeF>{s(50, 20), s(60, 20), s(70, 20)} << qreal(-1) << s(196, 20)
                                            << QList<QPointF>{p(0, 0), p(58, 0), p(126, 0)};
        QTest::newRow("exactly the width: one line") << QList<QSizeF>{s(46, 20), s(46, 20)} << qreal(100) << s(100, 20)
                                                     << QList<QPointF>{p(0, 0), p(54, 0)};
        QTest::newRow("one point more wraps") << QList<QSizeF>{s(46, 20), s(47, 20)} << qreal(100) << s(47, 48)
                                              << QList<QPointF>{p(0, 0), p(0, 28)};
        QTest::newRow("too wide alone on its line") << QList<QSizeF>{s(150, 20), s(30, 20)} << qreal(100) << s(150, 48)
                                                    << QList<QPointF>{p(0, 0), p(0, 28)};
        QTest::newRow("top-aligned, tallest sets the line") << QList<QSizeF>{s(20, 20), s(20, 30), s(20, 20), s(90, 10)}
                                                            << qreal(100) << s(90, 48)
                                                            << QList<QPointF>{p(0, 0), p(28, 0), p(56, 0), p(0, 38)};
        // Zero width: sizing counts the line as empty, placing has moved on by the spacing.
        QTest::newRow("zero-width opener") << QList<QSizeF>{s(0, 20), s(96, 20)} << qreal(100) << s(96, 20)
                                           << QList<QPointF>{p(0, 0), p(0, 28)};
    }
    void flowLayout()
    {
        QFETCH(QList<QSizeF>, children);
        QFETCH(qreal, width);
        QFETCH(QSizeF, size);
        QFETCH(QList<QPointF>, positions);
        QCOMPARE(ChatTabRules::flowSize(children, 8, width), size);
        if (width >= 0)
            QCOMPARE(ChatTabRules::flowPositions(children, 8, width), positions);
    }

    void theFooterIsForFinishedAnswersWithText()
    {
        const ChatMessage question = message(ChatMessage::Role::user, "Q");
        const ChatMessage answer = message(ChatMessage::Role::assistant, "A");
        const ChatMessage blank = message(ChatMessage::Role::assistant, " \n ");
        const ChatMessage tool = message(ChatMessage::Role::toolCall, "ls");
        const QList<ChatMessage> transcript{question, answer};
        QVERIFY(ChatTabRules::showsAnswerFooter(answer, transcript, false));
        QVERIFY(!ChatTabRules::showsAnswerFooter(answer, transcript, true)); // still being written
        QVERIFY(ChatTabRules::showsAnswerFooter(answer, {question, answer, tool}, true));
        QVERIFY(!ChatTabRules::showsAnswerFooter(blank, {blank}, false));
        QVERIFY(!ChatTabRules::showsAnswerFooter(question, transcript, false));
        QVERIFY(!ChatTabRules::showsAnswerFooter(tool, transcript, false));
    }

    void anAnswerNoLongerInTheTranscriptHasIndexMinusOne()
    {
        const ChatMessage answer = message(ChatMessage::Role::assistant, QString(1000, QLatin1Char('y')));
        const QVariantMap payload = ChatTabRules::answerPayload(answer, {}, DashboardChatProvider::codex, QStringLiteral("down"),
                                                                true, true, std::nullopt);
        QCOMPARE(payload.value("message_index").toInt(), -1);
        QCOMPARE(payload.value("conversation_id").toString(), QStringLiteral("unknown"));
        QCOMPARE(payload.value("chat_runtime").toString(), QStringLiteral("chat_cli"));
        QCOMPARE(payload.value("assistant_message_preview").toString().size(), 240);
        QCOMPARE(payload.value("assistant_has_chart").toBool(), false);
    }

    void ellipsisDotsCycleInStep()
    {
        QCOMPARE(ChatTabRules::ellipsisDots(0.0), 1);
        QCOMPARE(ChatTabRules::ellipsisDots(0.46), 2);
        QCOMPARE(ChatTabRules::ellipsisDots(0.91), 3);
        QCOMPARE(ChatTabRules::ellipsisDots(1.36), 1);
    }

    // What a screen reader is told of an answer: its text as shown, without
    // the Markdown's marks, a chart by its title, and no more than the limit.
    void theAnswerIsAnnouncedAsItReads_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("announced");
        QTest::newRow("prose") << u"You spent **the morning** writing the `parser`."_qs
                               << u"You spent the morning writing the parser."_qs;
        QTest::newRow("paragraphs and a heading") << u"## Today\n\nThe parser.\n\n> Then the review."_qs
                                                  << u"Today\nThe parser.\nThen the review."_qs;
        QTest::newRow("code") << u"Run:\n\n```sh\nmake check\n```"_qs << u"Run:\nmake check"_qs;
        QTest::newRow("table, row by row") << u"| App | Time |\n|---|---|\n| Xcode | 2h |"_qs << u"App, Time\nXcode, 2h"_qs;
        QTest::newRow("chart") << u"Your week:\n\n```chart type=bar\n{\"title\":\"Hours by day\",\"x\":[\"Mon\"],\"y\":[2]}\n```"_qs
                               << u"Your week:\nHours by day"_qs;
        QTest::newRow("a link's text") << u"See [the docs](https://example.org)."_qs << u"See the docs."_qs;
    }
    void theAnswerIsAnnouncedAsItReads()
    {
        QFETCH(QString, answer);
        QFETCH(QString, announced);
        QCOMPARE(ChatTabRules::answerAnnouncement(answer), announced);
    }

    void aLongAnswerIsAnnouncedUpToTheLimit()
    {
        const QString answer = u"word "_qs.repeated(400);
        QCOMPARE(ChatTabRules::answerAnnouncement(answer, 12), u"word word wo…"_qs);
        const QString exact = u"a"_qs.repeated(12);
        QCOMPARE(ChatTabRules::answerAnnouncement(exact, 12), exact);
        QCOMPARE(ChatTabRules::answerAnnouncement(exact + u'b', 12), exact + u"…"_qs);
    }
};

QTEST_MAIN(ChatTabRulesTest)
#include "tst_chat_tab_rules.moc"
