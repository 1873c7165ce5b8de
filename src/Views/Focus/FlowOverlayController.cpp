#include "Views/Focus/FlowOverlayController.h"

#include "Platform/Logging.h"
#include "Core/Focus/FlowAgentSettings.h"
#include "Core/Focus/FlowSessionMirror.h"
#include "Platform/FloatingWindow.h"
#include "Views/Focus/FlowOverlayModel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QScreen>

#include <cmath>

FlowOverlayController::FlowOverlayController(FlowSessionMirror& mirror, FlowAgentSettings& settings, FlowOverlayModel& model,
                                             FlowCreaturePlayer& creature, QObject* parent)
    : QObject(parent), m_mirror(mirror), m_settings(settings), m_model(model), m_creature(creature)
{
    connect(&m_model, &FlowOverlayModel::dragBegan, this, &FlowOverlayController::beginDrag);
    connect(&m_model, &FlowOverlayModel::dragMoved, this, &FlowOverlayController::drag);
    connect(&m_model, &FlowOverlayModel::dragEnded, this, &FlowOverlayController::endDrag);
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

double FlowOverlayController::offsetFor(FlowNudgeVariant variant, const QPoint& origin, const QRect& available,
                                        const QRect& screen, const QSize& panel)
{
    const QPoint home = defaultOrigin(variant, available, screen, panel);
    if (flowNudgeVariantAnchorsToTop(variant))
        return origin.x() - home.x();
    return home.y() - origin.y();
}

std::optional<FlowCreatureClip> FlowOverlayController::exitClip(const FlowOverlayPresentation& last, FlowNudgeVariant variant,
                                                                std::optional<FlowNudgeReply> lastReply,
                                                                FlowCreatureClip randomExit)
{
    using Kind = FlowOverlayPresentation::Kind;
    switch (last.kind) {
    case Kind::hidden: return std::nullopt;
    case Kind::onBreak: return FlowCreatureClip::bathEnd;
    case Kind::nudge:
        if (last.escalated)
            return FlowCreatureClip::fireEnd;
        [[fallthrough]];
    case Kind::toast:
    case Kind::sessionEnded:
        switch (variant) {
        case FlowNudgeVariant::side:
            return last.kind == Kind::sessionEnded ? FlowCreatureClip::exitPlane : randomExit;
        case FlowNudgeVariant::top:
            return lastReply == FlowNudgeReply::backToWork ? FlowCreatureClip::exitCopter : FlowCreatureClip::exitPlane;
        case FlowNudgeVariant::peek: return FlowCreatureClip::peekExit;
        }
    }
    Q_UNREACHABLE();
}

void FlowOverlayController::presentationChanged()
{
    if (m_mirror.overlay().isHidden()) {
        hidePanel();
        return;
    }
    m_lastPresentation = m_mirror.overlay();
    showPanel();
}

void FlowOverlayController::showPanel()
{
    if (!m_window) {
        if (!FloatingWindow::isAvailable())
            return;
        if (!m_engine)
            m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Focus/FlowOverlayWindow.qml")));
        QObject* created = component.createWithInitialProperties({{QStringLiteral("overlay"), QVariant::fromValue(&m_model)}});
        m_window = qobject_cast<QQuickWindow*>(created);
        if (!m_window) {
            qCWarning(lcViews) << "[FlowOverlay] Could not make the overlay:" << component.errorString();
            delete created;
            return;
        }
        m_window->setParent(nullptr);
        m_window->installEventFilter(this);
        m_floating = FloatingWindow::createDefault();
        QQmlProperty(m_window, QStringLiteral("inputRects")).connectNotifySignal(this, SLOT(updateInputRegion()));
        updateInputRegion();
    }
    position();
    if (m_window->isVisible() && m_window->opacity() > 0.99)
        return;
    m_window->setOpacity(0);
    // A window manager forgets these when the window is put away.
    m_floating->makeSticky(*m_window);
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
    const auto clip = exitClip(m_lastPresentation, m_mirror.overlayVariant(), m_mirror.lastNudgeReply());
    m_lastPresentation = FlowOverlayPresentation();
    if (!clip) {
        fadeOut();
        return;
    }
    // A presentation that comes in while the creature leaves keeps the panel.
    QPointer<FlowOverlayController> self(this);
    m_creature.playOnce(*clip, [self] {
        if (self && self->m_mirror.overlay().isHidden())
            self->fadeOut();
    });
}

void FlowOverlayController::fadeOut()
{
    if (!m_window)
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

QScreen* FlowOverlayController::screen() const
{
    return QGuiApplication::primaryScreen();
}

bool FlowOverlayController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched == m_window)
            m_model.notePointer(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FlowOverlayController::beginDrag()
{
    m_dragOrigin.reset();
    // Where the panel was put: a window manager's frame may make the
    // window's own report of its place lag or differ.
    if (m_window)
        m_dragOrigin = m_dropPoint = m_placedAt;
}

void FlowOverlayController::drag(const QPointF& delta)
{
    QScreen* screen = this->screen();
    if (!m_window || !m_dragOrigin)
        return;
    const QPoint point = *m_dragOrigin + delta.toPoint();
    // The window system may report the move later; the drop is where it was asked to go.
    m_dropPoint = screen ? clamp(m_mirror.overlayVariant(), point, screen->availableGeometry(), screen->geometry(),
                                 m_window->size())
                         : point;
    moveTo(m_dropPoint);
}

void FlowOverlayController::endDrag()
{
    QScreen* screen = this->screen();
    if (m_window && m_dragOrigin && screen) {
        const FlowNudgeVariant variant = m_mirror.overlayVariant();
        m_settings.setPositionOffset(
            offsetFor(variant, m_dropPoint, screen->availableGeometry(), screen->geometry(), m_window->size()),
            variant);
    }
    m_dragOrigin.reset();
}

void FlowOverlayController::moveTo(const QPoint& origin)
{
    m_placedAt = origin;
    m_window->setPosition(origin);
}

void FlowOverlayController::updateInputRegion()
{
    if (!m_window || !m_floating)
        return;
    QList<QRect> rects;
    for (const QVariant& rect : QQmlProperty::read(m_window, QStringLiteral("inputRects")).toList())
        rects.append(rect.toRectF().toAlignedRect());
    m_floating->setInputRegion(*m_window, rects);
}

void FlowOverlayController::position()
{
    QScreen* screen = this->screen();
    if (!screen || !m_window)
        return;
    const FlowNudgeVariant variant = m_mirror.overlayVariant();
    moveTo(placed(variant, m_settings.positionOffset(variant), screen->availableGeometry(), screen->geometry(),
                  m_window->size()));
}
