#pragma once

#include "Core/Focus/FlowNudgeVariant.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>

#include <memory>

class FlowAgentSettings;
class FlowOverlayModel;
class FlowSessionMirror;
class QQmlEngine;


// Owns the floating overlay window: made at the first presentation, placed at
// the right edge of the screen by the creature's placement and its stored
// offset, faded in for every presentation and out when the overlay hides. The
// window stays on top, never takes focus and shows on every workspace.
class FlowOverlayController : public QObject {
    Q_OBJECT
public:
    // The window gets an engine of its own, made with it.
    FlowOverlayController(FlowSessionMirror& mirror, FlowAgentSettings& settings, FlowOverlayModel& model,
                          QObject* parent = nullptr);
    ~FlowOverlayController() override;

    void start();
    QQuickWindow* window() const { return m_window; }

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

private:
    void presentationChanged();
    void showPanel();
    void hidePanel();
    void position();

    FlowSessionMirror& m_mirror;
    FlowAgentSettings& m_settings;
    FlowOverlayModel& m_model;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_started = false;
};
