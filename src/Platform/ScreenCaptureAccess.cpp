#include "Platform/ScreenCaptureAccess.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>

namespace {

QMutex factoryMutex;
ScreenCaptureAccess::CapturerFactory& factoryOverride()
{
    static ScreenCaptureAccess::CapturerFactory factory;
    return factory;
}

std::unique_ptr<ScreenCapturer> makeCapturer()
{
    QMutexLocker lock(&factoryMutex);
    if (factoryOverride())
        return factoryOverride()();
    lock.unlock();
    return ScreenCapturer::createDefault();
}

} // namespace

bool ScreenCaptureAccess::preflight()
{
    return check() == Status::Granted;
}

ScreenCaptureAccess::Status ScreenCaptureAccess::check()
{
    const auto capturer = makeCapturer();
    if (!capturer)
        return Status::Unavailable;
    return check(*capturer);
}

ScreenCaptureAccess::Status ScreenCaptureAccess::check(ScreenCapturer& capturer)
{
    switch (capturer.access()) {
    case ScreenCapturer::Access::NeedsPermission:
        return Status::NeedsPermission;
    case ScreenCapturer::Access::Unsupported:
        return Status::Unsupported;
    case ScreenCapturer::Access::Unavailable:
        return Status::Unavailable;
    case ScreenCapturer::Access::Granted:
        break;
    }
    const QList<CaptureDisplay> displays = capturer.displays();
    if (displays.isEmpty())
        return Status::Unavailable;
    const CaptureDisplay* display = &displays.first();
    for (const CaptureDisplay& candidate : displays)
        if (candidate.isPrimary) {
            display = &candidate;
            break;
        }
    const QImage image = capturer.grabDisplay(*display);
    // The grab buffer is as large as the display: the check keeps none of it.
    capturer.releaseBuffers();
    return image.isNull() ? Status::Unavailable : Status::Granted;
}

QString ScreenCaptureAccess::guidance(Status status)
{
    switch (status) {
    case Status::Granted:
        return {};
    case Status::NeedsPermission:
        return QCoreApplication::translate(
            "ScreenCaptureAccess",
            "Ombrix needs the desktop's permission to record the screen: choose the screens to share in the dialog "
            "your desktop shows. It asks once; Ombrix remembers the answer.");
    case Status::Unsupported:
        return QCoreApplication::translate(
            "ScreenCaptureAccess",
            "This session (Wayland) offers no screen sharing through the desktop portal, so Ombrix cannot record it. "
            "Install your desktop's portal (xdg-desktop-portal-gnome or xdg-desktop-portal-kde), or log in to an X11 "
            "session, then open Ombrix again.");
    case Status::Unavailable:
        break;
    }
    return QCoreApplication::translate(
        "ScreenCaptureAccess",
        "Ombrix could not capture the screen: no X11 display could be read. Ombrix records X11 (Xorg) sessions: log in "
        "to an X11 session, then open Ombrix again.");
}

void ScreenCaptureAccess::request(QObject* context, std::function<void(Status)> done)
{
    QThreadPool::globalInstance()->start([context = QPointer<QObject>(context), done = std::move(done)] {
        const auto capturer = makeCapturer();
        Status status = Status::Unavailable;
        if (capturer) {
            capturer->prepare();
            status = check(*capturer);
        }
        if (context)
            QMetaObject::invokeMethod(context, [done, status] { done(status); }, Qt::QueuedConnection);
    });
}

void ScreenCaptureAccess::setCapturerFactory(CapturerFactory factory)
{
    QMutexLocker lock(&factoryMutex);
    factoryOverride() = std::move(factory);
}

ScreenCaptureAccessChanges& ScreenCaptureAccessChanges::shared()
{
    static ScreenCaptureAccessChanges changes;
    return changes;
}
