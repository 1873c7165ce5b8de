#include "App/StatusBarController.h"

#include "Platform/Logging.h"
#include "System/AppState.h"
#include "App/StatusMenuModel.h"
#include "Views/Components/ComponentsInstall.h"

#include <QCursor>
#include <QMouseEvent>
#include <QTimer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSvgRenderer>
#include <QSystemTrayIcon>

#include <cmath>

namespace {

// A click on the icon that arrives this soon after the popover lost the focus
// is the click that took the focus away.
constexpr qint64 kFocusLossClickWindowMs = 400;
constexpr qreal kPopoverCornerRadius = 12;
// How often, and how far apart, the popover tries to take the pointer while
// its window is not on the screen yet.
constexpr int kGrabAttempts = 40;
constexpr int kGrabRetryMs = 25;

QPixmap renderIcon(QSvgRenderer& renderer, QSize size, qreal scale)
{
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

} // namespace

StatusBarController::StatusBarController(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_trayIcon(std::make_unique<QSystemTrayIcon>())
{
    if (m_deps.badgeCount)
        m_badgeCount = std::max(0, m_deps.badgeCount());
    setRecordingIcon(m_deps.appState->isRecording());
    connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context)
            togglePopover();
    });
    // Only changes reach the icon.
    connect(m_deps.appState, &AppState::isRecordingChanged, this, &StatusBarController::setRecordingIcon);
    m_trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    if (!m_trayAvailable)
        qCInfo(lcApp, "[StatusBar] No system tray on this desktop; launching Ombrix again brings its window back");
    // Asked again once the tray's own bookkeeping has caught up.
    connect(&m_trayHosts, &TrayHostWatcher::trayHostsChanged, this, &StatusBarController::updateTrayAvailability,
            Qt::QueuedConnection);
    // Shown either way: a tray that starts later picks the icon up.
    m_trayIcon->show();
}

void StatusBarController::updateTrayAvailability()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == m_trayAvailable)
        return;
    m_trayAvailable = available;
    if (available)
        qCInfo(lcApp, "[StatusBar] A system tray is available");
    else
        qCInfo(lcApp, "[StatusBar] The system tray is gone; launching Ombrix again brings its window back");
}

StatusBarController::~StatusBarController()
{
    m_popover.reset(); // before the engine its menu came from
}

QString StatusBarController::iconName(bool isRecording)
{
    return isRecording ? QStringLiteral("MenuBarOnIcon") : QStringLiteral("MenuBarOffIcon");
}

QIcon StatusBarController::menuBarIcon(bool isRecording)
{
    QSvgRenderer renderer(QStringLiteral(":/ombrix/menubar/") + iconName(isRecording) + QStringLiteral(".svg"));
    if (!renderer.isValid())
        return {};
    QIcon icon;
    icon.addPixmap(renderIcon(renderer, iconSize, 1));
    icon.addPixmap(renderIcon(renderer, iconSize, 2));
    return icon;
}

QIcon StatusBarController::badgedIcon(const QIcon& icon, int count)
{
    if (count < 1 || icon.isNull())
        return icon;
    const QString label = count > 99 ? QStringLiteral("99+") : QString::number(count);
    QIcon badged;
    for (qreal scale : {qreal(1), qreal(2)}) {
        QPixmap pixmap(iconSize * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPixmap(QPoint(0, 0), icon.pixmap(iconSize * scale));
        const qreal height = iconSize.height() * scale * 0.6;
        QFont font = painter.font();
        font.setPixelSize(int(height * 0.75));
        font.setBold(true);
        painter.setFont(font);
        const qreal width = std::max(height, QFontMetricsF(font).horizontalAdvance(label) + height * 0.5);
        const QRectF badge(pixmap.width() - width, 0, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE5, 0x48, 0x4D));
        painter.drawRoundedRect(badge, height / 2, height / 2);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, label);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        badged.addPixmap(pixmap);
    }
    return badged;
}

void StatusBarController::setBadgeCount(int count)
{
    count = std::max(0, count);
    if (count == m_badgeCount)
        return;
    m_badgeCount = count;
    setRecordingIcon(m_isRecording);
}

void StatusBarController::setRecordingIcon(bool isRecording)
{
    m_isRecording = isRecording;
    m_currentIconName = iconName(isRecording);
    m_trayIcon->setIcon(badgedIcon(menuBarIcon(isRecording), m_badgeCount));
    m_trayIcon->setToolTip(m_badgeCount > 0 ? QStringLiteral("Ombrix (%1 new)").arg(m_badgeCount)
                                            : QStringLiteral("Ombrix"));
    emit iconChanged(m_currentIconName);
}

QRect StatusBarController::popoverGeometry(const QRect& iconGeometry, const QPoint& pointer, const QRect& screen,
                                           QSize size)
{
    const QRect anchor = iconGeometry.isValid() && !iconGeometry.isEmpty() ? iconGeometry : QRect(pointer, QSize(1, 1));
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1;
    if (y + size.height() > screen.bottom() + 1 && anchor.top() - size.height() >= screen.top())
        y = anchor.top() - size.height();
    x = std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - size.width()));
    y = std::clamp(y, screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return QRect(QPoint(x, y), size);
}

