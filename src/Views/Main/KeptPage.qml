import QtQuick

// A page of the right panel that is built the first time its tab is
// selected and then kept while the window lives, hidden while another tab
// shows. The page itself hears when it shows through its own `shown`.
Loader {
    property bool selected: false
    property bool visited: false
    anchors.fill: parent
    active: visited || selected
    visible: selected
    // Marked when the tab is chosen, not when the page has loaded: loading
    // happens inside the evaluation of `active`, which must not change what
    // it reads.
    onSelectedChanged: if (selected) visited = true
}
