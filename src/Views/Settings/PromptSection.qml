import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Ombrix.Components

// One family's prompt editors: the agent picker when asked, the intro, one
// editor per block (a switch and the block's text, the built-in block shown
// grey behind an empty text) and the reset button. Each editor is bound to
// two fields of the providers model, named in `editors`.
SettingsSection {
    id: section
    property var viewModel
    property string intro
    property var editors: []
    property bool showsAgentProviderPicker: false
    signal reset()

    Column {
        width: section.width
        spacing: 18

        SegmentedPicker {
            visible: section.showsAgentProviderPicker
            accessibleLabel: qsTr("Provider")
            maximumWidth: 320
            options: [{ id: "chatgpt", name: "ChatGPT" }, { id: "claude", name: "Claude" }]
            current: section.viewModel.selectedAgentPromptProvider
            onPicked: (id) => section.viewModel.selectedAgentPromptProvider = id
        }

        Text {
            textFormat: Text.PlainText
            width: section.width
            text: section.intro
            color: section.style.secondary
            font.family: "Figtree"
            font.pixelSize: 12
            wrapMode: Text.WordWrap
        }

        Repeater {
            model: section.editors
            Column {
                id: editor
                required property var modelData
                readonly property bool enabledOverride: section.viewModel[modelData.switchField]
                readonly property string blockText: section.viewModel[modelData.textField]
                width: section.width
                spacing: 12

                RowLayout {
                    width: parent.width
                    spacing: 10
                    C.Switch {
                        id: toggle
                        checked: editor.enabledOverride
                        Accessible.name: editor.modelData.heading
                        onToggled: section.viewModel[editor.modelData.switchField] = checked
                        PointingHandCursor {}
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 3
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: editor.modelData.heading
                            color: section.style.text
                            font.family: "Figtree"
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: editor.modelData.description
                            color: section.style.secondary
                            font.family: "Figtree"
                            font.pixelSize: 12
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                Rectangle {
                    width: parent.width
                    height: Math.max(editor.enabledOverride ? 140 : 120, area.implicitHeight)
                    radius: 7
                    color: section.style.editorFill
                    border.width: 1
                    border.color: section.style.editorBorder
                    Text {
                        objectName: "promptPlaceholder"
                        textFormat: Text.PlainText
                        visible: editor.blockText.trim().length === 0
                        x: 12
                        y: 10
                        width: parent.width - 24
                        text: section.viewModel.defaultPromptTexts[editor.modelData.defaultKey]
                        color: section.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                        clip: true
                        height: parent.height - 20
                    }
                    C.TextArea {
                        FocusRing { shown: parent.activeFocus; cornerRadius: 6 }
                        id: area
                        anchors.fill: parent
                        leftPadding: 10
                        rightPadding: 10
                        topPadding: 8
                        bottomPadding: 8
                        background: null
                        enabled: editor.enabledOverride
                        text: editor.blockText
                        color: editor.enabledOverride ? section.style.text : section.style.secondary
                        font.family: "Figtree"
                        font.pixelSize: 12
                        wrapMode: TextEdit.Wrap
                        Accessible.name: editor.modelData.heading
                        onTextChanged: if (text !== editor.blockText) section.viewModel[editor.modelData.textField] = text
                    }
                }
            }
        }

        RowLayout {
            width: section.width
            Item { Layout.fillWidth: true }
            SettingsSecondaryButton {
                title: qsTr("Reset to Ombrix defaults")
                systemImage: "arrow.counterclockwise"
                onTriggered: section.reset()
            }
        }
    }
}
