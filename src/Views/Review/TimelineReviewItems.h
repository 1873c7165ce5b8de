#pragma once

#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include "Views/Components/PaintedImageItem.h"

class TimelineReviewOverlayModel;
class TimelineReviewPlaybackTimelineState;

// The playback bar under a review card's media: a thin track along its
// bottom edge, the played part and an orange pill with the clock time of the
// play head. It follows the player's time on every change without going
// through bindings, and while interactive reports presses and drags as
// positions from 0 to 1; otherwise clicks go through to what lies beneath.
class TimelineReviewScrubberItem : public PaintedImageItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TimelineReviewScrubber)
    Q_PROPERTY(QObject* playbackState READ playbackState WRITE setPlaybackState NOTIFY playbackStateChanged)
    Q_PROPERTY(QDateTime startTime MEMBER m_start WRITE setStartTime NOTIFY rangeChanged)
    Q_PROPERTY(QDateTime endTime MEMBER m_end WRITE setEndTime NOTIFY rangeChanged)
    Q_PROPERTY(double lineHeight MEMBER m_lineHeight NOTIFY rangeChanged)
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    explicit TimelineReviewScrubberItem(QQuickItem* parent = nullptr);

    QObject* playbackState() const;
    void setPlaybackState(QObject* state);
    void setStartTime(const QDateTime& time);
    void setEndTime(const QDateTime& time);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    QString label() const { return m_label; }
    void paint(QPainter* painter) override;

signals:
    void playbackStateChanged();
    void rangeChanged();
    void interactiveChanged();
    void labelChanged();
    void scrubStarted();
    void scrubChanged(double progress);
    void scrubEnded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    QPointer<TimelineReviewPlaybackTimelineState> m_state;
    QMetaObject::Connection m_timeConnection;
    QDateTime m_start;
    QDateTime m_end;
    double m_lineHeight = 4;
    bool m_interactive = false;
    bool m_scrubbing = false;
    QString m_label;
};

// Sees the wheel events over the review before anything under it: the ones
// the review takes drag the top card and go no further; the others scroll
// what lies beneath (the card's summary). Takes no clicks.
class TimelineReviewWheelArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)

public:
    explicit TimelineReviewWheelArea(QQuickItem* parent = nullptr);
    ~TimelineReviewWheelArea() override;
    QObject* overlay() const;
    void setOverlay(QObject* overlay);

signals:
    void overlayChanged();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<TimelineReviewOverlayModel> m_overlay;
};
