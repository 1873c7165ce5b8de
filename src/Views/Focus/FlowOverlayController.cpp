#include "Views/Focus/FlowOverlayController.h"

#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Views/Focus/FlowOverlayModel.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

FlowOverlayController::FlowOverlayController(FlowSessionMirror& mirror, FlowAgentSettings& settings, FlowOverlayModel& model,
                                             QObject* parent)
    : QObject(parent), m_mirror(mirror), m_settings(settings), m_model(model)
{
}

FlowOverlayController::~FlowOverlayController() { delete m_window; }

void FlowOverlayController::start()
{
    if (m_started)
        return;
    m_started = true;
    connect(&m_mirror, &FlowSessionMirror::overlayChanged, this, &FlowOverlayController::presentationChanged,
            Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, &FlowOverlayController::presentationChanged, Qt::QueuedConnection);
}

QPoint FlowOverlayController::defaultOrigin(FlowNudgeVariant variant, const QRect& available, const QRect& screen,
                                            const QSize& panel)
{
    const int x = available.x() + available.width() - panel.width();
    if (flowNudgeVariantAnchorsToTop(variant))
        return {x, screen.y()};
    return {x, available.y() + available.height() - panel.height() - 8};
}

QPoint FlowOverlayController::clamp(FlowNudgeVariant variant, const QPoint& point, const QRect& available, const QRect& screen,
                                    const QSize& panel)
{
    const QPoint origin = defaultOrigin(variant, available, screen, panel);
    if (flowNudgeVariantAnchorsToTop(variant))
        return {std::min(std::max(point.x(), available.x()), origin.x()), origin.y()};
    const int lowest = available.y() + available.height() - panel.height();
    return {origin.x(), std::min(std::max(point.y(), available.y()), lowest)};
}

QPoint FlowOverlayController::placed(FlowNudgeVariant variant, double offset, const QRect& available, const QRect& screen,
                                     const QSize& panel)
{
    QPoint point = defaultOrigin(variant, available, screen, panel);
    // A stored offset is measured with y growing upwards.
    if (flowNudgeVariantAnchorsToTop(variant))
        point.rx() += static_cast<int>(std::lround(offset));
    else
        point.ry() -= static_cast<int>(std::lround(offset));
    return clamp(variant, point, available, screen, panel);
}

void FlowOverlayController::presentationChanged()
{
    if (m_mirror.overlay().isHidden())
        hidePanel();
    else
        showPanel();
}

void FlowOverlayController::showPanel()
{
    if (!m_window) {
        if (!m_engine)
            m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Focus/FlowOverlayWindow.qml")));
        QObject* created = component.createWithInitialProperties({{QStringLiteral("overlay"), QVariant::fromValue(&m_model)}});
        m_window = qobject_cast<QQuickWindow*>(created);
        if (!m_window) {
            qWarning() << "[FlowOverlay] Could not make the overlay:" << component.errorString();
            delete created;
            return;
        }
        m_window->setParent(nullptr);
    }
    position();
    if (m_window->isVisible() && m_window->opacity() > 0.99)
        return;
    m_window->setOpacity(0);
    m_window->show();
    auto* fade = new QPropertyAnimation(m_window, "opacity", m_window);
    fade->setDuration(200);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FlowOverlayController::hidePanel()
{
    if (!m_window || !m_window->isVisible())
        return;
    auto* fade = new QPropertyAnimation(m_window, "opacity", m_window);
    fade->setDuration(200);
    fade->setEndValue(0.0);
    QPointer<QQuickWindow> window = m_window;
    connect(fade, &QPropertyAnimation::finished, this, [this, window] {
        // A presentation that came in during the fade keeps the panel.
        if (window && m_mirror.overlay().isHidden())
            window->hide();
        else if (window)
            window->setOpacity(1);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void FlowOverlayController::position()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !m_window)
        return;
    const FlowNudgeVariant variant = m_mirror.overlayVariant();
    m_window->setPosition(placed(variant, m_settings.positionOffset(variant), screen->availableGeometry(),
                                 screen->geometry(), m_window->size()));
}
