#include "Models/Chat/ChatTabRules.h"

#include "Models/Chat/ChatAnswerLayout.h"
#include "Models/FeatureAccessRequirements.h"
#include "Utilities/LocalizedDates.h"
#include "Utilities/TextCounting.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTextDocumentFragment>

#include <algorithm>

namespace ChatTabRules {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ChatView", text); }
} // namespace

QString accessProgressText(int completedBatchCount)
{
    if (completedBatchCount <= 0)
        return tr("0m / %1h").arg(requiredHours);
    return FeatureAccessRequirements::progressText(completedBatchCount, requiredHours);
}

UnlockState unlockState(bool hasMinimumAccess, bool anyRuntimeAvailable)
{
    if (!hasMinimumAccess)
        return UnlockState::recording;
    return anyRuntimeAvailable ? UnlockState::ready : UnlockState::needsRuntime;
}

QString unlockButtonTitle(bool hasMinimumAccess, bool anyRuntimeAvailable)
{
    switch (unlockState(hasMinimumAccess, anyRuntimeAvailable)) {
    case UnlockState::recording: return tr("Keep recording to unlock");
    case UnlockState::ready: return tr("Unlock Beta");
    case UnlockState::needsRuntime: return tr("Configure a runtime to continue");
    }
    Q_UNREACHABLE();
}

QString providerLabel(DashboardChatProvider provider)
{
    switch (provider) {
    case DashboardChatProvider::gemini: return QStringLiteral("Gemini");
    case DashboardChatProvider::codex: return QStringLiteral("Codex");
    case DashboardChatProvider::claude: return QStringLiteral("Claude");
    }
    Q_UNREACHABLE();
}

QString unlockStatusText(UnlockState state)
{
    switch (state) {
    case UnlockState::recording: return tr("10 hours of timeline data required");
    case UnlockState::needsRuntime: return tr("Gemini API key or CLI required");
    case UnlockState::ready: return tr("Gemini key or CLI runtime detected");
    }
    Q_UNREACHABLE();
}

QString unlockDetailText(UnlockState state, int completedBatchCount)
{
    switch (state) {
    case UnlockState::recording:
        return tr("Chat unlocks after Ombrix has analyzed enough activity. %1").arg(accessProgressText(completedBatchCount));
    case UnlockState::needsRuntime:
        return tr("Unlock chat by either adding a Gemini API key in Settings or installing Codex/Claude CLI.");
    case UnlockState::ready: return QString();
    }
    Q_UNREACHABLE();
}

