#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// The live status of the answer being produced: its stage, the reasoning text
// and the tool runs, in the order they started.
struct ChatWorkStatus {
    enum class Stage { thinking, runningTools, answering, error };
    enum class ToolState { running, completed, failed };

    struct ToolRun {
        QUuid id;
        QString command;
        ToolState state = ToolState::running;
        QString summary;
        QString output;
        std::optional<qint64> exitCode;

        bool operator==(const ToolRun&) const = default;
    };

    QUuid id;
    Stage stage = Stage::thinking;
    QString thinkingText;
    QList<ToolRun> tools;
    std::optional<QString> errorMessage;
    QDateTime lastUpdated;

    // Reasoning text or some tool output that is more than white space.
    bool hasDetails() const;

    bool operator==(const ChatWorkStatus&) const = default;
};

// One line of the chat's debug log.
struct ChatDebugEntry {
    enum class EntryType { user, prompt, response, toolDetected, toolResult, error, info };

    QUuid id;
    QDateTime timestamp;
    EntryType type = EntryType::info;
    QString content;

    static QString rawValue(EntryType type);
    static std::optional<EntryType> fromRawValue(const QString& text);
    // Six hexadecimal digits without "#".
    static QString typeColor(EntryType type);
};
