import QtQuick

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
    function quiet() {
        notice.visible = false
    }
}
