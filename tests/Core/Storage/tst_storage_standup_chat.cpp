#include "Core/Storage/StorageManager.h"
#include "helpers/StorageFixture.h"

#include <QTest>

namespace {

void execute(StorageManager& storage, const QString& sql, const SqlArguments& args = {})
{
    storage.timedWrite(QStringLiteral("test"), [&](Connection& db) { db.execute(sql, args); });
}

QList<Row> rows(StorageManager& storage, const QString& sql, const SqlArguments& args = {})
{
    return storage.timedRead(QStringLiteral("test"), [&](Connection& db) { return db.fetchAll(sql, args); });
}

QStringList recentLabels(StorageManager& storage)
{
    QStringList labels;
    for (const RecentDatabaseOperation& op : storage.contentionTracker().recentOperations())
        labels.append(op.label);
    return labels;
}

QStringList days(const QList<DailyStandupEntry>& entries)
{
    QStringList out;
    for (const DailyStandupEntry& entry : entries)
        out.append(entry.standupDay);
    return out;
}

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

ChatMessage message(ChatMessage::Role role, const QString& content, qint64 seconds)
{
    return {QUuid::createUuid(), role, content, at(seconds), std::nullopt};
}

ChatConversationRecord conversation(const QString& title, qint64 created, qint64 updated,
                                    std::optional<QString> session = std::nullopt)
{
    return {QUuid::createUuid(), title, QStringLiteral("claude"), std::move(session), at(created), at(updated)};
}

QStringList contents(const QList<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out.append(m.content);
    return out;
}

} // namespace

class TestStorageStandupChat : public QObject {
    Q_OBJECT

private slots:
    // MARK: Stand-ups

