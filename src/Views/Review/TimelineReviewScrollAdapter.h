#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QTimer>

#include <functional>

// Turns the wheel events over the review into a drag gesture: a begin, one
// delta per event and an end. Deltas are in points, x positive when the
// fingers move right and y positive when they move down: a touchpad's pixel
// delta as it is, else 8 points per wheel line (120 angle units). Events the
// review declines, events outside it and momentum pass on; a gesture whose
// events carry no phase ends `idleEndMs` after its last accepted event.
// Main thread only.
class TimelineReviewScrollAdapter : public QObject {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<bool(QPointF)> shouldHandle;
        std::function<void()> began;
        std::function<void(QPointF)> changed;
        std::function<void()> ended;
    };

    explicit TimelineReviewScrollAdapter(Callbacks callbacks, QObject* parent = nullptr);

    // True when the event is taken (and must not scroll anything else).
    bool handleWheel(QPointF pixelDelta, QPoint angleDelta, bool inverted, Qt::ScrollPhase phase, bool inside);
    // The review goes away: tracking stops without an end.
    void stop();
    bool isTracking() const { return m_tracking; }

    static QPointF delta(QPointF pixelDelta, QPoint angleDelta, bool inverted);
    static constexpr int idleEndMs = 150;

private:
    void finishTracking();

    Callbacks m_callbacks;
    bool m_tracking = false;
    QTimer m_idleEnd;
};
