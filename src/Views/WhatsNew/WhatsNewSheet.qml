import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The release-notes sheet over the main window, always drawn light: the
// header with the close button, then the sections the note carries (the
// repository star block, highlights, the weekly feedback survey, the embedded
// post, images, the agents beta sign-up and a call to action). Its rules and
// state live in `sheet` (a WhatsNewSheetModel); Escape closes it like the
// close button.
Popup {
    id: popup
    objectName: "whatsNewSheet"
    // The WhatsNewSheetModel of the note shown, or null.
    property var sheet: null
    readonly property var note: sheet ? sheet.note : ({})
    readonly property color accent: Qt.rgba(0.25, 0.17, 0, 1)
    readonly property color warmFill: "#FBF6F0"
    readonly property color muted: Qt.rgba(0, 0, 0, 0.55)
    readonly property color ink: Qt.rgba(0, 0, 0, 0.86)

    anchors.centerIn: Overlay.overlay
    width: Math.min(780, (parent ? parent.width : 780) - 32)
    height: Math.min(760, Math.min(column.implicitHeight + 72, (parent ? parent.height : 760) - 32))
    modal: true
    dim: true
    focus: true
    padding: 0
    // Escape goes through the close button's own path (the Shortcut below).
    closePolicy: Popup.NoAutoClose
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Theme.isDark ? 0.5 : 0.25) }

    onOpened: if (sheet) sheet.appeared()
    onSheetChanged: if (opened && sheet) sheet.appeared()

    Shortcut {
        sequences: [StandardKey.Cancel]
        enabled: popup.opened && popup.sheet !== null
        context: Qt.WindowShortcut
        onActivated: popup.sheet.dismiss()
    }

    background: Item {
        SoftShadow {
            anchors.fill: parent
            anchors.margins: -margin
            cornerRadius: 16
            color: Qt.rgba(0, 0, 0, 0.18)
            blur: 18
            offsetY: 6
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "white"
        }
    }

    contentItem: Flickable {
        id: flick
        objectName: "whatsNewScroll"
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 72
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
        Accessible.role: Accessible.Dialog
        Accessible.name: headerTitle.text

        Column {
            id: column
            x: 44
            y: 36
            width: flick.width - 88
            spacing: 18

            // Header
            Item {
                width: parent.width
                implicitHeight: Math.max(headerColumn.implicitHeight, 32)
                Column {
                    id: headerColumn
                    width: parent.width - 48
                    spacing: 6
                    Text {
                        id: headerTitle
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: popup.sheet ? popup.sheet.headerTitle : ""
                        font.family: "Instrument Serif"
                        font.pixelSize: 32
                        color: popup.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: popup.note.title || ""
                        font.family: "Figtree"
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: popup.ink
                    }
                }
                Rectangle {
                    objectName: "whatsNewCloseButton"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    width: 32
                    height: 32
                    radius: 16
                    color: closeHover.hovered ? Qt.rgba(0, 0, 0, 0.08) : Qt.rgba(0, 0, 0, 0.05)
                    Accessible.role: Accessible.Button
                    Accessible.name: qsTr("Close")
                    Accessible.onPressAction: popup.sheet.dismiss()
                    activeFocusOnTab: true
                    FocusRing { shown: parent.activeFocus }
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 12
                        color: Qt.rgba(0, 0, 0, 0.6)
                    }
                    HoverHandler { id: closeHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: popup.sheet.dismiss() }
                }
            }

            // The repository star block
            Rectangle {
                objectName: "whatsNewStarBlock"
                visible: popup.sheet !== null && popup.sheet.showsStarBlock
                width: parent.width
                implicitHeight: starColumn.implicitHeight + 40
                radius: 14
                color: popup.warmFill
                border.width: 1
                border.color: Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.2)
                Column {
                    id: starColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 10
                    SymbolImage { name: "star.fill"; size: 20; color: popup.accent }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: popup.note.githubStar ? popup.note.githubStar.title : ""
                        font.family: "Instrument Serif"
                        font.pixelSize: 26
                        color: popup.ink
                    }
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: popup.note.githubStar ? popup.note.githubStar.description : ""
                        font.family: "Figtree"
                        font.pixelSize: 15
                        color: popup.ink
                    }
                    SurfaceButton {
                        text: popup.sheet ? popup.sheet.starButtonTitle : ""
                        fillColor: popup.accent
                        foregroundColor: "white"
                        enabled: popup.sheet !== null && popup.sheet.githubStarState !== "starring"
                        opacity: enabled ? 1 : 0.72
                        onActivated: popup.sheet.starTapped()
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "star.fill"; size: 14; color: "white" }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: popup.sheet ? popup.sheet.starButtonTitle : ""
                            font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                            color: "white"
                        }
                    }
                }
            }

            // Highlights
            Column {
                visible: (popup.note.highlights || []).length > 0
                width: parent.width
                spacing: 10
                Repeater {
                    model: popup.note.highlights || []
                    Row {
                        required property string modelData
                        width: column.width
                        spacing: 12
                        Rectangle {
                            y: 8
                            width: 6
                            height: 6
                            radius: 3
                            color: popup.accent
                        }
                        Text {
                            width: parent.width - 18
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: modelData
                            font.family: "Figtree"
                            font.pixelSize: 15
                            lineHeight: 1.15
                            color: popup.ink
                        }
                    }
                }
            }

            // The sign-up's follow-up line
            Row {
                visible: popup.note.betaSignup !== undefined
                width: parent.width
                spacing: 8
                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "chart.bar.xaxis"; size: 13; color: popup.muted }
                Text {
                    width: parent.width - 21
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: popup.note.betaSignup ? popup.note.betaSignup.followUp : ""
                    font.family: "Figtree"
                    font.pixelSize: 13
                    color: popup.muted
                }
            }

            // The weekly feedback survey
            Column {
                objectName: "whatsNewSurvey"
                visible: popup.note.showsWeeklyFeedbackSurvey === true
                width: parent.width
                topPadding: 10
                spacing: 12
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: qsTr("How do you feel about Weekly so far?")
                    font.family: "Figtree"; font.pixelSize: 15; font.weight: Font.DemiBold
                    color: popup.ink
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: qsTr("A quick answer helps shape where Weekly goes next.")
                    font.family: "Figtree"; font.pixelSize: 13
                    color: popup.muted
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: popup.sheet ? popup.sheet.weeklyFeedbackOptions : []
                        Rectangle {
                            required property var modelData
                            readonly property bool chosen: popup.sheet !== null && popup.sheet.selectedWeeklyFeedback === modelData.id
                            readonly property bool usable: popup.sheet !== null && !popup.sheet.isSubmittingWeeklyFeedback
                            width: (column.width - 20) / 3
                            height: 44
                            radius: 10
                            color: chosen ? Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.06) : "white"
                            border.width: 1
                            border.color: chosen ? Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.28) : Qt.rgba(0, 0, 0, 0.1)
                            opacity: usable ? 1 : 0.6
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.title
                            Accessible.checkable: true
                            Accessible.checked: chosen
                            Accessible.onPressAction: if (usable) popup.sheet.selectWeeklyFeedback(modelData.id)
                            activeFocusOnTab: usable
                            FocusRing { shown: parent.activeFocus }
                            Text {
                                anchors.centerIn: parent
                                width: parent.width - 16
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: modelData.title
                                font.family: "Figtree"; font.pixelSize: 14
                                font.weight: parent.chosen ? Font.DemiBold : Font.Normal
                                color: popup.ink
                            }
                            HoverHandler { cursorShape: Qt.PointingHandCursor }
                            TapHandler { enabled: parent.usable; onTapped: popup.sheet.selectWeeklyFeedback(modelData.id) }
                        }
                    }
                }
                Column {
                    width: parent.width
                    topPadding: 4
                    spacing: 8
                    Text {
                        width: parent.width
                        textFormat: Text.PlainText
                        text: qsTr("How can we improve Weekly?")
                        font.family: "Figtree"; font.pixelSize: 15; font.weight: Font.DemiBold
                        color: popup.ink
                    }
                    Rectangle {
                        width: parent.width
                        height: Math.max(78, improvement.implicitHeight)
                        radius: 10
                        color: "white"
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.1)
                        WhatsNewSurveyTextEditor {
                            id: improvement
                            anchors.fill: parent
                            anchors.margins: 1
                            placeholder: qsTr("New visualizations, data, comparisons, breakdowns, anything missing...")
                            fontSize: 14
                            textInsets: Qt.size(14, 12)
                            text: popup.sheet ? popup.sheet.weeklyImprovementText : ""
                            onTextChanged: if (popup.sheet && popup.sheet.weeklyImprovementText !== text) popup.sheet.weeklyImprovementText = text
                        }
                    }
                }
                Text {
                    visible: text.length > 0
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: popup.sheet ? popup.sheet.surveyErrorText : ""
                    font.family: "Figtree"; font.pixelSize: 13
                    color: Qt.rgba(0.85, 0.1, 0.1, 0.75)
                }
                Row {
                    spacing: 12
                    SurfaceButton {
                        readonly property bool busy: popup.sheet !== null && popup.sheet.isSubmittingWeeklyFeedback
                        text: busy ? qsTr("Saving...") : qsTr("Send feedback")
                        fillColor: popup.accent
                        foregroundColor: "white"
                        enabled: !busy
                        opacity: busy ? 0.72 : 1
                        onActivated: popup.sheet.submitWeeklyFeedbackFromButton()
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "paperplane.fill"; size: 13; color: "white" }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: parent.parent.text
                            font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                            color: "white"
                        }
                    }
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: popup.sheet !== null && popup.sheet.hasSubmittedWeeklyFeedback
                        spacing: 6
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; size: 14; color: popup.accent }
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("Saved.")
                            font.family: "Figtree"; font.pixelSize: 14
                            color: popup.ink
                        }
                    }
                }
            }

            // The embedded post, or its card when it cannot be shown
            Item {
                id: socialPreview
                objectName: "whatsNewSocialPreview"
                readonly property bool hasPost: popup.note.socialPreview !== undefined
                visible: hasPost
                readonly property string embedState: popup.sheet ? popup.sheet.embedState : "loading"
                width: parent.width
                height: !hasPost ? 0 : embedState === "failed" ? fallbackCard.implicitHeight
                        : embedState === "ready" && popup.sheet ? popup.sheet.embedHeight : 220
                // The post's own height changes glide.
                Behavior on height {
                    enabled: socialPreview.embedState === "ready"
                    NumberAnimation { duration: 250; easing.type: Easing.InOutQuad }
                }

                Loader {
                    id: postLoader
                    anchors.fill: parent
                    active: socialPreview.hasPost && socialPreview.embedState !== "failed"
                    opacity: socialPreview.embedState === "ready" ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }
                    source: "WhatsNewEmbeddedPost.qml"
                    onLoaded: item.sheet = Qt.binding(() => popup.sheet)
                }
                // The wheel over the post scrolls the sheet.
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.NoButton
                    enabled: postLoader.active
                    onWheel: wheel => {
                        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height,
                                                              flick.contentY - wheel.angleDelta.y / 2))
                    }
                }
                Rectangle {
                    visible: socialPreview.embedState === "loading"
                    width: parent.width
                    height: 220
                    radius: 12
                    color: popup.warmFill
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        running: parent.visible
                        Accessible.name: qsTr("Loading post")
                    }
                }
                Rectangle {
                    id: fallbackCard
                    objectName: "whatsNewPostCard"
                    visible: socialPreview.embedState === "failed"
                    width: parent.width
                    implicitHeight: cardColumn.implicitHeight + 32
                    radius: 12
                    color: popup.warmFill
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)
                    Column {
                        id: cardColumn
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 12
                        Item {
                            width: parent.width
                            height: 36
                            Rectangle {
                                id: avatar
                                width: 36
                                height: 36
                                radius: 18
                                color: popup.accent
                                Text {
                                    anchors.centerIn: parent
                                    text: "O"
                                    font.family: "Figtree"; font.pixelSize: 16; font.bold: true
                                    color: "white"
                                }
                            }
                            Column {
                                anchors.left: avatar.right
                                anchors.leftMargin: 10
                                anchors.right: viewOnX.left
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    text: popup.note.socialPreview ? popup.note.socialPreview.authorName : ""
                                    font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.DemiBold
                                    color: popup.ink
                                }
                                Text {
                                    width: parent.width
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    text: popup.sheet ? popup.sheet.socialPreviewSubtitle : ""
                                    font.family: "Figtree"; font.pixelSize: 13
                                    color: popup.muted
                                }
                            }
                            Row {
                                id: viewOnX
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 4
                                Accessible.role: Accessible.Link
                                Accessible.name: qsTr("View on X")
                                Accessible.onPressAction: popup.sheet.openSocialPreview()
                                activeFocusOnTab: true
                                FocusRing { shown: parent.activeFocus; cornerRadius: 4 }
                                Text {
                                    textFormat: Text.PlainText
                                    text: qsTr("View on X")
                                    font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.Medium
                                    color: popup.accent
                                }
                                SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "arrow.up.right"; size: 11; color: popup.accent }
                                HoverHandler { cursorShape: Qt.PointingHandCursor }
                                TapHandler { onTapped: popup.sheet.openSocialPreview() }
                            }
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: popup.note.socialPreview ? popup.note.socialPreview.body : ""
                            font.family: "Figtree"; font.pixelSize: 15
                            color: popup.ink
                        }
                        Text {
                            objectName: "whatsNewPostUnavailable"
                            visible: text.length > 0
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: popup.sheet ? popup.sheet.embedUnavailableDetail : ""
                            font.family: "Figtree"; font.pixelSize: 12
                            color: popup.muted
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            // The paragraph after the post
            Text {
                visible: (popup.note.previewIntro || "").length > 0
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: popup.note.previewIntro || ""
                font.family: "Figtree"; font.pixelSize: 14
                color: popup.ink
            }

            // Images shipped with the note
            Column {
                visible: (popup.note.previewImageNames || []).length > 0
                x: -36
                width: parent.width + 72
                spacing: 16
                Repeater {
                    model: popup.note.previewImageNames || []
                    Rectangle {
                        required property string modelData
                        width: parent.width
                        height: picture.status === Image.Ready ? width * picture.implicitHeight / Math.max(1, picture.implicitWidth) : 0
                        radius: 12
                        color: "#F4F4F4"
                        border.width: 0.5
                        border.color: Qt.rgba(0, 0, 0, 0.1)
                        clip: true
                        Image {
                            id: picture
                            anchors.fill: parent
                            source: "qrc:/ombrix/whatsnew/" + modelData
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            mipmap: true
                        }
                    }
                }
            }

            // The agents beta sign-up
            Rectangle {
                objectName: "whatsNewSignup"
                visible: popup.note.betaSignup !== undefined
                width: parent.width
                implicitHeight: signupColumn.implicitHeight + 36
                radius: 14
                color: popup.warmFill
                border.width: 1
                border.color: Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.2)
                readonly property bool submitted: popup.sheet !== null && popup.sheet.hasSubmittedAgentsBeta
                readonly property bool busy: popup.sheet !== null && popup.sheet.isSubmittingAgentsBeta
                Column {
                    id: signupColumn
                    x: 18
                    y: 18
                    width: parent.width - 36
                    spacing: 14
                    Column {
                        width: parent.width
                        spacing: 6
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: popup.note.betaSignup ? popup.note.betaSignup.title : ""
                            font.family: "Figtree"; font.pixelSize: 17; font.bold: true
                            color: popup.ink
                        }
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: popup.note.betaSignup ? popup.note.betaSignup.description : ""
                            font.family: "Figtree"; font.pixelSize: 14
                            color: popup.ink
                        }
                    }
                    Row {
                        visible: parent.parent.submitted
                        spacing: 6
                        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark.circle.fill"; size: 14; color: popup.accent }
                        Text {
                            textFormat: Text.PlainText
                            text: qsTr("You're on the beta list.")
                            font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.DemiBold
                            color: popup.accent
                        }
                    }
                    Column {
                        visible: !parent.parent.submitted
                        width: parent.width
                        spacing: 14
                        Text {
                            width: parent.width
                            textFormat: Text.PlainText
                            text: qsTr("How many agents do you launch per day?")
                            font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.DemiBold
                            color: popup.ink
                        }
                        Row {
                            width: parent.width
                            spacing: 8
                            Repeater {
                                model: popup.sheet ? popup.sheet.agentsPerDayOptions : []
                                Rectangle {
                                    required property var modelData
                                    readonly property bool chosen: popup.sheet !== null && popup.sheet.selectedAgentsPerDay === modelData.id
                                    readonly property bool usable: popup.sheet !== null && !popup.sheet.isSubmittingAgentsBeta
                                    width: (signupColumn.width - 32) / 5
                                    height: 36
                                    radius: 8
                                    color: chosen ? "white" : Qt.rgba(1, 1, 1, 0.55)
                                    border.width: 1
                                    border.color: chosen ? Qt.rgba(popup.accent.r, popup.accent.g, popup.accent.b, 0.35) : Qt.rgba(0, 0, 0, 0.09)
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.title
                                    Accessible.checkable: true
                                    Accessible.checked: chosen
                                    Accessible.onPressAction: if (usable) popup.sheet.selectAgentsPerDay(modelData.id)
                                    activeFocusOnTab: usable
                                    FocusRing { shown: parent.activeFocus }
                                    Text {
                                        anchors.centerIn: parent
                                        textFormat: Text.PlainText
                                        text: modelData.title
                                        font.family: "Figtree"; font.pixelSize: 13
                                        font.weight: parent.chosen ? Font.DemiBold : Font.Normal
                                        color: popup.ink
                                    }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                    TapHandler { enabled: parent.usable; onTapped: popup.sheet.selectAgentsPerDay(modelData.id) }
                                }
                            }
                        }
                        Row {
                            width: parent.width
                            spacing: 10
                            Repeater {
                                model: [
                                    { key: "email", title: qsTr("Email"), placeholder: qsTr("you@company.com"), required: true },
                                    { key: "company", title: qsTr("Company"), placeholder: qsTr("Optional"), required: false }
                                ]
                                Column {
                                    required property var modelData
                                    width: (signupColumn.width - 10) / 2
                                    spacing: 6
                                    Row {
                                        spacing: 2
                                        Text {
                                            textFormat: Text.PlainText
                                            text: modelData.title
                                            font.family: "Figtree"; font.pixelSize: 13; font.weight: Font.DemiBold
                                            color: popup.ink
                                        }
                                        Text {
                                            visible: modelData.required
                                            textFormat: Text.PlainText
                                            text: "*"
                                            font.family: "Figtree"; font.pixelSize: 13
                                            color: popup.muted
                                        }
                                    }
                                    TextField {
                                        width: parent.width
                                        enabled: popup.sheet !== null && !popup.sheet.isSubmittingAgentsBeta
                                        placeholderText: modelData.placeholder
                                        placeholderTextColor: Qt.rgba(0, 0, 0, 0.35)
                                        text: !popup.sheet ? "" : modelData.key === "email" ? popup.sheet.agentsBetaEmail : popup.sheet.agentsBetaCompany
                                        onTextEdited: {
                                            if (modelData.key === "email")
                                                popup.sheet.agentsBetaEmail = text
                                            else
                                                popup.sheet.agentsBetaCompany = text
                                        }
                                        font.family: "Figtree"; font.pixelSize: 14
                                        color: Qt.rgba(0, 0, 0, 0.85)
                                        leftPadding: 10
                                        rightPadding: 10
                                        topPadding: 8
                                        bottomPadding: 8
                                        Accessible.name: modelData.title
                                        background: Rectangle {
                                            radius: 8
                                            color: "white"
                                            border.width: 1
                                            border.color: Qt.rgba(0, 0, 0, 0.1)
                                        }
                                    }
                                }
                            }
                        }
                        Text {
                            visible: text.length > 0
                            width: parent.width
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            text: popup.sheet ? popup.sheet.agentsBetaErrorText : ""
                            font.family: "Figtree"; font.pixelSize: 13
                            color: Qt.rgba(0.85, 0.1, 0.1, 0.75)
                        }
                        SurfaceButton {
                            readonly property bool busy: signupColumn.parent.busy
                            text: busy ? qsTr("Joining...") : qsTr("Join the beta")
                            fillColor: popup.accent
                            foregroundColor: "white"
                            enabled: !busy
                            opacity: busy ? 0.72 : 1
                            onActivated: popup.sheet.submitAgentsBeta()
                            BusyIndicator {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: parent.parent.busy
                                running: visible
                                width: 16
                                height: 16
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                textFormat: Text.PlainText
                                text: parent.parent.text
                                font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                                color: "white"
                            }
                        }
                    }
                }
            }

            // The call to action
            Column {
                visible: popup.note.cta !== undefined
                width: parent.width
                spacing: 10
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: popup.note.cta ? popup.note.cta.title : ""
                    font.family: "Figtree"; font.pixelSize: 16; font.bold: true
                    color: popup.ink
                }
                Text {
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: popup.note.cta ? popup.note.cta.description : ""
                    font.family: "Figtree"; font.pixelSize: 14
                    color: popup.ink
                }
                SurfaceButton {
                    text: popup.note.cta ? popup.note.cta.buttonTitle : ""
                    fillColor: popup.accent
                    foregroundColor: "white"
                    onActivated: popup.sheet.openCTA()
                    SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "calendar.badge.clock"; size: 14; color: "white" }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: parent.parent.text
                        font.family: "Figtree"; font.pixelSize: 14; font.weight: Font.Medium
                        color: "white"
                    }
                }
            }

            Item {
                objectName: "whats_new_bottom_anchor"
                width: parent.width
                height: 1
            }
        }
    }
}