QString debugTimestamp(const QDateTime& time, const QTimeZone& zone)
{
    return time.toTimeZone(zone).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString debugLogText(const QList<ChatDebugEntry>& entries, const QTimeZone& zone)
{
    QStringList parts;
    for (const ChatDebugEntry& entry : entries)
        parts.append(QLatin1Char('[') + debugTimestamp(entry.timestamp, zone) + QStringLiteral("] ")
                     + ChatDebugEntry::rawValue(entry.type) + QLatin1Char('\n') + entry.content);
    return parts.join(QStringLiteral("\n\n---\n\n"));
}

QList<ConversationGroup> groupConversations(const QList<ChatConversationRecord>& records, const QDateTime& now,
                                            const QTimeZone& zone)
{
    const QDateTime local = now.toTimeZone(zone);
    const QDate today = local.date();
    QList<ChatConversationRecord> buckets[4];
    for (const ChatConversationRecord& record : records) {
        const QDateTime updated = record.updatedAt.toTimeZone(zone);
        const QDate day = updated.date();
        if (day == today) {
            buckets[0].append(record);
        } else if (day == today.addDays(-1)) {
            buckets[1].append(record);
        } else {
            // Whole days that have fully passed, as a calendar counts them.
            qint64 days = updated.date().daysTo(today);
            if (updated.time() > local.time())
                days -= 1;
            if (!updated.isValid() || days > 6)
                buckets[3].append(record);
            else
                buckets[2].append(record);
        }
    }
    const char* const titles[] = {"TODAY", "YESTERDAY", "THIS WEEK", "EARLIER"};
    QList<ConversationGroup> groups;
    for (int i = 0; i < 4; ++i) {
        if (!buckets[i].isEmpty())
            groups.append({tr(titles[i]), buckets[i]});
    }
    return groups;
}

QString conversationSubtitle(const ChatConversationRecord& record, const QDateTime& now, const QTimeZone& zone)
{
    static const SkeletonDateFormatter dayFormatter(QStringLiteral("MMMd"));
    const QDateTime updated = record.updatedAt.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    const bool recent = updated.date() == today || updated.date() == today.addDays(-1);
    // The clock time as it reads in `zone` (the formatters read the system's).
    const QString when = recent ? ClockText::time(QDateTime(updated.date(), updated.time())) : dayFormatter.format(updated);
    const QString label = providerLabel(dashboardChatProviderFromStoredValue(record.provider));
    return tr("%1 · %2").arg(when, label);
}

QSizeF flowSize(const QList<QSizeF>& children, qreal spacing, qreal width)
{
    const qreal maxWidth = width < 0 ? std::numeric_limits<qreal>::infinity() : width;
    qreal rowWidth = 0, rowHeight = 0, usedHeight = 0, widest = 0;
    for (const QSizeF& child : children) {
        if (rowWidth > 0 && rowWidth + spacing + child.width() > maxWidth) {
            usedHeight += rowHeight + spacing;
            widest = std::max(widest, rowWidth);
            rowWidth = child.width();
            rowHeight = child.height();
        } else {
            rowWidth = rowWidth == 0 ? child.width() : rowWidth + spacing + child.width();
            rowHeight = std::max(rowHeight, child.height());
        }
    }
    return {std::max(widest, rowWidth), usedHeight + rowHeight};
}

QList<QPointF> flowPositions(const QList<QSizeF>& children, qreal spacing, qreal width)
{
    QList<QPointF> positions;
    qreal x = 0, y = 0, rowHeight = 0;
    for (const QSizeF& child : children) {
        if (x > 0 && x + child.width() > width) {
            x = 0;
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        positions.append({x, y});
        rowHeight = std::max(rowHeight, child.height());
        x += child.width() + spacing;
    }
    return positions;
}

bool showsAnswerFooter(const ChatMessage& message, const QList<ChatMessage>& transcript, bool isProcessing)
{
    if (message.role != ChatMessage::Role::assistant)
        return false;
    if (QStringView(message.content).trimmed().isEmpty()) // no copy of an answer of megabytes
        return false;
    if (!isProcessing || transcript.isEmpty())
        return true;
    const ChatMessage& last = transcript.last();
    return !(last.role == ChatMessage::Role::assistant && last.id == message.id);
}

QVariantMap answerPayload(const ChatMessage& message, const QList<ChatMessage>& transcript,
                          DashboardChatProvider provider, const std::optional<QString>& direction, bool withContext,
                          bool withPreview, const std::optional<QUuid>& conversationId)
{
    QVariantMap payload{{QStringLiteral("provider"), dashboardChatProviderText(provider)},
                        {QStringLiteral("chat_runtime"), dashboardChatRuntimeLabel(provider)},
                        {QStringLiteral("share_logs_default"), true}};
    if (direction)
        payload.insert(QStringLiteral("thumb_direction"), *direction);
    if (!withContext)
        return payload;
    int index = -1;
    for (qsizetype i = 0; i < transcript.size(); ++i) {
        if (transcript.at(i).id == message.id) {
            index = int(i);
            break;
        }
    }
    payload.insert(QStringLiteral("conversation_id"),
                   conversationId ? ::uuidText(*conversationId) : QStringLiteral("unknown"));
    payload.insert(QStringLiteral("message_id"), ::uuidText(message.id));
    payload.insert(QStringLiteral("message_index"), index);
    payload.insert(QStringLiteral("assistant_message_length"), int(graphemeCount(message.content)));
    payload.insert(QStringLiteral("assistant_has_chart"), message.content.contains(QStringLiteral("```chart")));
    if (withPreview)
        payload.insert(QStringLiteral("assistant_message_preview"), graphemePrefix(message.content, 240));
    return payload;
}

QString workStageIcon(ChatWorkStatus::Stage stage)
{
    switch (stage) {
    case ChatWorkStatus::Stage::thinking: return QStringLiteral("sparkles");
    case ChatWorkStatus::Stage::runningTools: return QStringLiteral("wrench.and.screwdriver");
    case ChatWorkStatus::Stage::answering: return QStringLiteral("text.bubble");
    case ChatWorkStatus::Stage::error: return QStringLiteral("exclamationmark.triangle.fill");
    }
    Q_UNREACHABLE();
}

QString workStageTitle(ChatWorkStatus::Stage stage)
{
    switch (stage) {
    case ChatWorkStatus::Stage::thinking: return tr("Thinking");
    case ChatWorkStatus::Stage::runningTools: return tr("Running tools");
    case ChatWorkStatus::Stage::answering: return tr("Answering");
    case ChatWorkStatus::Stage::error: return tr("Something went wrong");
    }
    Q_UNREACHABLE();
}

int ellipsisDots(double secondsSinceReference, double interval)
{
    const auto ticks = qint64(std::floor(secondsSinceReference / interval));
    return int(((ticks % 3) + 3) % 3) + 1;
}

QString cappedMemory(const QString& text)
{
    return graphemeCount(text) > memoryLimit ? graphemePrefix(text, memoryLimit) : text;
}

QString answerAnnouncement(const QString& answer, qsizetype limit)
{
    // Laid out as the transcript lays it out, with one character more than is
    // said: what comes past it only shows that the answer goes on.
    const auto plain = [](const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText().trimmed(); };
    QStringList lines;
    bool cut = false;
    for (const ChatAnswerPart& part : ChatAnswerLayout::parts(answer, {}, {.characters = limit + 1})) {
        switch (part.kind) {
        case ChatAnswerPart::Kind::markdown:
            switch (part.markdown.kind) {
            case ChatMarkdownBlock::Kind::prose:
            case ChatMarkdownBlock::Kind::quote:
                lines.append(plain(part.markdown.html));
                break;
            case ChatMarkdownBlock::Kind::code:
                lines.append(part.markdown.code);
                break;
            case ChatMarkdownBlock::Kind::table:
                for (const QStringList& row : part.markdown.rows) {
                    QStringList cells;
                    for (const QString& cell : row)
                        cells.append(plain(cell));
                    lines.append(cells.join(QStringLiteral(", ")));
                }
                break;
            case ChatMarkdownBlock::Kind::rule:
                break;
            }
            break;
        case ChatAnswerPart::Kind::chart:
            if (part.chart)
                lines.append(part.chart->title());
            break;
        case ChatAnswerPart::Kind::note:
            cut = true;
            break;
        }
    }
    lines.removeAll(QString());
    const QString text = lines.join(u'\n');
    if (cut || graphemeCount(text) > limit)
        return graphemePrefix(text, limit).trimmed() + QStringLiteral("…");
    return text;
}

} // namespace ChatTabRules
