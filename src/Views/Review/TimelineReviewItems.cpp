#include "Views/Review/TimelineReviewItems.h"

#include "Core/Review/TimelineReviewGestures.h"
#include "Views/Review/TimelineReviewOverlayModel.h"
#include "Views/Review/TimelineReviewPlayback.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

TimelineReviewScrubberItem::TimelineReviewScrubberItem(QQuickItem* parent)
    : PaintedImageItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &QQuickItem::widthChanged, this, &TimelineReviewScrubberItem::refresh);
    connect(this, &QQuickItem::heightChanged, this, &TimelineReviewScrubberItem::refresh);
}

QObject* TimelineReviewScrubberItem::playbackState() const
{
    return m_state;
}

void TimelineReviewScrubberItem::setPlaybackState(QObject* state)
{
    auto* timeline = qobject_cast<TimelineReviewPlaybackTimelineState*>(state);
    if (timeline == m_state)
        return;
    disconnect(m_timeConnection);
    m_state = timeline;
    if (timeline)
        m_timeConnection = connect(timeline, &TimelineReviewPlaybackTimelineState::timeChanged, this,
                                   &TimelineReviewScrubberItem::refresh);
    emit playbackStateChanged();
    refresh();
}

void TimelineReviewScrubberItem::setStartTime(const QDateTime& time)
{
    m_start = time;
    emit rangeChanged();
    refresh();
}

void TimelineReviewScrubberItem::setEndTime(const QDateTime& time)
{
    m_end = time;
    emit rangeChanged();
    refresh();
}

void TimelineReviewScrubberItem::setInteractive(bool interactive)
{
    if (interactive == m_interactive)
        return;
    m_interactive = interactive;
    m_scrubbing = false;
    setAcceptedMouseButtons(interactive ? Qt::LeftButton : Qt::NoButton);
    emit interactiveChanged();
}

void TimelineReviewScrubberItem::refresh()
{
    if (!m_state)
        return;
    const auto layout = TimelineReviewRules::scrubberLayout(m_state->currentTime(), m_state->duration(), m_start, m_end,
                                                            size(), m_lineHeight);
    const QString label = TimelineReviewTimeCache::shared().string(layout.labelTime);
    if (label != m_label) {
        m_label = label;
        emit labelChanged();
    }
    update();
}

void TimelineReviewScrubberItem::paint(QPainter* painter)
{
    if (!m_state)
        return;
    const auto layout = TimelineReviewRules::scrubberLayout(m_state->currentTime(), m_state->duration(), m_start, m_end,
                                                            size(), m_lineHeight);
    painter->setRenderHint(QPainter::Antialiasing);
    QColor track(0xA3, 0x97, 0x8D);
    track.setAlphaF(0.5);
    painter->fillRect(layout.track, track);
    QColor played(0xFF, 0x6D, 0x00);
    played.setAlphaF(0.65);
    painter->fillRect(layout.played, played);
    QPainterPath pill;
    pill.addRoundedRect(layout.pill, 4, 4);
    painter->fillPath(pill, QColor(0xF9, 0x6E, 0x00));
    QFont font(QStringLiteral("Figtree"));
    font.setPixelSize(8);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(layout.pill, Qt::AlignCenter, m_label);
}

void TimelineReviewScrubberItem::mousePressEvent(QMouseEvent* event)
{
    if (!m_interactive) {
        event->ignore();
        return;
    }
    m_scrubbing = true;
    // A drag along the bar scrubs; it never becomes a drag of the card.
    setKeepMouseGrab(true);
    emit scrubStarted();
    emit scrubChanged(TimelineReviewRules::scrubPosition(event->position().x(), width()));
    event->accept();
}

void TimelineReviewScrubberItem::mouseMoveEvent(QMouseEvent* event)
{
    if (m_interactive && m_scrubbing)
        emit scrubChanged(TimelineReviewRules::scrubPosition(event->position().x(), width()));
}

void TimelineReviewScrubberItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_interactive || !m_scrubbing)
        return;
    m_scrubbing = false;
    setKeepMouseGrab(false);
    emit scrubChanged(TimelineReviewRules::scrubPosition(event->position().x(), width()));
    emit scrubEnded();
}

TimelineReviewWheelArea::TimelineReviewWheelArea(QQuickItem* parent)
    : QQuickItem(parent)
{
}

TimelineReviewWheelArea::~TimelineReviewWheelArea()
{
    if (m_overlay)
        m_overlay->scrollAdapter().stop();
}

QObject* TimelineReviewWheelArea::overlay() const
{
    return m_overlay;
}

void TimelineReviewWheelArea::setOverlay(QObject* overlay)
{
    auto* model = qobject_cast<TimelineReviewOverlayModel*>(overlay);
    if (model == m_overlay)
        return;
    m_overlay = model;
    emit overlayChanged();
}

void TimelineReviewWheelArea::wheelEvent(QWheelEvent* event)
{
    if (!m_overlay) {
        event->ignore();
        return;
    }
    const bool inside = contains(event->position());
    const bool taken = m_overlay->scrollAdapter().handleWheel(event->pixelDelta(), event->angleDelta(),
                                                               event->inverted(), event->phase(), inside);
    event->setAccepted(taken);
}
