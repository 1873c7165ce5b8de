import QtQuick
import Ombrix.Components

// The Support tab: thanks, the support chat in a card (borrowed from the
// support session for as long as the page is shown) and the ways to reach
// the team, with the e-mail address and a debug log to copy.
Item {
    id: page
    objectName: "feedbackPage"
    // A FeedbackPageModel, made for this visit.
    property var model: null
    // The SupportChatConnection whose web view the card shows; none in previews.
    property var chat: null
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Support")

    Component.onCompleted: if (model) model.pageShown()
    Component.onDestruction: if (model) model.pageHidden()

    readonly property color buttonBorder: model ? model.buttonBorderColor(Theme.stylePreviewAfter, Theme.isDark, Theme.textPrimary)
                                                : Theme.textPrimary

    Column {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 48
        anchors.rightMargin: 48
        anchors.topMargin: 48
        anchors.bottomMargin: 28
        spacing: 20

        Column {
            id: header
            width: parent.width
            spacing: 8
            Text {
                objectName: "feedbackTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("Thanks for using Ombrix")
                font.family: "Instrument Serif"
                font.pixelSize: 40
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "feedbackSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(520, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.model ? page.model.introText : ""
                font.family: "Figtree"
                font.pixelSize: 16
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            id: card
            objectName: "supportChatCard"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(680, parent.width)
            height: Math.max(120, column.height - header.height - actions.height - 2 * column.spacing)

            SoftShadow {
                anchors.fill: parent
                anchors.margins: -margin
                color: Theme.rightPanelShadow
                cornerRadius: 20
                blur: 12
                offsetY: 4
            }
            Rectangle {
                id: cardShape
                anchors.fill: parent
                radius: 20
                color: Theme.rightPanelFill
                border.color: Theme.rightPanelBorder
                border.width: 1
                clip: true

                // Where the support page's web view goes while the page is shown.
                Item {
                    id: chatSlot
                    objectName: "supportChatSlot"
                    anchors.fill: parent
                    anchors.margins: 1
                    opacity: page.model && page.model.chatState === "unavailable" ? 0 : 1
                    property var borrowed: null
                    property var home: null

                    function borrow() {
                        const view = page.chat ? page.chat.view : null
                        if (!view || view === borrowed)
                            return
                        giveBack()
                        home = view.parent
                        view.parent = chatSlot
                        view.anchors.fill = chatSlot
                        borrowed = view
                    }
                    function giveBack() {
                        if (!borrowed)
                            return
                        borrowed.anchors.fill = undefined
                        borrowed.parent = home
                        borrowed = null
                    }
                    Component.onCompleted: borrow()
                    Component.onDestruction: giveBack()
                    Connections {
                        target: page.chat
                        ignoreUnknownSignals: true
                        function onViewChanged() {
                            if (page.chat.view)
                                chatSlot.borrow()
                            else
                                chatSlot.borrowed = null
                        }
                    }
                }

                Column {
                    objectName: "supportChatUnavailable"
                    anchors.centerIn: parent
                    width: Math.min(360, parent.width - 64)
                    spacing: 10
                    visible: page.model !== null && page.model.chatState === "unavailable"
                    SymbolImage {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "wifi.exclamationmark"
                        size: 28
                        color: Theme.textMuted
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: qsTr("Chat isn't reachable right now")
                        font.family: "Figtree"
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: Theme.textPrimary
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: page.model ? page.model.unavailableText : ""
                        font.family: "Figtree"
                        font.pixelSize: 14
                        color: Theme.textSecondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        objectName: "supportChatUnavailableDetail"
                        width: parent.width
                        visible: text.length > 0
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        textFormat: Text.PlainText
                        text: page.model ? page.model.chatUnavailableDetail : ""
                        font.family: "Figtree"
                        font.pixelSize: 13
                        color: Theme.textSecondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }

        Item {
            id: actions
            objectName: "supportActions"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(680, parent.width)
            height: Math.max(contactRow.height, copyRow.height)

            Row {
                id: contactRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                SupportLinkButton {
                    objectName: "supportEmailButton"
                    title: page.model ? page.model.emailButtonTitle : ""
                    symbol: page.model ? page.model.emailButtonSymbol : ""
                    borderColor: page.buttonBorder
                    onActivated: page.model.composeEmail()
                }
                SupportLinkButton {
                    objectName: "supportDiscordButton"
                    visible: page.model !== null && page.model.hasDiscord
                    title: qsTr("Join Discord")
                    symbol: "bubble.left.and.bubble.right.fill"
                    borderColor: page.buttonBorder
                    onActivated: page.model.openDiscord()
                }
                SupportLinkButton {
                    objectName: "supportCallButton"
                    visible: page.model !== null && page.model.hasCallBooking
                    title: qsTr("Book a call")
                    symbol: "calendar.badge.clock"
                    borderColor: page.buttonBorder
                    onActivated: page.model.bookCall()
                }
            }
            Row {
                id: copyRow
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                SupportTextButton {
                    objectName: "supportCopyEmail"
                    visible: page.model !== null && page.model.canCopyEmail
                    text: page.model ? page.model.copyEmailTitle : ""
                    onClicked: page.model.copyEmail()
                }
                SupportTextButton {
                    objectName: "supportCopyDebugLogs"
                    text: page.model ? page.model.copyDebugLogsTitle : ""
                    onClicked: page.model.copyDebugLogs()
                }
            }
        }
    }
}