bool StatusBarController::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void StatusBarController::togglePopover()
{
    if (isPopoverShown()) {
        closePopover();
        return;
    }
    if (m_closedByFocusLoss.isValid() && m_closedByFocusLoss.elapsed() < kFocusLossClickWindowMs) {
        m_closedByFocusLoss.invalidate();
        return;
    }
    showPopover();
}

void StatusBarController::closePopover()
{
    if (!isPopoverShown())
        return;
    // Hidden only: a row's click closes it from inside the menu, which is
    // replaced at the next opening.
    if (m_holdsPointer) {
        m_popover->setMouseGrabEnabled(false);
        m_holdsPointer = false;
    }
    m_grabAttempts = kGrabAttempts; // no retry grabs a hidden window
    qApp->removeEventFilter(this);
    m_popover->hide();
    emit popoverShownChanged(false);
}

void StatusBarController::showPopover()
{
    if (!m_popover) {
        m_engine = std::make_unique<QQmlEngine>();
        installOmbrixQml(*m_engine);
        m_popover = std::make_unique<QQuickView>(m_engine.get(), nullptr);
        m_popover->setTitle(QStringLiteral("Ombrix"));
        m_popover->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        m_popover->setResizeMode(QQuickView::SizeRootObjectToView);
        m_popover->setColor(Qt::transparent);
        connect(m_popover.get(), &QWindow::activeChanged, this, &StatusBarController::popoverActiveChanged);
    }
    QQuickView* view = m_popover.get();

    // A new menu at every opening: nothing (a hover) is carried over.
    view->setSource(QUrl());
    delete m_menu.data();
    StatusMenuModel::Dependencies menuDeps{m_deps.appState,       m_deps.pauseManager,     m_deps.recordingControl,
                                           [this] { closePopover(); }, m_deps.openMainWindow, m_deps.openRecordingsFolder,
                                           m_deps.checkForUpdates, m_deps.quit};
    auto* menu = new StatusMenuModel(std::move(menuDeps), view);
    m_menu = menu;
    view->setInitialProperties({{QStringLiteral("menu"), QVariant::fromValue<QObject*>(menu)}});
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Ombrix/Main/StatusMenuView.qml")));
    if (view->status() != QQuickView::Ready) {
        qCWarning(lcApp, "[StatusBar] The menu could not be built");
        return;
    }

    const QRect iconGeometry = m_trayIcon->geometry();
    m_anchor = iconGeometry.isValid() && !iconGeometry.isEmpty() ? iconGeometry : QRect(QCursor::pos(), QSize(1, 1));
    QScreen* screen = QGuiApplication::screenAt(m_anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    m_screenArea = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), popoverSize);
    placePopover();
    connect(view->rootObject(), &QQuickItem::implicitHeightChanged, this, &StatusBarController::placePopover);
    view->show();
    view->raise();
    // The popover takes the focus, so its rows answer the first hover and keys.
    view->requestActivate();
    // Presses in the program's other windows (the main window, the tray
    // icon) reach it as they are; presses anywhere else reach the popover.
    qApp->installEventFilter(this);
    m_grabAttempts = 0;
    grabPointer();
    emit popoverShownChanged(true);
}

void StatusBarController::grabPointer()
{
    if (!isPopoverShown() || m_holdsPointer)
        return;
    m_holdsPointer = m_popover->setMouseGrabEnabled(true);
    if (!m_holdsPointer && ++m_grabAttempts < kGrabAttempts)
        QTimer::singleShot(kGrabRetryMs, this, &StatusBarController::grabPointer);
}

bool StatusBarController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType() || !isPopoverShown())
        return QObject::eventFilter(watched, event);
    if (watched == m_popover.get()) {
        // Held by the popover, a press on another program or the desktop
        // comes here, outside its area: it only closes the popover.
        const QPointF position = static_cast<QMouseEvent*>(event)->position();
        if (QRectF(QPointF(0, 0), QSizeF(m_popover->size())).contains(position))
            return false;
        closePopover();
        return true;
    }
    // A press in another of the program's windows goes on to it, and closes
    // the popover; on the tray icon, the icon's own click closes it.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    if (!m_trayIcon->geometry().contains(global))
        closePopover();
    return false;
}

void StatusBarController::placePopover()
{
    QQuickView* view = m_popover.get();
    if (!view || !view->rootObject())
        return;
    const QSize size(popoverSize.width(),
                     std::max(popoverSize.height(), int(std::ceil(view->rootObject()->implicitHeight()))));
    view->setGeometry(popoverGeometry(m_anchor, m_anchor.topLeft(), m_screenArea, size));
    // Rounded corners without a compositor: the window's shape itself.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), kPopoverCornerRadius, kPopoverCornerRadius);
    view->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void StatusBarController::popoverActiveChanged()
{
    // Transient: it goes as soon as the person works elsewhere.
    if (isPopoverShown() && !m_popover->isActive()) {
        closePopover();
        m_closedByFocusLoss.start();
    }
}
