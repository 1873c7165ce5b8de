#include "helpers/X11WindowManager.h"

#include <QDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Runs `use` with a connection to the test's display that ignores errors
// (windows come and go while they are looked at).
template <typename Use> auto withDisplay(Use use) -> decltype(use(nullptr))
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const auto result = use(dpy);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    XCloseDisplay(dpy);
    return result;
}

// What the window manager has put on the window when it manages it.
bool isManaged(Display* dpy, Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed = XGetWindowProperty(dpy, window, XInternAtom(dpy, "WM_STATE", False), 0, 0, False,
                                            AnyPropertyType, &type, &format, &count, &after, &data)
                             == Success
                         && type != None;
    if (data)
        XFree(data);
    return managed;
}

// The managed window at or below `window` (a frame holds it a few levels
// down), or 0.
Window managedBelow(Display* dpy, Window window, int depth = 0)
{
    if (isManaged(dpy, window))
        return window;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (depth >= 3 || !XQueryTree(dpy, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = managedBelow(dpy, children[i], depth + 1);
    if (children)
        XFree(children);
    return found;
}

// A client message about `window`, of the protocol `type`.
XEvent clientMessage(Display* dpy, Window window, const char* type, long first, long second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(dpy, type, False);
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    return event;
}

} // namespace

unsigned long X11WindowManager::shownWindow(const QString& title)
{
    const QByteArray wanted = title.toUtf8();
    return withDisplay([&](Display* dpy) -> unsigned long {
        Window root = 0, parent = 0, *frames = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &frames, &count))
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            const Window client = managedBelow(dpy, frames[i]);
            XWindowAttributes attributes{};
            if (!client || !XGetWindowAttributes(dpy, client, &attributes) || attributes.map_state != IsViewable)
                continue;
            char* name = nullptr;
            if (XFetchName(dpy, client, &name) && name) {
                if (wanted == name)
                    found = client;
                XFree(name);
            }
        }
        if (frames)
            XFree(frames);
        return found;
    });
}

bool X11WindowManager::requestClose(unsigned long window)
{
    // As a pager or a task bar asks for it (source indication 2), at once.
    return withDisplay([&](Display* dpy) {
        XEvent event = clientMessage(dpy, window, "_NET_CLOSE_WINDOW", CurrentTime, 2);
        return XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
                          &event)
               != 0;
    });
}

bool X11WindowManager::sendDeleteWindow(unsigned long window)
{
    return withDisplay([&](Display* dpy) {
        XEvent event = clientMessage(dpy, window, "WM_PROTOCOLS", long(XInternAtom(dpy, "WM_DELETE_WINDOW", False)),
                                     CurrentTime);
        return XSendEvent(dpy, window, False, NoEventMask, &event) != 0;
    });
}

namespace {

// The first number of the window's `property` (of `type`), or -1.
long firstNumber(Display* dpy, Window window, const char* property, Atom type)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, property, False), 0, 1, False, type, &actual, &format, &count,
                           &after, &data)
            == Success
        && data && count == 1 && format == 32)
        value = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return value;
}

// Sends `event` to the root window as a client asks the window manager, and
// waits until `done` holds.
template <typename Done> bool askWindowManager(XEvent event, Done done)
{
    const bool sent = withDisplay([&](Display* dpy) {
        event.xclient.display = dpy;
        return XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
                          &event)
               != 0;
    });
    for (int i = 0; sent && i < 400; ++i) {
        if (withDisplay([&](Display* dpy) { return done(dpy); }))
            return true;
        QTest::qWait(25);
    }
    return false;
}

} // namespace

bool X11WindowManager::minimize(unsigned long window)
{
    constexpr long kIconicState = 3;
    const XEvent event = withDisplay(
        [&](Display* dpy) { return clientMessage(dpy, window, "WM_CHANGE_STATE", kIconicState, 0); });
    return askWindowManager(event, [&](Display* dpy) {
        return firstNumber(dpy, window, "WM_STATE", XInternAtom(dpy, "WM_STATE", False)) == kIconicState;
    });
}

bool X11WindowManager::sendToDesktop(unsigned long window, long desktop)
{
    const XEvent event =
        withDisplay([&](Display* dpy) { return clientMessage(dpy, window, "_NET_WM_DESKTOP", desktop, 2); });
    return askWindowManager(event, [&](Display* dpy) {
        return firstNumber(dpy, window, "_NET_WM_DESKTOP", XA_CARDINAL) == desktop
               && firstNumber(dpy, DefaultRootWindow(dpy), "_NET_CURRENT_DESKTOP", XA_CARDINAL) != desktop;
    });
}

bool X11WindowManager::runs()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = false;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data)
            == Success
        && data && count == 1) {
        XWindowAttributes attributes{};
        running = XGetWindowAttributes(dpy, *reinterpret_cast<Window*>(data), &attributes) != 0;
    }
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return running;
}

bool X11WindowManager::start()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        const QString folder = m_home.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        env.insert(QLatin1String(name), folder);
    }
    m_process.setProcessEnvironment(env);
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted())
        return false;
    for (int i = 0; i < 200 && !runs(); ++i)
        QTest::qWait(50);
    return runs();
}

X11WindowManager::~X11WindowManager()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
