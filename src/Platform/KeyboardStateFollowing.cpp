#include "Platform/KeyboardStateFollowing.h"

#include <QGuiApplication>
#include <QWindow>

#include <memory>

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
    // Qt follows the state from its start.
    auto following = std::make_shared<bool>(true);
    auto follow = [connection, following](QWindow* focused) {
        const bool follows = focused != nullptr;
        if (*following == follows)
            return;
        *following = follows;
        selectStateChanges(connection, follows);
        xcb_flush(connection);
    };
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, &app, follow);
    follow(QGuiApplication::focusWindow());
}

} // namespace KeyboardStateFollowing
