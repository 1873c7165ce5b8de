#pragma once

#include "Core/AI/LLMServiceTypes.h"
#include "Core/Chat/ChatModels.h"
#include "Core/Storage/ChatConversationRecord.h"
#include "Core/Storage/ChatMessage.h"

#include <QDateTime>
#include <QList>
#include <QSizeF>
#include <QPointF>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <optional>

// The Chat tab's rules that have a branch, without a window: the access gate's
// texts, provider labels, the copied debug log, the history's groups and
// subtitles, the chip flow layout, the answer footer rule and the analytics
// payload of an answer.
namespace ChatTabRules {

constexpr int requiredHours = 10;
constexpr int memoryLimit = 10000;

// "0m / 10h", "45m / 10h", "2h 30m / 10h", "3h / 10h"; capped at 10h.
QString accessProgressText(int completedBatchCount);

// The unlock screen's three states: not enough analysed data, no runtime, ready.
enum class UnlockState { recording, needsRuntime, ready };
UnlockState unlockState(bool hasMinimumAccess, bool anyRuntimeAvailable);
QString unlockButtonTitle(bool hasMinimumAccess, bool anyRuntimeAvailable);
// The status card's line and, but when ready, its detail (with the progress).
QString unlockStatusText(UnlockState state);
QString unlockDetailText(UnlockState state, int completedBatchCount);

QString providerLabel(DashboardChatProvider provider); // "Gemini", "Codex", "Claude"

// The whole debug log as one text: "[HH:mm:ss.SSS] <label>\n<content>" per
// entry, joined by "\n\n---\n\n"; times in `zone`.
QString debugLogText(const QList<ChatDebugEntry>& entries, const QTimeZone& zone = QTimeZone::systemTimeZone());
QString debugTimestamp(const QDateTime& time, const QTimeZone& zone = QTimeZone::systemTimeZone());

// The history's recency groups, in the order TODAY, YESTERDAY, THIS WEEK,
// EARLIER, without empty ones; each keeps the records in their given order.
struct ConversationGroup {
    QString title;
    QList<ChatConversationRecord> conversations;
};
QList<ConversationGroup> groupConversations(const QList<ChatConversationRecord>& records, const QDateTime& now,
                                            const QTimeZone& zone = QTimeZone::systemTimeZone());
// A history row's second line: "<time> · <provider>" with only the time for
// today and yesterday, else the month and day.
QString conversationSubtitle(const ChatConversationRecord& record, const QDateTime& now,
                             const QTimeZone& zone = QTimeZone::systemTimeZone());

// Chips laid out left to right, wrapping when the next does not fit.
struct FlowLayout {
    QSizeF size;             // the room the children need (the widest line, not the width given)
    QList<QPointF> positions; // each child's top-left corner, within `width`
};
// `width` < 0: no width given (everything on one line while sizing).
QSizeF flowSize(const QList<QSizeF>& children, qreal spacing, qreal width);
QList<QPointF> flowPositions(const QList<QSizeF>& children, qreal spacing, qreal width);

// Whether an answer shows its footer (copy, thumbs): an assistant message with
// visible text that is not the answer still being written.
bool showsAnswerFooter(const ChatMessage& message, const QList<ChatMessage>& transcript, bool isProcessing);

// The properties that describe an answer in analytics. With the answer's
// context: conversation and message ids, the message's position, its length,
// whether it holds a chart and, when `withPreview`, its first 240 characters.
QVariantMap answerPayload(const ChatMessage& message, const QList<ChatMessage>& transcript,
                          DashboardChatProvider provider, const std::optional<QString>& direction,
                          bool withContext, bool withPreview, const std::optional<QUuid>& conversationId);

// The work-status card's header per stage.
QString workStageIcon(ChatWorkStatus::Stage stage);
QString workStageTitle(ChatWorkStatus::Stage stage);
// The dots after the stage title at `secondsSinceReference`: 1, 2 or 3, the
// same for every card on screen.
int ellipsisDots(double secondsSinceReference, double interval = 0.45);

// The memory editor's text cut to 10,000 characters.
QString cappedMemory(const QString& text);

// What a screen reader says as an answer comes: its text as the transcript
// shows it, without the Markdown's marks (a chart by its title, a table row by
// row), cut to its first `limit` characters with "…" after them.
constexpr qsizetype announcedCharacters = 1000;
QString answerAnnouncement(const QString& answer, qsizetype limit = announcedCharacters);

} // namespace ChatTabRules
