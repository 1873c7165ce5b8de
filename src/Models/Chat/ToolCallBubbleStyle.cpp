#include "Models/Chat/ToolCallBubbleStyle.h"

#include "Utilities/ColorHex.h"
#include "Utilities/TextTrimming.h"

namespace ToolCallBubbleStyle {

QVariantMap look(const ChatMessage& message)
{
    struct Look {
        const char* symbol;
        QString text;
        const char* textColor;
        const char* statusColor;
        const char* from;
        const char* to;
        bool animates;
    };
    Look l{"", message.content, "8B5E3C", "F96E00", "FFF4E9", "FFF4E9", false};
    if (message.toolStatus) {
        switch (message.toolStatus->kind) {
        case ChatMessage::ToolStatus::Kind::running:
            l = {"circle.dotted", message.content, "8B5E3C", "F96E00", "FFF4E9", "FFECD8", true};
            break;
        case ChatMessage::ToolStatus::Kind::completed:
            l = {"checkmark.circle.fill", message.toolStatus->text, "2D7D46", "34C759", "E8F5E9", "C8E6C9", false};
            break;
        case ChatMessage::ToolStatus::Kind::failed:
            l = {"xmark.circle.fill", message.toolStatus->text, "C62828", "FF3B30", "FFEBEE", "FFCDD2", false};
            break;
        }
    }
    return {{QStringLiteral("symbol"), QString::fromLatin1(l.symbol)},
            {QStringLiteral("text"), elidedBody(l.text)},
            {QStringLiteral("textColor"), hexColor(QString::fromLatin1(l.textColor))},
            {QStringLiteral("statusColor"), hexColor(QString::fromLatin1(l.statusColor))},
            {QStringLiteral("gradientFrom"), hexColor(QString::fromLatin1(l.from))},
            {QStringLiteral("gradientTo"), hexColor(QString::fromLatin1(l.to))},
            {QStringLiteral("animates"), l.animates}};
}

} // namespace ToolCallBubbleStyle
