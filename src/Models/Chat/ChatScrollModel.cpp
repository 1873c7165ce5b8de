#include "Models/Chat/ChatScrollModel.h"

#include <algorithm>
#include <chrono>

ChatScrollModel::ChatScrollModel(std::function<qint64()> nowMs) : m_nowMs(std::move(nowMs)) {}

qint64 ChatScrollModel::now() const
{
    if (m_nowMs)
        return m_nowMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qreal ChatScrollModel::realContentBottom() const
{
    qreal bottom = 0;
    bool any = false;
    for (const QRectF& frame : m_rowFrames) {
        bottom = any ? std::max(bottom, frame.bottom()) : frame.bottom();
        any = true;
    }
    return bottom;
}

qreal ChatScrollModel::hiddenContentBelow() const
{
    return realContentBottom() - (m_scrollOffset + m_viewportHeight);
}

qreal ChatScrollModel::distanceFromMaxScroll() const
{
    return std::max<qreal>(0, m_contentHeight - m_viewportHeight - m_scrollOffset);
}

bool ChatScrollModel::isAtLiveEdge() const
{
    return hiddenContentBelow() <= liveEdgeSlack || distanceFromMaxScroll() <= liveEdgeSlack;
}

void ChatScrollModel::updateContentFrame(const QRectF& frame)
{
    m_contentHeight = frame.height();
    m_scrollOffset = -frame.top();
    reconcileFollowMode();
    updateJumpPill();
}

void ChatScrollModel::reconcileFollowMode()
{
    if (isAtLiveEdge()) {
        m_mode = Mode::followingBottom;
        return;
    }
    if (m_mode == Mode::followingBottom && now() >= m_settleDeadline)
        m_mode = Mode::freeScrolling;
}

void ChatScrollModel::updateJumpPill()
{
    setShowJumpToLatest(hiddenContentBelow() > liveEdgeSlack);
}

void ChatScrollModel::setShowJumpToLatest(bool show, bool force)
{
    if (show == m_showJumpToLatest && !force)
        return;
    m_showJumpToLatest = show;
    if (changed)
        changed();
}

void ChatScrollModel::setTailSpacerHeight(qreal height)
{
    if (height == m_tailSpacerHeight)
        return;
    m_tailSpacerHeight = height;
    if (changed)
        changed();
}

void ChatScrollModel::beginProgrammaticScroll(Mode mode)
{
    m_settleDeadline = now() + settleMs;
    m_smoothCommandDeadline = m_settleDeadline;
    m_mode = mode;
}

std::optional<ChatScrollModel::Command> ChatScrollModel::followIfNeeded()
{
    if (m_mode != Mode::followingBottom)
        return std::nullopt;
    const qint64 time = now();
    if (time < m_smoothCommandDeadline)
        return std::nullopt;
    if (distanceFromMaxScroll() <= liveEdgeSlack)
        return std::nullopt;
    m_settleDeadline = std::max(m_settleDeadline, time + followSettleMs);
    return Command{};
}

void ChatScrollModel::updateRowFrames(const QHash<QString, QRectF>& frames)
{
    m_rowFrames = frames;
    if (m_anchored)
        fitTailSpacer();
    updateJumpPill();
}

void ChatScrollModel::fitTailSpacer()
{
    const auto frame = m_rowFrames.constFind(*m_anchored);
    if (frame == m_rowFrames.constEnd()) {
        m_anchored.reset();
        setTailSpacerHeight(0);
        return;
    }
    setTailSpacerHeight(std::max<qreal>(
        0, m_viewportHeight + std::max<qreal>(0, frame->top() - questionTopInset) - realContentBottom()));
}

std::optional<ChatScrollModel::Command> ChatScrollModel::anchorPendingTurnIfReady()
{
    if (!m_pendingAnchor || m_viewportHeight <= 0)
        return std::nullopt;
    const auto frame = m_rowFrames.constFind(*m_pendingAnchor);
    if (frame == m_rowFrames.constEnd())
        return std::nullopt;
    const QString id = *m_pendingAnchor;
    m_pendingAnchor.reset();
    m_didApplyOpeningPosition = true;
    const qreal rowTop = frame->top();
    m_anchored = id;
    fitTailSpacer();
    beginProgrammaticScroll(Mode::followingBottom);
    return Command{Command::Target::questionMarker, id, rowTop - questionTopInset, anchorAnimationMs};
}

std::optional<ChatScrollModel::Command>
ChatScrollModel::applyOpeningPositionIfNeeded(const std::optional<QString>& lastUserMessageId)
{
    if (m_didApplyOpeningPosition || m_viewportHeight <= 0 || m_rowFrames.isEmpty())
        return std::nullopt;
    m_didApplyOpeningPosition = true;
    if (lastUserMessageId) {
        const auto frame = m_rowFrames.constFind(*lastUserMessageId);
        if (frame != m_rowFrames.constEnd()
            && realContentBottom() - frame->top() + questionTopInset > m_viewportHeight) {
            beginProgrammaticScroll(Mode::freeScrolling);
            return Command{Command::Target::questionMarker, *lastUserMessageId, frame->top() - questionTopInset, 0};
        }
    }
    beginProgrammaticScroll(Mode::followingBottom);
    return Command{};
}

ChatScrollModel::Command ChatScrollModel::jumpToLatest()
{
    m_anchored.reset();
    setTailSpacerHeight(0);
    beginProgrammaticScroll(Mode::followingBottom);
    return Command{Command::Target::bottom, {}, 0, jumpAnimationMs};
}

void ChatScrollModel::resetForNewConversation()
{
    m_mode = Mode::followingBottom;
    m_pendingAnchor.reset();
    m_anchored.reset();
    m_didApplyOpeningPosition = false;
    m_rowFrames.clear();
    m_tailSpacerHeight = 0;
    setShowJumpToLatest(false, true);
}
