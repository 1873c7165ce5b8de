#include "Platform/FloatingWindow.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtMath>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace {

class NoFloatingWindow final : public FloatingWindow {
public:
    void makeSticky(QWindow&) override {}
    void setInputRegion(QWindow&, const QList<QRect>&) override {}
    bool hasCompositor() const override { return true; }
};

class X11FloatingWindow final : public FloatingWindow {
public:
    explicit X11FloatingWindow(Display* display) : m_display(display)
    {
        int error = 0;
        m_hasShape = XShapeQueryExtension(m_display, &m_shapeEvent, &error);
    }

    void makeSticky(QWindow& window) override
    {
        window.create();
        const Window id = window.winId();
        const Window root = DefaultRootWindow(m_display);
        const unsigned long allDesktops = 0xFFFFFFFF;
        const Atom desktop = atom("_NET_WM_DESKTOP");
        const Atom state = atom("_NET_WM_STATE");
        const Atom states[] = {atom("_NET_WM_STATE_STICKY"), atom("_NET_WM_STATE_ABOVE"),
                               atom("_NET_WM_STATE_SKIP_TASKBAR"), atom("_NET_WM_STATE_SKIP_PAGER")};

        // Read by the window manager when it takes the window on; Qt keeps
        // states it finds on the window when it maps it.
        XChangeProperty(m_display, id, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&allDesktops), 1);
        std::vector<Atom> present = currentStates(id, state);
        for (Atom wanted : states)
            if (std::find(present.begin(), present.end(), wanted) == present.end())
                present.push_back(wanted);
        XChangeProperty(m_display, id, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(present.data()), int(present.size()));

        // A window already managed changes only on request to the root window.
        const auto request = [&](Atom type, long a, long b, long c) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = id;
            event.xclient.message_type = type;
            event.xclient.format = 32;
            event.xclient.data.l[0] = a;
            event.xclient.data.l[1] = b;
            event.xclient.data.l[2] = c;
            event.xclient.data.l[3] = 1; // from an application
            XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        };
        request(desktop, long(allDesktops), 1, 0);
        request(state, 1, long(states[0]), long(states[1]));
        request(state, 1, long(states[2]), long(states[3]));
        XFlush(m_display);
    }

    void setInputRegion(QWindow& window, const QList<QRect>& rects) override
    {
        if (!m_hasShape)
            return;
        window.create();
        const qreal ratio = window.devicePixelRatio();
        std::vector<XRectangle> shapes;
        for (const QRect& rect : rects) {
            if (rect.isEmpty())
                continue;
            const QRect device(QPoint(qFloor(rect.x() * ratio), qFloor(rect.y() * ratio)),
                               QSize(qCeil(rect.width() * ratio), qCeil(rect.height() * ratio)));
            shapes.push_back({short(device.x()), short(device.y()), static_cast<unsigned short>(device.width()),
                              static_cast<unsigned short>(device.height())});
        }
        XShapeCombineRectangles(m_display, window.winId(), ShapeInput, 0, 0, shapes.data(), int(shapes.size()), ShapeSet,
                                Unsorted);
        if (!hasCompositor())
            XShapeCombineRectangles(m_display, window.winId(), ShapeBounding, 0, 0, shapes.data(), int(shapes.size()),
                                    ShapeSet, Unsorted);
        XFlush(m_display);
    }

    bool hasCompositor() const override
    {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, XInternAtom(m_display, name.constData(), False)) != None;
    }

private:
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    std::vector<Atom> currentStates(Window id, Atom state) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> atoms;
        if (XGetWindowProperty(m_display, id, state, 0, 1024, False, XA_ATOM, &type, &format, &count, &after, &data)
                == Success
            && data) {
            if (type == XA_ATOM && format == 32) {
                const auto* values = reinterpret_cast<const Atom*>(data);
                atoms.assign(values, values + count);
            }
            XFree(data);
        }
        return atoms;
    }

    Display* m_display;
    bool m_hasShape = false;
    int m_shapeEvent = 0;
};

} // namespace

std::unique_ptr<FloatingWindow> FloatingWindow::createDefault()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            if (x11->display())
                return std::make_unique<X11FloatingWindow>(x11->display());
    return std::make_unique<NoFloatingWindow>();
}

bool FloatingWindow::isAvailable()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
