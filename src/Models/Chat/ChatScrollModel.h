#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

#include <functional>
#include <limits>
#include <optional>

// Where the chat transcript stands while its content changes: it follows the
// newest content at the bottom, puts a question just asked 64 pt below the
// top of the viewport, chooses where a loaded conversation opens and jumps to
// the latest content on request. The tail spacer under a question just asked
// is only as tall as the room the question still needs to stand at the top:
// it shrinks as the answer grows below the question, so that following the
// bottom never scrolls the answer above the viewport. Plain C++ fed with geometry: the viewport's
// height, the content's frame in the viewport (its top edge is minus the
// scroll offset) and the rows' frames in the content, by row identity (a
// message id, "workStatus", "suggestions"). Operations that scroll return the
// command for the view to carry out.
class ChatScrollModel {
public:
    enum class Mode { followingBottom, freeScrolling };

    struct Command {
        enum class Target { bottom, questionMarker };
        Target target = Target::bottom;
        QString messageId;     // the question whose marker goes to the top
        qreal markerY = 0;     // that marker's top in the content: the row's top minus 64
        int animationMs = 0;   // 0: at once; else an ease-out of that length
        bool operator==(const Command&) const = default;
    };

    static constexpr qreal liveEdgeSlack = 8;
    static constexpr qreal questionTopInset = 64;
    static constexpr int settleMs = 350;
    static constexpr int followSettleMs = 120;
    static constexpr int anchorAnimationMs = 200;
    static constexpr int jumpAnimationMs = 250;

    // `nowMs` is a monotonic clock in milliseconds (a steady clock when empty).
    explicit ChatScrollModel(std::function<qint64()> nowMs = {});

    // Published values; `changed` runs after either of them changed.
    bool showJumpToLatest() const { return m_showJumpToLatest; }
    qreal tailSpacerHeight() const { return m_tailSpacerHeight; }
    std::function<void()> changed;

    Mode mode() const { return m_mode; }
    std::optional<QString> pendingAnchorMessageId() const { return m_pendingAnchor; }
    bool didApplyOpeningPosition() const { return m_didApplyOpeningPosition; }

    void updateViewportHeight(qreal height) { m_viewportHeight = height; }
    void updateContentFrame(const QRectF& frame);
    std::optional<Command> followIfNeeded();
    void updateRowFrames(const QHash<QString, QRectF>& frames);
    std::optional<Command> anchorPendingTurnIfReady();
    std::optional<Command> applyOpeningPositionIfNeeded(const std::optional<QString>& lastUserMessageId);
    void queueAnchor(const QString& messageId) { m_pendingAnchor = messageId; }
    Command jumpToLatest();
    void noteUserGesture() { m_mode = Mode::freeScrolling; }
    void resetForNewConversation();
    void prepareForConversationLoad() { resetForNewConversation(); }

private:
    qint64 now() const;
    qreal realContentBottom() const;
    qreal hiddenContentBelow() const;
    qreal distanceFromMaxScroll() const;
    bool isAtLiveEdge() const;
    void reconcileFollowMode();
    void updateJumpPill();
    void beginProgrammaticScroll(Mode mode);
    void setTailSpacerHeight(qreal height);
    // The spacer for the anchored question as the rows stand now.
    void fitTailSpacer();
    void setShowJumpToLatest(bool show, bool force = false);

    std::function<qint64()> m_nowMs;
    bool m_showJumpToLatest = false;
    qreal m_tailSpacerHeight = 0;
    Mode m_mode = Mode::followingBottom;
    qreal m_viewportHeight = 0;
    qreal m_contentHeight = 0;
    qreal m_scrollOffset = 0;
    QHash<QString, QRectF> m_rowFrames;
    std::optional<QString> m_pendingAnchor;
    std::optional<QString> m_anchored; // the question the spacer is kept for
    bool m_didApplyOpeningPosition = false;
    static constexpr qint64 distantPast = std::numeric_limits<qint64>::min() / 2;
    qint64 m_settleDeadline = distantPast;
    qint64 m_smoothCommandDeadline = distantPast;
};
