#include "Core/Chat/ChatModels.h"

bool ChatWorkStatus::hasDetails() const
{
    if (!thinkingText.trimmed().isEmpty())
        return true;
    for (const ToolRun& run : tools) {
        if (!run.output.trimmed().isEmpty())
            return true;
    }
    return false;
}

QString ChatDebugEntry::rawValue(EntryType type)
{
    switch (type) {
    case EntryType::user: return QStringLiteral("\U0001F4DD USER");
    case EntryType::prompt: return QStringLiteral("\U0001F4E4 PROMPT");
    case EntryType::response: return QStringLiteral("\U0001F4E5 RESPONSE");
    case EntryType::toolDetected: return QStringLiteral("\U0001F527 TOOL DETECTED");
    case EntryType::toolResult: return QStringLiteral("\U0001F4CA TOOL RESULT");
    case EntryType::error: return QStringLiteral("\u274C ERROR");
    case EntryType::info: return QStringLiteral("\u2139\uFE0F INFO");
    }
    Q_UNREACHABLE();
}

std::optional<ChatDebugEntry::EntryType> ChatDebugEntry::fromRawValue(const QString& text)
{
    for (const auto type : {EntryType::user, EntryType::prompt, EntryType::response, EntryType::toolDetected,
                            EntryType::toolResult, EntryType::error, EntryType::info}) {
        if (rawValue(type) == text)
            return type;
    }
    return std::nullopt;
}

QString ChatDebugEntry::typeColor(EntryType type)
{
    switch (type) {
    case EntryType::user:
    case EntryType::toolDetected: return QStringLiteral("F96E00");
    case EntryType::prompt: return QStringLiteral("4A90D9");
    case EntryType::response: return QStringLiteral("7B68EE");
    case EntryType::toolResult: return QStringLiteral("34C759");
    case EntryType::error: return QStringLiteral("FF3B30");
    case EntryType::info: return QStringLiteral("8E8E93");
    }
    Q_UNREACHABLE();
}
