#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// A saved chat conversation as listed in the history panel; its transcript is
// stored beside it.
struct ChatConversationRecord {
    QUuid id;
    QString title;
    QString provider;
    std::optional<QString> cliSessionId; // the provider's own session, to resume it
    QDateTime createdAt;
    QDateTime updatedAt;

    bool operator==(const ChatConversationRecord& other) const = default;
};
