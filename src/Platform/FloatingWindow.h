#pragma once

#include <QList>
#include <QRect>

#include <memory>

class QWindow;

// What a floating panel asks of the window system beyond Qt's window flags:
// shown on every desktop, kept out of the task bar and the pager, and taking
// pointer input only over the parts it draws. Only X11 does this (an X11
// session, or Xwayland's on a Wayland session, reached through Qt's xcb
// platform alike); elsewhere the default does nothing.
class FloatingWindow {
public:
    virtual ~FloatingWindow() = default;

    // The X11 implementation when the application runs on X11, else one that does nothing.
    static std::unique_ptr<FloatingWindow> createDefault();
    // False on Qt's Wayland platform, where no window may float above the
    // others where it chooses; no floating panel is shown there. Through
    // Xwayland (Qt's xcb platform on a Wayland session) it is true.
    static bool isAvailable();

    // Marks the window for every desktop, above the others and out of the
    // task bar and pager. Safe before and after the window is shown; call it
    // again after each show, as a window manager drops these on unmapping.
    virtual void makeSticky(QWindow& window) = 0;
    // Lets clicks through everywhere but over `rects` (window coordinates in
    // logical pixels). Without a compositing manager the window's visible
    // shape is cut to them as well, so no opaque corners show.
    virtual void setInputRegion(QWindow& window, const QList<QRect>& rects) = 0;
    // Whether a compositing manager draws see-through windows.
    virtual bool hasCompositor() const = 0;
};