    void standupRoundTripsAndResavingKeepsCreation()
    {
        StorageFixture f;
        f.open();
        QCOMPARE(f->fetchDailyStandup(QStringLiteral("2024-05-01")), std::nullopt);

        f->saveDailyStandup(QStringLiteral("2024-05-01"), QStringLiteral("{\"highlights\":[]}"));
        execute(f.storage(), QStringLiteral("UPDATE daily_standup_entries SET created_at = '2020-01-02 03:04:05', "
                                            "updated_at = '2020-01-02 03:04:05'"));
        f->saveDailyStandup(QStringLiteral("2024-05-01"), QStringLiteral("not json {"));

        const auto entry = f->fetchDailyStandup(QStringLiteral("2024-05-01"));
        QVERIFY(entry);
        QCOMPARE(entry->payloadJSON, QStringLiteral("not json {"));
        QCOMPARE(entry->createdAt, std::optional(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        QVERIFY(entry->updatedAt && qAbs(entry->updatedAt->secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(rows(f.storage(), QStringLiteral("SELECT * FROM daily_standup_entries")).size(), 1);
        QVERIFY(recentLabels(f.storage()).contains(QStringLiteral("fetchDailyStandup(forDay:2024-05-01)")));

        f->saveDailyStandup(QStringLiteral("2024-05-02"), QString());
        QCOMPARE(f->fetchDailyStandup(QStringLiteral("2024-05-02"))->payloadJSON, QString());
    }

    void standupListsOrderByChangeOrDay()
    {
        StorageFixture f;
        f.open();
        for (const char* day : {"2024-05-01", "2024-05-02", "2024-05-03"})
            f->saveDailyStandup(QString::fromLatin1(day), QStringLiteral("{}"));
        // The oldest day was edited last.
        execute(f.storage(), QStringLiteral("UPDATE daily_standup_entries SET updated_at = CASE standup_day "
                                            "WHEN '2024-05-01' THEN '2024-05-10 09:00:00' "
                                            "WHEN '2024-05-02' THEN '2024-05-03 09:00:00' "
                                            "ELSE '2024-05-04 09:00:00' END"));

        QCOMPARE(days(f->fetchRecentDailyStandups(2)),
                 (QStringList{QStringLiteral("2024-05-01"), QStringLiteral("2024-05-03")}));
        QCOMPARE(days(f->fetchRecentDailyStandups(5, QStringLiteral("2024-05-01"))),
                 (QStringList{QStringLiteral("2024-05-03"), QStringLiteral("2024-05-02")}));
        QCOMPARE(days(f->fetchRecentDailyStandups(2, QString())), days(f->fetchRecentDailyStandups(2)));
        QVERIFY(recentLabels(f.storage()).contains(QStringLiteral("fetchRecentDailyStandups(limit:2)")));

        QCOMPARE(days(f->fetchAllDailyStandups()), (QStringList{QStringLiteral("2024-05-03"),
                                                                QStringLiteral("2024-05-02"),
                                                                QStringLiteral("2024-05-01")}));
        QCOMPARE(days(f->fetchAllDailyStandups(QStringLiteral("2024-05-02"))),
                 (QStringList{QStringLiteral("2024-05-03"), QStringLiteral("2024-05-01")}));
        QCOMPARE(days(f->fetchAllDailyStandups(QString())).size(), 3);
    }

    void recentStandupsWithoutPositiveLimitMakeNoRead()
    {
        StorageFixture f;
        f.open();
        f->saveDailyStandup(QStringLiteral("2024-05-01"), QStringLiteral("{}"));
        const qsizetype before = f->contentionTracker().recentOperations().size();
        QVERIFY(f->fetchRecentDailyStandups(0).isEmpty());
        QVERIFY(f->fetchRecentDailyStandups(-1).isEmpty());
        QCOMPARE(f->contentionTracker().recentOperations().size(), before);
    }

    // MARK: Chat history

    void conversationRoundTripsAndResaveReplacesTranscript()
    {
        StorageFixture f;
        f.open();
        ChatConversationRecord record = conversation(QStringLiteral("Plan"), 1000, 1000);
        QList<ChatMessage> messages{message(ChatMessage::Role::user, QStringLiteral("hi"), 1000),
                                    message(ChatMessage::Role::assistant, QStringLiteral("hello"), 1001),
                                    message(ChatMessage::Role::toolCall, QStringLiteral("search"), 1002)};
        messages[2].toolStatus = ChatMessage::ToolStatus::completed(QStringLiteral("3 results"));
        messages[1].timestamp = QDateTime::fromMSecsSinceEpoch(1001999, Qt::UTC);
        f->saveChatConversation(record, messages);

        QCOMPARE(f->fetchChatConversations(), QList<ChatConversationRecord>{record});
        QCOMPARE(rows(f.storage(), QStringLiteral("SELECT cli_session_id FROM chat_conversations"))
                     .first()
                     .isNull(QStringLiteral("cli_session_id")),
                 true);
        const QList<ChatMessage> loaded = f->fetchChatMessages(record.id);
        QCOMPARE(loaded.size(), 3);
        QCOMPARE(loaded[1].id, messages[1].id);
        QCOMPARE(loaded[1].timestamp, at(1001)); // fraction truncated
        QCOMPARE(loaded[2].role, ChatMessage::Role::toolCall);
        QCOMPARE(loaded[2].content, QStringLiteral("search"));
        QVERIFY(!loaded[2].toolStatus);

        ChatConversationRecord resaved = record;
        resaved.title = QStringLiteral("Plan v2");
        resaved.updatedAt = at(2000);
        resaved.createdAt = at(1500);
        resaved.cliSessionId = QStringLiteral("session-7");
        messages.append(message(ChatMessage::Role::user, QStringLiteral("more"), 2000));
        f->saveChatConversation(resaved, messages);

        resaved.createdAt = record.createdAt;
        QCOMPARE(f->fetchChatConversations(), QList<ChatConversationRecord>{resaved});
        const QList<Row> orders = rows(
            f.storage(), QStringLiteral("SELECT sort_order FROM chat_messages WHERE conversation_id = ? ORDER BY sort_order"),
            {uuidText(record.id)});
        QCOMPARE(orders.size(), 4);
        QCOMPARE(orders.last().int64(QStringLiteral("sort_order")), 3);
        QCOMPARE(contents(f->fetchChatMessages(record.id)),
                 (QStringList{QStringLiteral("hi"), QStringLiteral("hello"), QStringLiteral("search"),
                              QStringLiteral("more")}));

        f->saveChatConversation(resaved, {});
        QVERIFY(f->fetchChatMessages(record.id).isEmpty());
        QCOMPARE(f->fetchChatConversations().size(), 1);
    }

    void conflictingMessageIdsFailTheWholeSave()
    {
        StorageFixture f;
        f.open();
        const ChatConversationRecord first = conversation(QStringLiteral("First"), 10, 10);
        const ChatMessage shared = message(ChatMessage::Role::user, QStringLiteral("shared"), 10);
        f->saveChatConversation(first, {shared});

        ChatConversationRecord renamed = first;
        renamed.title = QStringLiteral("Renamed");
        QVERIFY_THROWS_EXCEPTION(std::exception, f->saveChatConversation(renamed, {shared, shared})); // same id twice
        const ChatConversationRecord second = conversation(QStringLiteral("Second"), 20, 20);
        QVERIFY_THROWS_EXCEPTION(std::exception, f->saveChatConversation(second, {shared})); // id stored for another conversation

        QCOMPARE(f->fetchChatConversations(), QList<ChatConversationRecord>{first});
        QCOMPARE(contents(f->fetchChatMessages(first.id)), QStringList{QStringLiteral("shared")});
        QVERIFY(f->fetchChatMessages(second.id).isEmpty());
    }

    void unreadableRowsAreSkippedNotFatal()
    {
        StorageFixture f;
        f.open();
        const ChatConversationRecord record = conversation(QStringLiteral("Chat"), 10, 10);
        f->saveChatConversation(record, {message(ChatMessage::Role::user, QStringLiteral("one"), 10),
                                         message(ChatMessage::Role::assistant, QStringLiteral("four"), 11)});
        const QString id = uuidText(record.id);
        execute(f.storage(), QStringLiteral("UPDATE chat_messages SET sort_order = 3 WHERE content = 'four'"));
        execute(f.storage(), QStringLiteral("INSERT INTO chat_messages (id, conversation_id, role, content, created_at, "
                                            "sort_order) VALUES (?, ?, 'system', 'two', 10, 1)"),
                {uuidText(QUuid::createUuid()), id});
        execute(f.storage(), QStringLiteral("INSERT INTO chat_messages (id, conversation_id, role, content, created_at, "
                                            "sort_order) VALUES ('nope', ?, 'user', 'three', 10, 2)"),
                {id});
        execute(f.storage(), QStringLiteral("INSERT INTO chat_conversations (id, title, provider, created_at, "
                                            "updated_at) VALUES ('bad-id', 'Broken', 'x', 1, 99)"));
        // Lower-case ids read back too.
        execute(f.storage(), QStringLiteral("UPDATE chat_messages SET id = lower(id) WHERE content = 'one'"));

        QCOMPARE(contents(f->fetchChatMessages(record.id)),
                 (QStringList{QStringLiteral("one"), QStringLiteral("four")}));
        QCOMPARE(f->fetchChatConversations(), QList<ChatConversationRecord>{record});
    }

    void conversationsListNewestUpdateFirstAndDeleteRemovesMessages()
    {
        StorageFixture f;
        f.open();
        const ChatConversationRecord older = conversation(QStringLiteral("Older update"), 500, 600);
        const ChatConversationRecord newer = conversation(QStringLiteral("Newer update"), 100, 900);
        f->saveChatConversation(older, {message(ChatMessage::Role::user, QStringLiteral("a"), 500)});
        f->saveChatConversation(newer, {message(ChatMessage::Role::user, QStringLiteral("b"), 100)});
        QCOMPARE(f->fetchChatConversations(), (QList<ChatConversationRecord>{newer, older}));

        f->deleteChatConversation(newer.id);
        QCOMPARE(f->fetchChatConversations(), QList<ChatConversationRecord>{older});
        QVERIFY(f->fetchChatMessages(newer.id).isEmpty());
        QCOMPARE(rows(f.storage(), QStringLiteral("SELECT id FROM chat_messages")).size(), 1);

        f->deleteChatConversation(newer.id);
        QCOMPARE(f->fetchChatConversations().size(), 1);
        QVERIFY(f->fetchChatMessages(QUuid::createUuid()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStorageStandupChat)
#include "tst_storage_standup_chat.moc"
