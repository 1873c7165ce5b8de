#include "Core/Storage/StorageManager.h"
#include "Core/Storage/StorageModels.h"
#include "Core/Storage/StorageQueryHelpers.h"

using StorageSQL::unixSeconds;

namespace {

QDateTime fromUnixSeconds(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

} // namespace

void StorageManager::saveChatConversation(const ChatConversationRecord& conversation,
                                          const QList<ChatMessage>& messages)
{
    const QString conversationId = uuidText(conversation.id);
    // A failure leaves the previous state and reaches the caller, who says so.
    timedWrite(QStringLiteral("saveChatConversation"), [&](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO chat_conversations (id, title, provider, cli_session_id, "
                                  "created_at, updated_at)\n"
                                  "VALUES (?, ?, ?, ?, ?, ?)\n"
                                  "ON CONFLICT(id) DO UPDATE SET\n"
                                  "title = excluded.title,\n"
                                  "provider = excluded.provider,\n"
                                  "cli_session_id = excluded.cli_session_id,\n"
                                  "updated_at = excluded.updated_at"),
                   {conversationId, conversation.title, conversation.provider,
                    conversation.cliSessionId ? QVariant(*conversation.cliSessionId) : QVariant(),
                    unixSeconds(conversation.createdAt), unixSeconds(conversation.updatedAt)});
        db.execute(QStringLiteral("DELETE FROM chat_messages WHERE conversation_id = ?"), {conversationId});
        for (qsizetype position = 0; position < messages.size(); ++position) {
            const ChatMessage& message = messages[position];
            db.execute(QStringLiteral("INSERT INTO chat_messages (id, conversation_id, role, content, "
                                      "created_at, sort_order)\n"
                                      "VALUES (?, ?, ?, ?, ?, ?)"),
                       {uuidText(message.id), conversationId, ChatMessage::roleText(message.role),
                        message.content, unixSeconds(message.timestamp), qint64(position)});
        }
    });
}

QList<ChatConversationRecord> StorageManager::fetchChatConversations()
{
    try {
        return timedRead(QStringLiteral("fetchChatConversations"), [](Connection& db) {
            QList<ChatConversationRecord> conversations;
            const QList<Row> rows = db.fetchAll(
                QStringLiteral("SELECT id, title, provider, cli_session_id, created_at, updated_at\n"
                               "FROM chat_conversations\n"
                               "ORDER BY updated_at DESC"));
            for (const Row& row : rows) {
                const auto id = uuidFromText(row.string(QStringLiteral("id")));
                if (!id)
                    continue;
                conversations.append({*id, row.string(QStringLiteral("title")), row.string(QStringLiteral("provider")),
                                      row.optionalString(QStringLiteral("cli_session_id")),
                                      fromUnixSeconds(row.int64(QStringLiteral("created_at"))),
                                      fromUnixSeconds(row.int64(QStringLiteral("updated_at")))});
            }
            return conversations;
        });
    } catch (...) {
        return {};
    }
}

QList<ChatMessage> StorageManager::fetchChatMessages(const QUuid& conversationId)
{
    try {
        return timedRead(QStringLiteral("fetchChatMessages"), [&](Connection& db) {
            QList<ChatMessage> messages;
            const QList<Row> rows = db.fetchAll(QStringLiteral("SELECT id, role, content, created_at\n"
                                                               "FROM chat_messages\n"
                                                               "WHERE conversation_id = ?\n"
                                                               "ORDER BY sort_order ASC"),
                                                {uuidText(conversationId)});
            for (const Row& row : rows) {
                const auto id = uuidFromText(row.string(QStringLiteral("id")));
                const auto role = ChatMessage::roleFromText(row.string(QStringLiteral("role")));
                if (!id || !role)
                    continue;
                messages.append({*id, *role, row.string(QStringLiteral("content")),
                                 fromUnixSeconds(row.int64(QStringLiteral("created_at"))), std::nullopt});
            }
            return messages;
        });
    } catch (...) {
        return {};
    }
}

void StorageManager::deleteChatConversation(const QUuid& id)
{
    const QString idText = uuidText(id);
    try {
        timedWrite(QStringLiteral("deleteChatConversation"), [&](Connection& db) {
            db.execute(QStringLiteral("DELETE FROM chat_messages WHERE conversation_id = ?"), {idText});
            db.execute(QStringLiteral("DELETE FROM chat_conversations WHERE id = ?"), {idText});
        });
    } catch (...) {
        // Reported by the timed write; nothing changed.
    }
}
