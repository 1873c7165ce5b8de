#pragma once

#include "Core/Focus/FlowCreature.h"
#include "Core/Focus/FlowNudgeVariant.h"
#include "Core/Focus/FlowSessionState.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

class FloatingWindow;
class FlowAgentSettings;
class FlowOverlayModel;
class FlowSessionMirror;
class QQmlEngine;
class QScreen;


// Owns the floating overlay window: made at the first presentation, placed at
// the right edge of the screen by the creature's placement and its stored
// offset, faded in for every presentation; when the overlay hides the creature
// plays its way out first. The window stays on top, never takes focus, shows
// on every workspace and lets clicks through beside what it draws. The
// creature's hotspot drags it along one edge, and where it is dropped is kept
// per placement.
class FlowOverlayController : public QObject {
    Q_OBJECT
public:
    // The window gets an engine of its own, made with it.
    FlowOverlayController(FlowSessionMirror& mirror, FlowAgentSettings& settings, FlowOverlayModel& model,
                          FlowCreaturePlayer& creature, QObject* parent = nullptr);
    ~FlowOverlayController() override;

    void start();
    QQuickWindow* window() const { return m_window; }

    // Notes where each of the window's mouse events happened on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Screen coordinates with y growing downwards: the panel touches the
    // right edge of the available area; top and peek hang from the top of the
    // screen, side stands 8 above the bottom of the available area.
    static QPoint defaultOrigin(FlowNudgeVariant variant, const QRect& available, const QRect& screen, const QSize& panel);
    // Side slides only vertically inside the available area; top and peek
    // only horizontally, between its left edge and the default place.
    static QPoint clamp(FlowNudgeVariant variant, const QPoint& point, const QRect& available, const QRect& screen,
                        const QSize& panel);
    // The panel's origin for a stored offset (vertical for side, horizontal otherwise).
    static QPoint placed(FlowNudgeVariant variant, double offset, const QRect& available, const QRect& screen,
                         const QSize& panel);
    // The offset to store for a panel dropped at `origin`: its distance from
    // the default place, along x for top and peek and along y (upwards) for side.
    static double offsetFor(FlowNudgeVariant variant, const QPoint& origin, const QRect& available, const QRect& screen,
                            const QSize& panel);
    // The creature's way out after the last presentation shown, if any. Side
    // leaves a toast or a plain nudge with `randomExit`.
    static std::optional<FlowCreatureClip> exitClip(const FlowOverlayPresentation& last, FlowNudgeVariant variant,
                                                    std::optional<FlowNudgeReply> lastReply,
                                                    FlowCreatureClip randomExit = FlowCreature::randomExit());

    // Dragging the panel by its creature (deltas in screen pixels, y downwards).
    void beginDrag();
    void drag(const QPointF& delta);
    void endDrag();

private slots:
    void updateInputRegion();

private:
    void presentationChanged();
    void showPanel();
    void hidePanel();
    void position();
    void fadeOut();
    void moveTo(const QPoint& origin);
    QScreen* screen() const;

    FlowSessionMirror& m_mirror;
    FlowAgentSettings& m_settings;
    FlowOverlayModel& m_model;
    FlowCreaturePlayer& m_creature;
    std::unique_ptr<FloatingWindow> m_floating;
    FlowOverlayPresentation m_lastPresentation;
    std::optional<QPoint> m_dragOrigin;
    QPoint m_dropPoint;
    QPoint m_placedAt;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_started = false;
};
