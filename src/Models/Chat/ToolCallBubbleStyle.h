#pragma once

#include "Core/Storage/ChatMessage.h"

#include <QString>
#include <QVariantMap>

// How a tool-call message looks for its status (none for one read back from
// storage): symbol, text, colours and background, as the bubble draws them.
namespace ToolCallBubbleStyle {

// "symbol", "text", "textColor", "statusColor", "gradientFrom", "gradientTo"
// (equal for a plain fill), "animates" (spinner and shimmer).
QVariantMap look(const ChatMessage& message);

} // namespace ToolCallBubbleStyle
