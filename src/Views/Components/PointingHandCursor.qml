import QtQuick

// Shows the link pointer while the mouse is over its parent. Put it last
// inside a clickable control; it takes no clicks itself.
HoverHandler {
    cursorShape: Qt.PointingHandCursor
}
