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
    // the model started its fresh view state, and each showing focuses the
    // question field.
    property bool shown: true
    property bool told: false
    visible: told
    onShownChanged: tell(shown)
    Component.onCompleted: tell(shown)
    Component.onDestruction: tell(false)
    function tell(showing) {
        if (showing === told)
            return
        if (showing)
            chat.pageShown()
        told = showing
        if (showing)
            column.takeInputFocus()
        else
            chat.pageHidden()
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
        // Behind the feedback form and the switch confirmation nothing takes
        // a click or the keyboard.
        enabled: !root.chat.feedbackVisible && !root.chat.showSwitchConfirm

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

    // The form and the confirmation exist only while open: closed, they are
    // neither in the focus chain nor in the accessibility tree. Each gives
    // the focus back to the control that opened it.
    FocusHandOff {
        id: feedbackFocus
        active: root.chat.isUnlocked && root.chat.feedbackVisible
    }
    Loader {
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

    FocusHandOff {
        id: switchFocus
        active: root.chat.showSwitchConfirm
    }
    Loader {
        anchors.fill: parent
        z: 3
        active: switchFocus.active
        sourceComponent: ChatSwitchConfirm { chat: root.chat; focusHandOff: switchFocus }
    }
}
