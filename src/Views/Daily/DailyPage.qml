import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The Daily tab: the lock screen until Daily is unlocked and enough data is
// recorded, then the day controls, the workflow section's title and the
// stand-up editor. Every text and rule comes from the page model.
Item {
    id: root
    property var model
    // The model, or empty defaults until one is given.
    readonly property var pageModel: model ? model : defaults
    property DailyPageDefaults defaults: DailyPageDefaults {}
    objectName: "dailyPage"
    Accessible.role: Accessible.Pane
    Accessible.name: qsTr("Daily")
    // Whether the page is on screen: the window keeps it built between
    // visits to the tab and turns this off while another tab shows. The
    // model hears of each showing and hiding; the page is visible only once
    // the model heard it shows, and each showing starts at the top.
    property bool shown: true
    property bool told: false
    visible: told
    onShownChanged: tell(shown)
    Component.onCompleted: tell(shown)
    Component.onDestruction: tell(false)
    function tell(showing) {
        if (showing === told)
            return
        if (showing) {
            root.pageModel.pageShown()
            content.contentY = 0
        }
        told = showing
        if (!showing) {
            // The picker goes with its page (it stands over the window).
            picker.close()
            root.pageModel.pageHidden()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.panelSolid
    }

    Timer {
        interval: 30000
        repeat: true
        running: root.visible
        onTriggered: root.pageModel.refreshAccessProgress()
    }

    // The lock screen is built only while it shows: the unlocked page does
    // not pay for its steps and its page-sized preview drawing, nor does it
    // flash by before the batches are first counted. Once "Continue to
    // Daily" has unlocked the page, its first control has the keyboard.
    Loader {
        objectName: "dailyAccessFlowLoader"
        anchors.fill: parent
        active: root.pageModel.accessKnown && !root.pageModel.showsUnlockedContent
        sourceComponent: DailyAccessFlow {
            model: root.pageModel
            onContinued: unlockFocus.passFocus(content)
        }
    }
    FocusHandOff { id: unlockFocus }

    Flickable {
        id: content
        objectName: "dailyPageContent"
        anchors.fill: parent
        visible: root.pageModel.showsUnlockedContent
        contentWidth: width
        contentHeight: page.height + 74
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: page
            readonly property real contentWidth: Math.max(320, Math.min(content.width, 1320) - 104)
            x: (content.width - contentWidth) / 2
            y: 22
            width: contentWidth
            spacing: 22

            // Day controls.
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 9
                PressScaleButton {
                    text: qsTr("Previous day")
                    onClicked: root.pageModel.shiftDate(-1)
                    contentItem: SymbolImage { name: "chevron.left"; size: 24; color: Theme.textPrimary }
                }
                Text {
                    objectName: "dailyDateTitle"
                    width: 300
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: root.pageModel.dateTitle
                    font.family: "Instrument Serif"
                    font.pixelSize: 29
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 21
                    color: Theme.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                PressScaleButton {
                    text: qsTr("Next day")
                    enabled: root.pageModel.canGoForward
                    onClicked: root.pageModel.shiftDate(1)
                    contentItem: SymbolImage {
                        name: "chevron.right"
                        size: 24
                        color: Theme.textPrimary
                        opacity: parent && parent.enabled ? 1 : 0.35
                    }
                }
            }

            DailyWorkflowCard {
                width: parent.width
                title: root.pageModel.workflowTitle
                card: root.pageModel.workflow
            }

            // Stand-up actions.
            Row {
                anchors.right: parent.right
                spacing: 8
                DailyActionButton {
                    objectName: "copyStandupButton"
                    text: root.pageModel.copyLabel
                    Accessible.name: root.pageModel.copyAccessibleName
                    minimumLabelWidth: 150
                    onClicked: root.pageModel.copyStandup()
                }
                DailyActionButton {
                    objectName: "regenerateStandupButton"
                    text: root.pageModel.regenerateLabel
                    Accessible.name: qsTr("Regenerate standup highlights")
                    ToolTip.text: root.pageModel.providerTooltip
                    minimumLabelWidth: 119
                    enabled: root.pageModel.canRegenerate
                    onClicked: root.pageModel.regenerate()
                }
                PressScaleButton {
                    id: gear
                    objectName: "providerPickerButton"
                    text: qsTr("Choose daily recap provider")
                    Accessible.name: text
                    onClicked: picker.open()
                    contentItem: Rectangle {
                        implicitWidth: 42
                        implicitHeight: 42
                        radius: 21
                        color: Theme.controlFill
                        border.color: Theme.controlBorder
                        border.width: 0.75
                        SymbolImage { anchors.centerIn: parent; name: "gearshape.fill"; size: 14; color: Theme.controlText }
                    }
                }
            }

            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: root.pageModel.standupHeading
                font.family: "Instrument Serif"
                font.pixelSize: 26
                color: Theme.textSecondary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // Side by side, one card with a straight seam; both as tall as the taller.
            Row {
                width: parent.width
                spacing: -1.1
                readonly property real cardHeight: Math.max(highlightsCard.implicitHeight, tasksCard.implicitHeight)
                DailyBulletCard {
                    id: highlightsCard
                    objectName: "highlightsCard"
                    width: (page.width + 1.1) / 2
                    height: parent.cardHeight
                    model: root.pageModel
                    section: "highlights"
                    seamMode: "joinedLeading"
                    title: root.pageModel.highlightsTitle
                    listModel: root.pageModel.highlightsModel
                }
                DailyBulletCard {
                    id: tasksCard
                    objectName: "tasksCard"
                    width: (page.width + 1.1) / 2
                    height: parent.cardHeight
                    model: root.pageModel
                    section: "tasks"
                    seamMode: "joinedTrailing"
                    title: root.pageModel.tasksTitle
                    listModel: root.pageModel.tasksModel
                }
            }

            Text {
                objectName: "dailySaveFailure"
                visible: text.length > 0
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: root.pageModel.saveFailureText
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // The recap provider picker. It takes the keyboard on the provider
    // chosen (else its first row that can be chosen) and keeps Tab inside;
    // choosing a row, Escape or a click outside closes it, and the keyboard
    // goes back to the gear. A screen reader reads its title and explanation.
    Popup {
        id: picker
        objectName: "providerPicker"
        x: Math.max(0, root.width - width - 52)
        y: 120
        width: 360
        padding: 14
        background: Rectangle { radius: 12; color: Theme.popoverFill; border.color: Theme.popoverBorder }
        contentItem: Column {
            spacing: 8
            Accessible.role: Accessible.Dialog
            Accessible.name: pickerTitle.text
            Accessible.description: pickerExplanation.text
            Text {
                id: pickerTitle
                textFormat: Text.PlainText
                text: qsTr("Daily recap provider")
                font.family: "Instrument Serif"
                font.pixelSize: 24
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                id: pickerExplanation
                textFormat: Text.PlainText
                width: 332
                wrapMode: Text.WordWrap
                text: qsTr("Choose how Daily generates this recap, or turn generation off.")
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            DailyProviderList {
                id: pickerRows
                width: 332
                model: root.pageModel
                onChosen: picker.close()
            }
        }
    }
    FocusHandOff {
        active: picker.visible
        scope: picker.contentItem
        initial: pickerRows.selectedRow
        modal: true
    }
}
