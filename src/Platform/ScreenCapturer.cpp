#include "Platform/ScreenCapturer.h"

#include "Platform/WaylandScreenCapturer.h"
#include "Platform/X11ScreenCapturer.h"

namespace {

// Stands in when no capture back end serves this session.
class UnavailableCapturer final : public ScreenCapturer {
public:
    explicit UnavailableCapturer(Access access) : m_access(access) {}
    Access access() override { return m_access; }
    std::optional<ShareableContent> shareableContent() override { return std::nullopt; }
    QImage grabDisplay(const CaptureDisplay&) override { return {}; }
    std::optional<CaptureApplication> frontmostApplication() override { return std::nullopt; }
    std::optional<QPoint> pointerPosition() override { return std::nullopt; }
    std::optional<double> idleSeconds() override { return std::nullopt; }

private:
    Access m_access;
};

} // namespace

bool ScreenCapturer::isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

std::unique_ptr<ScreenCapturer> ScreenCapturer::createDefault()
{
    // A Wayland session's X server (Xwayland) only shows X clients: capturing
    // through it would record a mostly empty screen, so X11 is never tried there.
    if (isWaylandSession())
        return std::make_unique<WaylandScreenCapturer>(WaylandCaptureSession::shared());
    if (qEnvironmentVariableIsSet("DISPLAY"))
        if (auto x11 = X11ScreenCapturer::open())
            return x11;
    return std::make_unique<UnavailableCapturer>(Access::Unavailable);
}
