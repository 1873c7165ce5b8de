import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Inspector

// The Chat tab: the unlock screen while the chat is locked; otherwise the chat
// column with the open side panels to its right (history, memory, debug), the
// feedback form over its lower leading corner while open, and the provider
// switch confirmation. Each showing starts from a fresh view state.
Item {
    id: root
    property var chat: chatView

    // Whether the page is on screen: the window keeps it built between
    // visits to the tab and turns this off while another tab shows. The
    // model hears of each showing and hiding; the page is visible only once
    // the model started its fresh view state. The question field takes the
    // keyboard whenever the open chat comes on screen: at a showing of an
    // unlocked tab, and when the tab unlocks while shown.
    property bool shown: true
    property bool told: false
    readonly property bool chatOnScreen: told && chat.isUnlocked
    visible: told
    onShownChanged: tell(shown)
    Component.onCompleted: tell(shown)
    Component.onDestruction: tell(false)
    // Once the change has settled: the row is enabled by then.
    onChatOnScreenChanged: if (chatOnScreen) Qt.callLater(focusQuestion)
    function focusQuestion() {
        if (chatOnScreen)
            column.takeInputFocus()
    }
    function tell(showing) {
        if (showing === told)
            return
        if (showing)
            chat.pageShown()
        told = showing
        if (!showing) {
            answerNotice.quiet()
            chat.pageHidden()
        }
    }

    ChatUnlockScreen {
        id: unlock
        anchors.fill: parent
        chat: root.chat
        visible: opacity > 0
        opacity: root.chat.showsUnlockScreen ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 10 : 250; easing.type: Easing.OutCubic } }
    }

    Row {
        id: chatRow
        objectName: "chatRow"
        anchors.fill: parent
        visible: opacity > 0
        opacity: root.chat.isUnlocked ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Motion.reduceMotion ? 10 : 250; easing.type: Easing.OutCubic } }
        // While locked the unlock screen stands in its place, and behind the
        // feedback form and the switch confirmation: then nothing of it takes
        // a click, the focus or the keyboard. (Hidden alone, the question
        // field would keep the keyboard it had, and Return would send.)
        enabled: root.chat.isUnlocked && !root.chat.feedbackVisible && !root.chat.showSwitchConfirm

        ChatColumn {
            id: column
            width: chatRow.width - (history.visible ? history.width : 0) - (memory.visible ? memory.width : 0)
                   - (debug.visible ? debug.width : 0)
            height: chatRow.height
            chat: root.chat
        }
        ChatHistoryPanel {
            id: history
            visible: root.chat.showHistoryPanel
            height: chatRow.height
            chat: root.chat
        }
        ChatMemoryPanel {
            id: memory
            visible: root.chat.showMemoryPanel
            height: chatRow.height
            chat: root.chat
        }
        ChatDebugPanel {
            id: debug
            visible: root.chat.showDebugPanel
            height: chatRow.height
            chat: root.chat
        }
    }

    // Tells a screen reader that an answer has come, while the keyboard stays
    // in the question field: a notification named with the answer, which
    // shows as the answer comes (a reader speaks a notification as it shows).
    // It goes when the page does, so that coming back to the tab does not
    // say it again; an answer that came meanwhile is said on coming back.
    ScreenReaderNotice {
        id: answerNotice
        objectName: "answerNotice"
        Connections {
            target: root.chat
            function onAnswerArrived() { answerNotice.tell(root.chat.answerAnnouncement) }
        }
    }

    // The form and the confirmation exist only while open: closed, they are
    // neither in the focus chain nor in the accessibility tree. Each gives
    // the focus back to the control that opened it, and keeps Tab inside it
    // while open (the chat around the form still takes clicks; behind the
    // confirmation the page takes no key).
    FocusHandOff {
        id: feedbackFocus
        active: root.chat.isUnlocked && root.chat.feedbackVisible
        scope: feedbackForm.item
        modal: true
        coversWindow: false
    }
    Loader {
        id: feedbackForm
        x: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        z: 2
        active: feedbackFocus.active
        sourceComponent: FeedbackModal {
            objectName: "chatFeedbackModal"
            card: root.chat
        }
    }

    // A switch made the provider buttons anew, the one that asked with
    // them: the keyboard goes on in the question field of the cleared chat.
    FocusHandOff {
        id: switchFocus
        active: root.chat.showSwitchConfirm
        scope: switchConfirm.item
        modal: true
        fallback: column.questionField
    }
    Loader {
        id: switchConfirm
        anchors.fill: parent
        z: 3
        active: switchFocus.active
        sourceComponent: ChatSwitchConfirm { chat: root.chat; focusHandOff: switchFocus }
    }
}
