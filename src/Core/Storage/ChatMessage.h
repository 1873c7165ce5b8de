#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One message of the chat transcript.
struct ChatMessage {
    enum class Role { user, assistant, toolCall };

    // The state of a tool call shown in the transcript: the text is the summary of
    // a completed call or the error of a failed one, empty while it runs.
    struct ToolStatus {
        enum class Kind { running, completed, failed };
        Kind kind = Kind::running;
        QString text;

        static ToolStatus running() { return {Kind::running, {}}; }
        static ToolStatus completed(const QString& summary) { return {Kind::completed, summary}; }
        static ToolStatus failed(const QString& error) { return {Kind::failed, error}; }
    };

    QUuid id;
    Role role = Role::user;
    QString content;
    QDateTime timestamp;
    std::optional<ToolStatus> toolStatus;

    static QString roleText(Role role)
    {
        switch (role) {
        case Role::user: return QStringLiteral("user");
        case Role::assistant: return QStringLiteral("assistant");
        case Role::toolCall: return QStringLiteral("toolCall");
        }
        Q_UNREACHABLE();
    }

    static std::optional<Role> roleFromText(const QString& text)
    {
        for (const auto role : {Role::user, Role::assistant, Role::toolCall}) {
            if (roleText(role) == text)
                return role;
        }
        return std::nullopt;
    }
};
