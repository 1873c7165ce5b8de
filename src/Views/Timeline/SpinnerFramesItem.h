#pragma once

#include "Views/Timeline/TimelineSpinnerModel.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

#include <atomic>
#include <memory>
#include <QtQml/qqmlregistration.h>

// The thinking spinner drawn from pictures. Every frame of one loop, and the
// still frame, is drawn once into a strip (the nine pixels with their bloom
// on top, at the spinner's scale and the window's pixel ratio) that the
// window keeps as one texture. While `running`, a timer moves to the frame
// the time has reached, `framesPerSecond` times a second, and asks the window
// for a new frame in which only the picture's source moves: no item changes,
// so the window redraws this small square alone and re-checks nothing under
// the pointer. Otherwise it shows the still frame. The bloom spills
// `bloomMargin` points (at scale 1) past the item on every side. No clicks.
class SpinnerFramesItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SpinnerFrames)
    Q_PROPERTY(TimelineSpinnerModel* spinner READ spinner WRITE setSpinner NOTIFY spinnerChanged)
    Q_PROPERTY(qreal visualScale READ visualScale WRITE setVisualScale NOTIFY visualScaleChanged)
    Q_PROPERTY(bool running READ isRunning WRITE setRunning NOTIFY runningChanged)
    // The loop's frame on show; -1 for the still frame.
    Q_PROPERTY(int frame READ frame NOTIFY frameChanged)
public:
    static constexpr int framesPerSecond = 10;
    static constexpr qreal bloomMargin = 20;

    explicit SpinnerFramesItem(QQuickItem* parent = nullptr);

    TimelineSpinnerModel* spinner() const { return m_spinner; }
    void setSpinner(TimelineSpinnerModel* spinner);
    qreal visualScale() const { return m_visualScale; }
    void setVisualScale(qreal scale);
    bool isRunning() const { return m_running; }
    void setRunning(bool running);
    int frame() const { return m_frame->load(); }

    // The frames of one loop of that many seconds at `framesPerSecond`.
    static int loopFrameCount(double cycleDuration);
    // The keyframe of the animation (0…keyframes) that a frame of the loop shows.
    static int keyframeOf(int frame, int loopFrames, int keyframes);
    // The strip: the still frame, then the loop's frames, side by side, each
    // square as large as the item with its bloom.
    static QImage drawStrip(const TimelineSpinnerModel& spinner, qreal visualScale, qreal devicePixelRatio);

signals:
    void spinnerChanged();
    void visualScaleChanged();
    void runningChanged();
    void frameChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    void stripChanged();
    void setFrame(int frame);
    void showTimeReached();

    QPointer<TimelineSpinnerModel> m_spinner;
    qreal m_visualScale = 1;
    bool m_running = false;
    // Shared with the node, which reads it when the window draws.
    std::shared_ptr<std::atomic<int>> m_frame = std::make_shared<std::atomic<int>>(-1);
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Drawn when the node is next updated, for the window's pixel ratio then.
    QImage m_strip;
    qreal m_stripPixelRatio = 0;
    bool m_stripStale = true;
};
