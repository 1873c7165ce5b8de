import QtQuick
import Ombrix.Components

// The main window's background: the light gradient, or the dark window
// background (the dark palette's own gradient stands in for its artwork).
Item {
    LightWindowGradient {
        anchors.fill: parent
        visible: !Theme.isDark
    }
    ThemeFill {
        anchors.fill: parent
        visible: Theme.isDark
        fill: Theme.palette(true).windowBackground
    }
}
