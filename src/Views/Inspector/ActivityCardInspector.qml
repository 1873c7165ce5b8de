import QtQuick
import QtQuick.Controls
import Ombrix.Components
import Ombrix.Inspector
import Ombrix.Playback

// The selected card in the timeline's right column: title (click or the
// edit button to rename), time range and category (with its picker), the
// retry of a failed card's day, the media (the timelapse's thumbnail or the
// capture preview that opens the slideshow) and the summaries; the rating
// bar with the two-click delete below, and the feedback modal over it.
Item {
    id: inspector
    objectName: "activityCardInspector"
    property var card: cardInspector
    property var coordinator: retryCoordinator
    // The card's own dark colours show only in the "after" style of the dark theme.
    readonly property bool darkChrome: Theme.stylePreviewAfter && Theme.isDark
    function chrome(light, dark) { return Theme.adaptive(light, dark, darkChrome) }

    // Empty state.
    Column {
        visible: !inspector.card.hasActivity
        anchors.centerIn: parent
        width: parent.width - 32
        spacing: 6
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: text.length > 0
            text: inspector.card.emptyHeadline
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14; font.weight: Font.DemiBold
            color: Qt.rgba(0.5, 0.5, 0.5, 0.7)
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: inspector.card.emptyBody
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: "Figtree"
            font.pixelSize: inspector.card.emptyHeadline.length > 0 ? 13 : 15
            color: Qt.rgba(0.5, 0.5, 0.5, inspector.card.emptyHeadline.length > 0 ? 0.6 : 0.5)
        }
    }

    Flickable {
        id: details
        visible: inspector.card.hasActivity
        anchors.fill: parent
        anchors.margins: 16
        // The view's clip starts a few points above the title, which stays
        // where it was: the focus ring of "Edit title" is drawn whole.
        anchors.topMargin: 16 - column.topPadding
        anchors.bottomMargin: ratingBar.height + 16
        contentHeight: column.height
        clip: true
        interactive: !inspector.card.showCategoryPicker
        Column {
            id: column
            width: details.width
            topPadding: 6
            spacing: 16

            // Header: title, time range, category; retry for a failed card.
            Item {
                width: parent.width
                height: headerColumn.height
                Column {
                    id: headerColumn
                    width: parent.width - (retryControl.visible ? retryControl.width + 8 : 0)
                    spacing: 6
                    Item {
                        id: titleRow
                        width: parent.width
                        height: Math.max(titleText.implicitHeight, 24)
                        Text {
                            id: titleText
                            objectName: "inspectorTitle"
                            textFormat: Text.PlainText
                            visible: !inspector.card.isEditingTitle
                            width: Math.min(implicitWidth, parent.width - 30)
                            text: inspector.card.title
                            elide: Text.ElideRight
                            font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
                            color: inspector.chrome("black", "white")
                            MouseArea {
                                anchors.fill: parent
                                onClicked: inspector.beginEdit()
                            }
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                        }
                        CategoryEditCircleButton {
                            objectName: "editTitleButton"
                            visible: !inspector.card.isEditingTitle && !inspector.card.isFailed
                            // Shown on hover and while the keyboard is on it;
                            // still there for the accessibility tree.
                            opacity: titleHover.hovered || activeFocus ? 1 : 0.001
                            anchors.left: titleText.right
                            anchors.leftMargin: 6
                            anchors.verticalCenter: titleText.verticalCenter
                            text: qsTr("Edit title")
                            onClicked: inspector.beginEdit()
                        }
                        TextField {
                            FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                            id: titleField
                            objectName: "titleField"
                            visible: inspector.card.isEditingTitle
                            width: parent.width
                            placeholderText: qsTr("Title")
                            font.family: "Figtree"; font.pixelSize: 16; font.weight: Font.DemiBold
                            color: inspector.chrome("black", "white")
                            background: null
                            padding: 0
                            Accessible.name: qsTr("Card title")
                            Keys.onReturnPressed: inspector.card.commitTitleEdit(text)
                            Keys.onEnterPressed: inspector.card.commitTitleEdit(text)
                            Keys.onEscapePressed: inspector.card.cancelTitleEdit()
                            onActiveFocusChanged: if (!activeFocus && inspector.card.isEditingTitle) inspector.card.commitTitleEdit(text)
                            onEditingFinished: if (inspector.card.isEditingTitle) inspector.card.commitTitleEdit(text)
                        }
                        HoverHandler { id: titleHover }
                    }
                    Row {
                        spacing: 6
                        Rectangle {
                            objectName: "timeRangePill"
                            height: timeText.implicitHeight + 8
                            width: timeText.implicitWidth + (inspector.darkChrome ? 12 : 16)
                            radius: 6
                            color: inspector.chrome(Qt.rgba(1, 1, 1, 0.76), "#494B5B")
                            border.color: inspector.chrome(Qt.rgba(0.88, 0.88, 0.88, 1), "#888888")
                            border.width: inspector.darkChrome ? 0.75 : 0.5
                            Text { id: timeText; objectName: "timeRangeText"; textFormat: Text.PlainText; anchors.centerIn: parent; text: inspector.card.timeRange; font.family: "Figtree"; font.pixelSize: 12; color: inspector.chrome(Qt.rgba(0.2, 0.2, 0.2, 1), Theme.textSecondary) }
                        }
                        Rectangle {
                            objectName: "categoryBadge"
                            visible: inspector.card.hasBadge
                            height: badgeRow.implicitHeight + 8
                            width: badgeRow.implicitWidth + 16
                            radius: 6
                            color: inspector.chrome(Qt.rgba(1, 1, 1, 0.76), Theme.chipFill)
                            border.color: inspector.chrome(Qt.rgba(0.88, 0.88, 0.88, 1), Theme.chipBorder)
                            border.width: 0.5
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 6
                                Rectangle { width: 8; height: 8; radius: 4; color: inspector.card.badgeColor; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: inspector.card.badgeName; font.family: "Figtree"; font.pixelSize: 12; color: inspector.chrome(Qt.rgba(0.2, 0.2, 0.2, 1), Theme.chipText) }
                            }
                            Accessible.role: Accessible.StaticText
                            Accessible.name: inspector.card.badgeName
                            Accessible.ignored: !visible
                        }
                        CategoryEditCircleButton {
                            id: changeCategoryButton
                            objectName: "changeCategoryButton"
                            visible: !inspector.card.isFailed
                            text: qsTr("Change category")
                            onClicked: inspector.card.toggleCategoryPicker()
                        }
                    }
                }
                Item {
                    id: retryControl
                    visible: inspector.card.isFailed
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: inspector.card.retryActive ? processing.width : retryButton.width
                    height: 32
                    Rectangle {
                        id: processing
                        visible: inspector.card.retryActive
                        width: processingRow.implicitWidth + 24
                        height: 32
                        radius: 200
                        color: Qt.rgba(0.91, 0.85, 0.80, 1)
                        Row {
                            id: processingRow
                            anchors.centerIn: parent
                            spacing: 4
                            BusyIndicator { width: 16; height: 16; running: processing.visible }
                            Text { text: qsTr("Processing"); font.family: "Figtree"; font.pixelSize: 13; color: Qt.rgba(0.4, 0.4, 0.4, 1) }
                        }
                    }
                    PlainButton {
                        id: retryButton
                        objectName: "retryButton"
                        visible: !inspector.card.retryActive
                        height: 32
                        symbol: "arrow.clockwise"
                        text: qsTr("Retry")
                        accessibleName: qsTr("Retry")
                        fontSize: 13
                        enabledState: !inspector.card.retryRunning
                        color: Theme.primaryButtonFill
                        textColor: Theme.primaryButtonText
                        border.color: Theme.primaryButtonBorder
                        onActivated: inspector.card.retry()
                    }
                }
            }

            // The retry's status on a failed card, and why a run stopped.
            Text {
                objectName: "retryStatusLine"
                textFormat: Text.PlainText
                visible: inspector.card.isFailed && text.length > 0
                width: parent.width
                text: inspector.card.retryStatusLine
                elide: Text.ElideRight
                font.family: "Figtree"; font.pixelSize: 11
                color: Qt.rgba(0.5, 0.5, 0.5, 1)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
            Text {
                textFormat: Text.PlainText
                visible: text.length > 0
                width: parent.width
                text: inspector.card.retryFailureMessage
                wrapMode: Text.Wrap
                font.family: "Figtree"; font.pixelSize: 11
                color: Qt.rgba(0.76, 0.16, 0.20, 1)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }

            // Media.
            Loader {
                width: parent.width
                active: inspector.card.hasActivity && !inspector.card.isFailed
                visible: active
                sourceComponent: inspector.card.showsVideo ? videoThumbnail : capturePreview
            }

            // Summaries.
            Column {
                width: parent.width
                spacing: 8
                Column {
                    width: parent.width
                    spacing: 3
                    Text { text: qsTr("SUMMARY"); font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Qt.rgba(0.55, 0.55, 0.55, 1) }
                    TextEdit {
                        objectName: "summaryText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: inspector.card.summaryReadText
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        text: inspector.card.summaryHtml
                        font.family: "Figtree"; font.pixelSize: 12
                        color: inspector.chrome("black", "white")
                        onLinkActivated: link => inspector.card.openLink(link)
                        HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
                    }
                }
                Column {
                    visible: inspector.card.showsDetailedSummary
                    width: parent.width
                    spacing: 3
                    Text { text: qsTr("DETAILED SUMMARY"); font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold; color: Qt.rgba(0.55, 0.55, 0.55, 1) }
                    TextEdit {
                        objectName: "detailedSummaryText"
                        Accessible.role: Accessible.StaticText
                        Accessible.name: inspector.card.detailedSummaryReadText
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.RichText
                        wrapMode: TextEdit.Wrap
                        text: inspector.card.detailedSummaryHtml
                        font.family: "Figtree"; font.pixelSize: 12
                        color: inspector.chrome("black", "white")
                        onLinkActivated: link => inspector.card.openLink(link)
                        HoverHandler { cursorShape: parent.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
                    }
                }
            }
        }
    }

    ScrollStartTracker {
        flickable: details
        panelName: "activity_card"
        onScrollStarted: direction => inspector.card.panelScrolled(direction)
    }

    // The category picker over the details, made only while it shows (closed,
    // it is not in the accessibility tree). It takes the keyboard on its
    // first pill while it shows (Escape closes it); once it has gone the
    // keyboard goes back to the button that opened it.
    FocusHandOff {
        active: categoryPicker.active
        scope: categoryPicker.item
        fallback: changeCategoryButton
    }
    Loader {
        id: categoryPicker
        z: 1
        x: 16; y: 60
        width: parent.width - 32
        active: inspector.card.showCategoryPicker && !inspector.card.isFailed
        sourceComponent: CategoryPickerOverlay {
            objectName: "categoryPicker"
            categories: inspector.card.categories
            onSelected: name => inspector.card.pickCategory(name)
            onNavigateToEditor: inspector.card.openCategoryEditor()
            onDismissed: inspector.card.dismissCategoryPicker()
        }
    }

    RatingBar {
        id: ratingBar
        visible: inspector.card.hasActivity && !inspector.card.feedbackVisible
        anchors.bottom: parent.bottom
        width: parent.width
        card: inspector.card
    }
    // The form exists only while open: closed, it is neither in the focus
    // chain nor in the accessibility tree. Open, it has the keyboard on its
    // note and Tab stays inside it (the page around it still takes clicks);
    // closed, it gives the focus back to the thumb that opened it.
    FocusHandOff {
        id: feedbackFocus
        active: inspector.card.feedbackVisible
        scope: feedbackForm.item
        modal: true
        coversWindow: false
    }
    Loader {
        id: feedbackForm
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        x: 24
        active: feedbackFocus.active
        sourceComponent: FeedbackModal { card: inspector.card }
    }

    function beginEdit() {
        if (card.isFailed)
            return
        titleField.text = card.rawTitle
        card.beginTitleEdit()
        titleField.forceActiveFocus()
        titleField.selectAll()
    }

    Component {
        id: capturePreview
        Column {
            spacing: 8
            Rectangle {
                id: tile
                objectName: "capturePreview"
                width: parent.width
                height: 200
                radius: 12
                clip: true
                color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
                scale: tileHover.containsMouse ? 1.02 : 1
                Behavior on scale { NumberAnimation { duration: 150 } }
                PlaybackImage {
                    anchors.fill: parent
                    fill: true
                    zoom: 1.3
                    image: inspector.card.previewImage
                    visible: inspector.card.hasPreviewImage
                }
                // No picture to show (none yet, or the recording is gone).
                SymbolImage {
                    objectName: "previewPlaceholderSymbol"
                    anchors.centerIn: parent
                    name: "photo"
                    size: 18
                    color: Qt.rgba(1, 1, 1, 0.9)
                    visible: !inspector.card.hasPreviewImage
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    visible: inspector.card.isPreparingSlideshow
                    color: Qt.rgba(0, 0, 0, 0.28)
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        BusyIndicator { width: 20; height: 20; running: parent.visible }
                        Text { text: qsTr("Preparing timelapse..."); color: "white"; font.family: "Figtree"; font.pixelSize: 12; font.weight: Font.DemiBold }
                    }
                }
                Rectangle {
                    objectName: "playButton"
                    visible: inspector.card.hasRecording && !inspector.card.isPreparingSlideshow
                    anchors.centerIn: parent
                    width: 64; height: 64; radius: 32
                    color: Qt.rgba(0, 0, 0, 0.35)
                    border.color: Qt.rgba(1, 1, 1, 0.9); border.width: 2
                    SymbolImage { anchors.centerIn: parent; name: "play.fill"; color: "white"; size: 24 }
                }
                MouseArea {
                    id: tileHover
                    anchors.fill: parent
                    enabled: inspector.card.hasRecording
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: inspector.card.openSlideshow()
                }
                onWidthChanged: if (width > 0) inspector.card.loadPreview(width, height)
                Component.onCompleted: if (width > 0) inspector.card.loadPreview(width, height)
                Connections {
                    target: inspector.card
                    function onActivityIdChanged() {}
                    function onActivityChanged() { if (tile.width > 0 && !inspector.card.hasPreviewImage) inspector.card.loadPreview(tile.width, tile.height) }
                }
                Accessible.role: Accessible.Button
                Accessible.ignored: !inspector.card.hasRecording
                Accessible.name: qsTr("Play slideshow")
                Accessible.onPressAction: inspector.card.openSlideshow()
                activeFocusOnTab: inspector.card.hasRecording
                Keys.onSpacePressed: if (inspector.card.hasRecording) inspector.card.openSlideshow()
                Keys.onReturnPressed: if (inspector.card.hasRecording) inspector.card.openSlideshow()
                FocusRing { shown: parent.activeFocus }
            }
            Text {
                textFormat: Text.PlainText
                visible: text.length > 0
                width: parent.width
                text: inspector.card.slideshowError
                wrapMode: Text.Wrap
                font.family: "Figtree"; font.pixelSize: 11
                color: Qt.rgba(0.76, 0.16, 0.20, 1)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }
    }
    Component {
        id: videoThumbnail
        VideoThumbnail {
            height: 200
            videoPath: inspector.card.videoPath
            title: inspector.card.rawTitle
            startTime: inspector.card.startTime
            endTime: inspector.card.endTime
            onOpenRequested: containerSize => {
                videoSheet.containerSize = containerSize
                inspector.card.openVideoPlayer()
            }
        }
    }

    // The players, as sheets over the whole window. Each takes the keyboard
    // on its stage (where Space and Return play and pause) and Tab stays
    // inside it; once it has gone the keyboard goes back to what opened it.
    FocusHandOff {
        active: slideshowSheet.active
        scope: slideshowSheet.item
        initial: slideshowSheet.item ? slideshowSheet.item.primaryControl : null
        modal: true
    }
    FocusHandOff {
        active: videoSheet.active
        scope: videoSheet.item
        initial: videoSheet.item ? videoSheet.item.primaryControl : null
        modal: true
    }
    Loader {
        id: slideshowSheet
        // Over the whole window; set once, not bound, so that the window's
        // teardown does not move it again.
        Component.onCompleted: if (inspector.Window.contentItem) parent = inspector.Window.contentItem
        anchors.fill: parent
        z: 100
        active: inspector.card.slideshow !== null
        sourceComponent: Item {
            readonly property Item primaryControl: slideshowModal.primaryControl
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4); MouseArea { anchors.fill: parent } }
            SlideshowModal {
                id: slideshowModal
                anchors.centerIn: parent
                width: Math.min(parent.width * 0.9, 1000)
                height: Math.min(parent.height * 0.9, 720)
                playback: inspector.card.slideshow
                captures: inspector.card
                title: inspector.card.title
                timeRange: inspector.card.timeRange
                startTime: inspector.card.startTime
                endTime: inspector.card.endTime
                onCloseRequested: inspector.card.closeSlideshow()
            }
        }
    }
    Loader {
        id: videoSheet
        property size containerSize: Qt.size(0, 0)
        Component.onCompleted: if (inspector.Window.contentItem) parent = inspector.Window.contentItem
        anchors.fill: parent
        z: 100
        active: inspector.card.showVideoPlayer
        sourceComponent: Item {
            readonly property Item primaryControl: videoModal.primaryControl
            Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4); MouseArea { anchors.fill: parent } }
            VideoPlayerModal {
                id: videoModal
                anchors.centerIn: parent
                width: sheetSize.width
                height: sheetSize.height
                containerSize: videoSheet.containerSize
                videoPath: inspector.card.videoPath
                title: inspector.card.rawTitle
                startTime: inspector.card.startTime
                endTime: inspector.card.endTime
                clockStart: inspector.card.playbackClockStart
                clockEnd: inspector.card.playbackClockEnd
                onCloseRequested: inspector.card.closeVideoPlayer()
            }
        }
    }
}
