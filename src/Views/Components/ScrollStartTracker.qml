import QtQuick
import Ombrix.Components

// Reports once per scroll burst that the user started scrolling `flickable`,
// with the direction of the burst's first step ("up" or "down").
QtObject {
    id: root
    property Flickable flickable
    property string panelName
    signal scrollStarted(string direction)

    property ScrollBurstTracker tracker: ScrollBurstTracker {
        panelName: root.panelName
        onScrollStarted: direction => root.scrollStarted(direction)
    }
    property Connections offsets: Connections {
        target: root.flickable
        function onContentYChanged() { root.tracker.offsetChanged(root.flickable.contentY) }
        function onWindowChanged() { root.tracker.reset() }
    }
    onFlickableChanged: tracker.reset()
}
