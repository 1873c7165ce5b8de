#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// What the window system offers for recording: the displays, the visible
// windows and their applications, one-shot grabs of a display, the pointer and
// the input idle time. The recorder only talks to this interface, so another
// back end (a Wayland portal) can stand in for the X11 one.

struct CaptureDisplay {
    quint32 id = 0;   // stable for as long as the display stays connected
    QRect frame;      // in global screen coordinates
    bool isPrimary = false;
    QString name;
};

struct CaptureApplication {
    // The desktop entry id ("org.keepassxc.KeePassXC") where one matches the
    // window's class, else the window class itself.
    QString identifier;
    QString name;
    qint64 pid = 0; // 0 when unknown
};

struct CaptureWindow {
    quint64 id = 0;
    QRect frame; // including the window manager's decorations, global coordinates
    CaptureApplication application;
    QString title;
};

// The mouse pointer as the display shows it: its shape, the shape's hot spot
// and where that hot spot is.
struct CapturePointer {
    QPoint position;      // the hot spot, global coordinates
    quint64 shapeSerial = 0; // another shape has another serial
    QImage image;         // premultiplied ARGB; shared while the shape stays the same
    QPoint hotSpot;       // in `image`
};

struct ShareableContent {
    QList<CaptureDisplay> displays;
    QList<CaptureApplication> applications; // of the windows, first occurrence order
    QList<CaptureWindow> windows;           // visible windows, bottom to top
};

class ScreenCapturer {
public:
    enum class Access {
        Granted,     // captures can be taken
        NeedsPermission, // the desktop asks the person when capture starts (`prepare()`)
        Unsupported, // a session without a capture back end (Wayland without portal support)
        Unavailable, // no display server could be reached
    };

    virtual ~ScreenCapturer() = default;

    virtual Access access() = 0;
    // Makes capture ready where the session has to ask first (the desktop's
    // screen-sharing dialog), and gives the access afterwards. May wait for
    // the person: never on the GUI thread.
    virtual Access prepare() { return access(); }
    // False where the session gives no list of the other applications'
    // windows: the content then holds displays only.
    virtual bool listsWindows() const { return true; }
    // The displays and visible windows now; none when the system cannot be asked.
    virtual std::optional<ShareableContent> shareableContent() = 0;
    // The displays alone (no window list); empty when they cannot be read.
    virtual QList<CaptureDisplay> displays()
    {
        const auto content = shareableContent();
        return content ? content->displays : QList<CaptureDisplay>();
    }
    // The whole of one display at its full resolution; a null image on failure.
    virtual QImage grabDisplay(const CaptureDisplay& display) = 0;
    // The application of the focused window; none when unknown.
    virtual std::optional<CaptureApplication> frontmostApplication() = 0;
    virtual std::optional<QPoint> pointerPosition() = 0;
    // The pointer to draw into grabs: none where the back end cannot tell,
    // or where its grabs show the pointer already. Its shape is read again
    // only after it changed.
    virtual std::optional<CapturePointer> pointer() { return std::nullopt; }
    // Seconds since the last keyboard or pointer input; none when unknown.
    virtual std::optional<double> idleSeconds() = 0;
    // A stamp of what `display` shows: it stays the same between two asks
    // only while nothing was drawn on the display meanwhile. None when the
    // back end cannot tell.
    virtual std::optional<quint64> displayChangeStamp(const CaptureDisplay& display)
    {
        Q_UNUSED(display);
        return std::nullopt;
    }
    // Lets go of the buffers kept between grabs (recording stopped); the next
    // grab makes them again.
    virtual void releaseBuffers() {}
    // Drops what the session remembers of the person's consent to capture
    // (recording turned off for good): the next `prepare()` asks again. May
    // wait on a start in progress: never on the GUI thread.
    virtual void forgetConsent() {}

    // The back end for this session, chosen from the session's type: the
    // desktop portal's screen cast on Wayland, X11 when a display is
    // reachable, otherwise one that reports why capture is unavailable.
    static std::unique_ptr<ScreenCapturer> createDefault();
    // A Wayland session (WAYLAND_DISPLAY or XDG_SESSION_TYPE): no client
    // sees the others' windows there.
    static bool isWaylandSession();
};
