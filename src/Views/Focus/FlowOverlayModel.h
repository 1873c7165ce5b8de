#pragma once

#include "Core/Focus/FlowCreature.h"
#include "Core/Focus/FlowSessionMirror.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Clock;

// What the floating overlay draws for the mirror's presentation: which bubble,
// where (by the creature's placement), which pills, the break countdown and
// the hover reveal, and which creature clip plays and where its picture sits.
// The replies go to the mirror; a drag of the hotspot goes to whoever moves
// the window.
class FlowOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY changed)
    Q_PROPERTY(bool showsBubble READ showsBubble NOTIFY changed)
    Q_PROPERTY(QPointF bubbleOffset READ bubbleOffset NOTIFY changed)
    Q_PROPERTY(bool showsNudgePills READ showsNudgePills NOTIFY changed)
    Q_PROPERTY(bool showsEndPills READ showsEndPills NOTIFY changed)
    Q_PROPERTY(bool showsBreakBubble READ showsBreakBubble NOTIFY changed)
    Q_PROPERTY(QString breakCountdown READ breakCountdown NOTIFY countdownChanged)
    Q_PROPERTY(bool showsHotspot READ showsHotspot NOTIFY changed)
    Q_PROPERTY(QRectF hotspotRect READ hotspotRect NOTIFY changed)
    Q_PROPERTY(QPointF pillsOffset READ pillsOffset NOTIFY changed)
    Q_PROPERTY(bool escalated READ escalated NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    Q_PROPERTY(bool showSnoozeOptions READ showSnoozeOptions NOTIFY changed)
    Q_PROPERTY(QString variant READ variant NOTIFY changed)
    Q_PROPERTY(QPointF creatureOffset READ creatureOffset NOTIFY changed)
    Q_PROPERTY(QString creatureSource READ creatureSource NOTIFY creatureChanged)
    Q_PROPERTY(int creatureFrameCount READ creatureFrameCount NOTIFY creatureChanged)
    Q_PROPERTY(QPointF creatureShift READ creatureShift NOTIFY creatureChanged)
    Q_PROPERTY(int creatureFrame READ creatureFrame NOTIFY creatureFrameChanged)
    Q_PROPERTY(bool dragPressed READ dragPressed NOTIFY dragPressedChanged)

public:
    FlowOverlayModel(FlowSessionMirror& mirror, const Clock& clock, FlowCreaturePlayer& creature, QObject* parent = nullptr);

    QString kind() const;
    QString bubbleText() const;
    bool showsBubble() const;
    QPointF bubbleOffset() const;
    bool showsNudgePills() const { return m_mirror.overlay().isNudge() && m_revealed; }
    bool showsEndPills() const;
    bool showsBreakBubble() const { return m_mirror.overlay().kind == FlowOverlayPresentation::Kind::onBreak; }
    QString breakCountdown() const;
    bool showsHotspot() const { return !m_mirror.overlay().isHidden(); }
    QRectF hotspotRect() const;
    QPointF pillsOffset() const;
    bool escalated() const { return m_mirror.overlay().escalated; }
    bool revealed() const { return m_revealed; }
    bool showSnoozeOptions() const { return m_showSnoozeOptions; }
    QString variant() const { return flowNudgeVariantText(m_mirror.overlayVariant()); }

    // Where the creature's 640 × 384 picture sits in the overlay, by placement.
    QPointF creatureOffset() const;
    // The strip of the clip on screen ("" for none), its frames and the frame shown.
    QString creatureSource() const;
    int creatureFrameCount() const;
    int creatureFrame() const { return m_creature.frame(); }
    // How far the clip on screen is moved in the 640-wide picture.
    QPointF creatureShift() const;
    bool dragPressed() const { return m_dragStart.has_value(); }

    // The clip the creature turns to when the presentation goes from `from` to `to`.
    void updateCreature(const FlowOverlayPresentation& from, const FlowOverlayPresentation& to);

    // "m:ss left" for the time left, truncated to whole seconds, never below 0:00.
    static QString formattedCountdown(double remainingSeconds);

    Q_INVOKABLE void reveal();
    Q_INVOKABLE void backToWork();
    Q_INVOKABLE void toggleSnoozeOptions();
    Q_INVOKABLE void snooze(int minutes);
    Q_INVOKABLE void correctMistake();
    Q_INVOKABLE void startNewSession();
    Q_INVOKABLE void done();
    // The hotspot's mouse, in screen pixels: a press, then moves, then the
    // release. Only a move of more than 3 pixels along an axis makes a drag.
    Q_INVOKABLE void pressHotspot(const QPointF& screenPoint);
    Q_INVOKABLE void moveHotspot(const QPointF& screenPoint);
    Q_INVOKABLE void releaseHotspot();
    // The same at the pointer's place on the screen: where the window's
    // last mouse event put it, the pointer's present place before any.
    Q_INVOKABLE void pressHotspotAtPointer();
    Q_INVOKABLE void moveHotspotToPointer();
    // The screen place of a mouse event the overlay window is about to handle.
    // The pointer may have moved on by the time the event is handled.
    void notePointer(const QPointF& screenPoint) { m_pointer = screenPoint; }

signals:
    void changed();
    void countdownChanged();
    void creatureChanged();
    void creatureFrameChanged();
    void dragPressedChanged();
    void dragBegan();
    void dragMoved(const QPointF& delta);
    void dragEnded();

private:
    void presentationChanged();

    FlowSessionMirror& m_mirror;
    const Clock& m_clock;
    FlowCreaturePlayer& m_creature;
    std::optional<QPointF> m_dragStart;
    std::optional<QPointF> m_pointer;
    bool m_dragged = false;
    FlowOverlayPresentation m_shown;
    bool m_revealed = false;
    bool m_showSnoozeOptions = false;
    QTimer m_countdownTimer;
};
