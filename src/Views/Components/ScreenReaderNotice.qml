import QtQuick
import Ombrix.Components

// Tells a screen reader something that has just happened while the keyboard
// stays where it is (an answer that came, a test's verdict): a notification
// named with the text, which shows as it is told (a reader speaks a
// notification as it shows). Nothing of it is drawn. tell() says a new text
// even while the one before still shows; quiet() takes it away, so that a
// page shown again does not say it a second time.
Item {
    id: notice
    property string text
    width: 1
    height: 1
    visible: false
    Accessible.role: Accessible.Notification
    Accessible.name: text

    function tell(what) {
        notice.visible = false
        notice.text = what
        notice.visible = true
    }
    // tell(), once the keyboard has come to rest on a control
    // (KeyboardFocus.afterFocusSettles): for what is told as the keyboard
    // goes on by itself (a sheet that closes, a step that goes), which a
    // screen reader would otherwise hear cut off by its reading of the
    // control the focus comes to.
    function tellOnceFocusSettles(what) {
        KeyboardFocus.afterFocusSettles(notice, function() { notice.tell(what) })
    }
    function quiet() {
        notice.visible = false
    }
    // A view its loader lets go of (a sheet that closes, a step left) is
    // hidden, then held by nothing as it is deleted, which shows a told
    // notice again, and a reader would speak it once more: it is taken away
    // first.
    Component.onDestruction: notice.visible = false
}
