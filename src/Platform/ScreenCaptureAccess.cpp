#include "Platform/ScreenCaptureAccess.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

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
    case Status::Unsupported:
        return QCoreApplication::translate(
            "ScreenCaptureAccess",
            "This session (Wayland) does not let Ombrix record the screen. Ombrix records X11 (Xorg) sessions: log in "
            "to an X11 session, then open Ombrix again.");
    case Status::Unavailable:
        break;
    }
    return QCoreApplication::translate(
        "ScreenCaptureAccess",
        "Ombrix could not capture the screen: no X11 display could be read. Ombrix records X11 (Xorg) sessions: log in "
        "to an X11 session, then open Ombrix again.");
}

void ScreenCaptureAccess::setCapturerFactory(CapturerFactory factory)
{
    QMutexLocker lock(&factoryMutex);
    factoryOverride() = std::move(factory);
}
