#include "Platform/KeyboardStateFollowing.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>
// The XKB header names a member after a C++ keyword.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace KeyboardStateFollowing {

namespace {

// Whether the connection is sent the changes of the core keyboard's state,
// all of them as Qt asked at its start, or none.
void selectStateChanges(xcb_connection_t* connection, bool selected)
{
    const uint16_t stateChanges = XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const xcb_xkb_select_events_details_t noDetails{};
    xcb_xkb_select_events_aux(connection, XCB_XKB_ID_USE_CORE_KBD, stateChanges, selected ? 0 : stateChanges,
                              selected ? stateChanges : 0, 0, 0, &noDetails);
}

// Follows the state while a visible window of the program has the keyboard.
// A window closed while it had the keyboard stays the application's focus
// window (and is no longer reported when it is then destroyed), so its hiding
// counts as losing the keyboard too.
class Follower : public QObject {
public:
    Follower(QGuiApplication& app, xcb_connection_t* connection) : QObject(&app), m_connection(connection)
    {
        connect(&app, &QGuiApplication::focusWindowChanged, this, &Follower::update);
        app.installEventFilter(this);
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Hide || event->type() == QEvent::Show) && watched->isWindowType())
            QMetaObject::invokeMethod(this, &Follower::update, Qt::QueuedConnection);
        return false;
    }

private:
    void update()
    {
        QWindow* focused = QGuiApplication::focusWindow();
        const bool follows = focused && focused->isVisible();
        if (m_following == follows)
            return;
        m_following = follows;
        selectStateChanges(m_connection, follows);
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection;
    bool m_following = true; // as Qt asked at its start
};

} // namespace

void followFocus(QGuiApplication& app)
{
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return;
    new Follower(app, connection);
}

} // namespace KeyboardStateFollowing
