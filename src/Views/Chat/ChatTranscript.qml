import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The scrolling transcript: the welcome card while empty, one row per
// message, the work-status card, the follow-up chips and the bottom anchor.
// Every row is laid out (a Column, not a lazy list) and reports its frame in
// the content to the scroll model, which answers with scroll commands.
Item {
    id: root
    property var chat: chatView

    Flickable {
        id: flick
        objectName: "chatTranscript"
        anchors.fill: parent
        contentWidth: width
        contentHeight: stack.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        onHeightChanged: root.chat.updateViewportHeight(height)
        onContentYChanged: root.reportContent()
        onContentHeightChanged: root.reportContent()
        onMovementStarted: root.chat.noteUserGesture()
        Component.onCompleted: root.chat.updateViewportHeight(height)


        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            easing.type: Easing.OutCubic
        }

        Item {
            id: stack
            readonly property real bottomPadding: 20
            width: flick.width
            height: column.height + 16 + bottomPadding
            Column {
                id: column
                x: 16
                y: 16
                width: stack.width - 32
                spacing: 16
                onHeightChanged: root.reportRowsLater()

                ChatWelcomeView {
                    visible: !root.chat.hasMessages
                    width: column.width
                    chat: root.chat
                }
                Repeater {
                    id: rows
                    model: root.chat.transcript
                    delegate: ChatMessageRow {
                        required property var row
                        width: column.width
                        message: row
                        chat: root.chat
                        onYChanged: root.reportRowsLater()
                        onHeightChanged: root.reportRowsLater()
                    }
                }
                ChatWorkStatusCard {
                    id: workCard
                    visible: root.chat.hasWorkStatus
                    width: column.width
                    chat: root.chat
                    onYChanged: root.reportRowsLater()
                    onHeightChanged: root.reportRowsLater()
                }
                ChatFollowUps {
                    id: followUps
                    visible: root.chat.showsSuggestions
                    width: column.width
                    chat: root.chat
                    onYChanged: root.reportRowsLater()
                    onHeightChanged: root.reportRowsLater()
                }
                // The tail spacer is the room wanted below the last row; the
                // gap before this item and the padding after it are part of it.
                Item {
                    id: bottomAnchor
                    width: column.width
                    height: Math.max(root.chat.tailSpacerHeight - column.spacing - stack.bottomPadding, 1)
                }
            }
            // A wheel over the transcript stops following; the event goes on
            // to the transcript, and clicks to the rows.
            MouseArea {
                anchors.fill: parent
                z: 1
                acceptedButtons: Qt.NoButton
                onWheel: wheel => {
                    root.chat.noteUserGesture()
                    wheel.accepted = false
                }
            }
        }
    }

    JumpToLatestPill {
        objectName: "jumpToLatest"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        shown: root.chat.showJumpToLatest
        isStreaming: root.chat.isProcessing
        onClicked: root.chat.jumpToLatest()
    }

    function reportContent() {
        root.chat.updateContentFrame(-flick.contentY, flick.contentHeight)
    }
    function reportRowsLater() { Qt.callLater(root.reportRows) }
    function reportRows() {
        column.forceLayout() // new rows stand at 0 until the column places them
        const frames = {}
        for (let i = 0; i < rows.count; ++i) {
            const item = rows.itemAt(i)
            if (item)
                frames[item.message.id] = [column.y + item.y, item.height]
        }
        if (workCard.visible)
            frames["workStatus"] = [column.y + workCard.y, workCard.height]
        if (followUps.visible)
            frames["suggestions"] = [column.y + followUps.y, followUps.height]
        root.chat.updateRowFrames(frames)
    }

    // A scroll command: the bottom, or a question's marker at the top. The
    // stack lays itself out first, so the limits are the new ones.
    Connections {
        target: root.chat
        function onScrollRequested(toBottom, y, animationMs) {
            Qt.callLater(() => root.scrollTo(toBottom, y, animationMs))
        }
    }
    function scrollTo(toBottom, y, animationMs) {
        column.forceLayout()
        const limit = Math.max(0, flick.contentHeight - flick.height)
        const target = Math.min(limit, Math.max(0, toBottom ? limit : y))
        scrollAnimation.stop()
        if (animationMs > 0 && !Motion.reduceMotion) {
            scrollAnimation.from = flick.contentY
            scrollAnimation.to = target
            scrollAnimation.duration = animationMs
            scrollAnimation.start()
        } else {
            flick.contentY = target
        }
    }
}
