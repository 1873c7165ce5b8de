#include "Views/Onboarding/ScreenRecordingPermission.h"

#include "Views/Main/MainView.h"
#include "Platform/DesktopOpener.h"
#include "System/AnalyticsService.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

ScreenRecordingPermission::Services& installed()
{
    static ScreenRecordingPermission::Services services;
    return services;
}

} // namespace

ScreenRecordingPermission::Services ScreenRecordingPermission::defaultServices()
{
    return {
        [] { return ScreenCaptureAccess::check(); },
        [](const QString& event, const QVariantMap& properties) { AnalyticsService::shared().capture(event, properties); },
        [](bool) {}, // the application installs its own
        [](const QUrl& url) { DesktopOpener::open(url); },
        [](QObject* context, std::function<void(ScreenCaptureAccess::Status)> done) {
            ScreenCaptureAccess::request(context, std::move(done));
        },
    };
}

void ScreenRecordingPermission::installServices(Services services) { installed() = std::move(services); }

ScreenRecordingPermission::ScreenRecordingPermission(QObject* parent) : QObject(parent)
{
    const Services defaults = defaultServices();
    const Services& chosen = installed();
    m_services.checkAccess = chosen.checkAccess ? chosen.checkAccess : defaults.checkAccess;
    m_services.capture = chosen.capture ? chosen.capture : defaults.capture;
    m_services.setAllowTermination = chosen.setAllowTermination ? chosen.setAllowTermination : defaults.setAllowTermination;
    m_services.openURL = chosen.openURL ? chosen.openURL : defaults.openURL;
    m_services.requestAccess = chosen.requestAccess ? chosen.requestAccess : defaults.requestAccess;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                applicationBecameActive();
        });
    }
}

ScreenRecordingPermission::~ScreenRecordingPermission()
{
    // A step that goes away without saying so still closes the guard.
    if (m_shown)
        setGuardLater(false);
}

QString ScreenRecordingPermission::permissionState() const
{
    switch (m_state) {
    case State::notRequested: return QStringLiteral("notRequested");
    case State::granted: return QStringLiteral("granted");
    case State::needsAction: return QStringLiteral("needsAction");
    }
    return {};
}

QString ScreenRecordingPermission::guidance() const
{
    return ScreenCaptureAccess::guidance(m_lastStatus == ScreenCaptureAccess::Status::Granted
                                             ? ScreenCaptureAccess::Status::Unavailable
                                             : m_lastStatus);
}

bool ScreenRecordingPermission::hasAccess()
{
    const ScreenCaptureAccess::Status status = m_services.checkAccess();
    if (status != m_lastStatus) {
        m_lastStatus = status;
        emit permissionStateChanged();
    }
    return status == ScreenCaptureAccess::Status::Granted;
}

void ScreenRecordingPermission::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit permissionStateChanged();
}

void ScreenRecordingPermission::setGuardLater(bool allow)
{
    // Queued on the application, in order, so that it also runs when the step
    // is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [write = m_services.setAllowTermination, allow] { write(allow); },
        Qt::QueuedConnection);
}

void ScreenRecordingPermission::appear()
{
    m_shown = true;
    if (hasAccess()) {
        setState(State::granted);
        setGuardLater(false);
    } else {
        setState(State::notRequested);
        setGuardLater(true);
    }
}

void ScreenRecordingPermission::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    setGuardLater(false);
}

void ScreenRecordingPermission::applicationBecameActive()
{
    if (!m_shown || !hasAccess())
        return;
    setState(State::granted);
    setGuardLater(false);
}

void ScreenRecordingPermission::requestPermission()
{
    if (m_isCheckingPermission)
        return;
    m_isCheckingPermission = true;
    emit isCheckingPermissionChanged();
    if (!hasAccess() && m_lastStatus == ScreenCaptureAccess::Status::NeedsPermission) {
        // The desktop shows its own dialog; the answer comes back later.
        m_services.requestAccess(this, [this](ScreenCaptureAccess::Status status) {
            if (status != m_lastStatus) {
                m_lastStatus = status;
                emit permissionStateChanged();
            }
            finishRequest(status == ScreenCaptureAccess::Status::Granted);
        });
        return;
    }
    finishRequest(m_lastStatus == ScreenCaptureAccess::Status::Granted);
}

void ScreenRecordingPermission::finishRequest(bool granted)
{
    if (granted) {
        setState(State::granted);
        m_services.capture(QStringLiteral("screen_permission_granted"), {});
        setGuardLater(false);
    } else {
        setState(State::needsAction);
        m_services.capture(QStringLiteral("screen_permission_denied"), {});
        setGuardLater(true);
    }
    m_isCheckingPermission = false;
    emit isCheckingPermissionChanged();
}

QUrl ScreenRecordingPermission::supportedSessionsURL() { return MainView::supportedSessionsURL(); }

void ScreenRecordingPermission::openSystemSettings()
{
    setGuardLater(true);
    const QUrl url = supportedSessionsURL();
    if (url.isValid() && !url.isRelative())
        m_services.openURL(url);
    if (m_state != State::granted)
        setState(State::needsAction);
}

void ScreenRecordingPermission::quitAndReopen()
{
    // One step, so that the guard is open when the quit request arrives.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_services.setAllowTermination(true);
            emit terminateRequested();
        },
        Qt::QueuedConnection);
}

ScreenRecordingPermission::Layout ScreenRecordingPermission::layoutMetrics(QSizeF size, QSizeF leftColumn,
                                                                           double imageAspect)
{
    const double aspect = imageAspect > 0 ? imageAspect : 4.0 / 3.0;
    const double width = size.width();
    const double height = size.height();
    const double left = leftColumn.width() > 0 ? leftColumn.width() : std::min(0.4 * width, 374.0);
    Layout layout;
    layout.imageWidth = std::max(0.0, 0.7 * width - left);
    layout.imageHeight = layout.imageWidth / aspect;
    const double columnHeight = leftColumn.height() > 0 ? leftColumn.height() : 300.0;
    const double cap = std::min(columnHeight, std::max(0.0, height - 70));
    if (layout.imageHeight > cap) {
        layout.imageHeight = cap;
        layout.imageWidth = aspect * cap;
    }
    const double remaining = std::max(0.0, width - left - layout.imageWidth);
    layout.leadingInset = remaining * 12 / 30;
    layout.gap = remaining * 7 / 30;
    layout.trailingInset = remaining * 11 / 30;
    return layout;
}

QVariantMap ScreenRecordingPermission::layout(double width, double height, double leftWidth, double leftHeight,
                                              double imageAspect) const
{
    const Layout l = layoutMetrics(QSizeF(width, height), QSizeF(leftWidth, leftHeight), imageAspect);
    return {{QStringLiteral("leadingInset"), l.leadingInset},
            {QStringLiteral("gap"), l.gap},
            {QStringLiteral("trailingInset"), l.trailingInset},
            {QStringLiteral("imageWidth"), l.imageWidth},
            {QStringLiteral("imageHeight"), l.imageHeight}};
}
