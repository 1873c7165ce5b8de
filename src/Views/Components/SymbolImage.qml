import QtQuick
import QtQuick.Window

// A system symbol ("sparkles", "checkmark.circle.fill") drawn in one colour.
Image {
    property string name
    property color color: "black"
    property real size: 16
    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name.length > 0 ? "image://symbol/" + name + "?color=" + encodeURIComponent(color) : ""
    fillMode: Image.PreserveAspectFit
    smooth: true
    Accessible.ignored: true
}
