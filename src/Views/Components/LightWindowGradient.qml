import QtQuick
import Ombrix.Components

// The warm-to-blue radial gradient behind the light main window.
ThemeFill {
    fill: Theme.lightWindowGradient(width, height)
}
