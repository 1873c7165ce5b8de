import QtQuick
import QtQuick.Layouts
import Ombrix.Components
import Ombrix.Onboarding

// The onboarding step that chooses how the captures are analysed: a table
// comparing the six providers, with a Select button under each. Whether the
// Codex and Claude command-line tools are installed is found out in the
// background while the table shows. `providerSelected(id)` hands the chosen
// provider's id ("ombrix", "chatgpt", …) to the flow. A column that cannot be
// chosen in this build (the hosted one without a hosted service) shows why
// instead of a working Select button.
Item {
    id: root
    signal providerSelected(string providerId)
    property bool hostedServiceAvailable: true
    // The "after" style of the select labels (Figtree instead of Nunito).
    property bool stylePreviewAfter: Theme.stylePreviewAfter === true
    readonly property alias model: chooser

    ChooseProviderModel { id: chooser; hostedServiceAvailable: root.hostedServiceAvailable }
    Component.onCompleted: chooser.startInstallProbe()
    Component.onDestruction: chooser.cancelInstallProbe()

    readonly property real tableWidth: Math.max(0, Math.min(1120, width - 80))
    readonly property real labelColumnWidth: 150
    // Whole points: the layout rounds a column's width up, and six columns
    // rounded up would no longer fit the table.
    readonly property real providerColumnWidth: Math.max(60, Math.floor((tableWidth - labelColumnWidth - 6 * 8) / 6))

    function dotTop(rating) { return rating === "best" ? "#10F06D" : rating === "medium" ? "#FFD560" : "#EDD9CF" }
    function dotBottom(rating) { return rating === "best" ? "#08E8E4" : rating === "medium" ? "#FCAE6A" : "#B6AAA4" }

    Text {
        id: title
        y: 12
        width: root.width
        text: qsTr("Choose a way to run Ombrix")
        font.family: "Instrument Serif"
        font.pixelSize: 40
        font.letterSpacing: -1.2
        color: "#492304"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    // The free height is shared 3 : 4 above and below the table.
    GridLayout {
        id: table
        objectName: "comparisonTable"
        readonly property real topEdge: title.y + title.height + 24
        x: (root.width - width) / 2
        y: topEdge + Math.max(0, root.height - topEdge - height) * 3 / 7
        width: root.tableWidth
        columns: 7
        columnSpacing: 8
        rowSpacing: 16

        // Header: the icons and names.
        Item { Layout.preferredWidth: root.labelColumnWidth; Layout.preferredHeight: 0 }
        Repeater {
            model: chooser.providers
            ColumnLayout {
                required property var modelData
                Layout.preferredWidth: root.providerColumnWidth
                Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
                Layout.bottomMargin: 8
                spacing: 7
                ProviderIcon {
                    Layout.alignment: Qt.AlignHCenter
                    providerId: modelData.providerId
                    title: modelData.title
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.fillWidth: true
                    text: modelData.title
                    font.family: "Figtree"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: "black"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }

        RowLabel { text: qsTr("Model accuracy") }
        Repeater {
            model: chooser.providers
            RatedCell {
                required property var modelData
                value: modelData.accuracy
            }
        }
        Separator {}

        RowLabel { text: qsTr("Subscription requirements") }
        Repeater {
            model: chooser.providers
            Text {
                textFormat: Text.PlainText
                required property var modelData
                Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                Layout.preferredWidth: Math.min(170, root.providerColumnWidth)
                text: modelData.subscription
                font.family: "Figtree"
                font.pixelSize: 14
                color: "black"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
        }
        Separator {}

        RowLabel { text: qsTr("Ease of set up") }
        Repeater {
            model: chooser.providers
            RatedCell {
                required property var modelData
                objectName: "ease_" + modelData.providerId
                value: chooser.easeValues[modelData.providerId]
            }
        }
        Separator {}

        RowLabel { text: qsTr("Additional notes"); Layout.alignment: Qt.AlignTop | Qt.AlignLeft }
        Repeater {
            model: chooser.providers
            Text {
                textFormat: Text.PlainText
                required property var modelData
                Layout.alignment: Qt.AlignTop | Qt.AlignHCenter
                Layout.preferredWidth: Math.min(180, root.providerColumnWidth)
                text: modelData.notes
                font.family: "Figtree"
                font.pixelSize: 12
                color: "black"
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
            }
        }

        Item { Layout.preferredWidth: root.labelColumnWidth; Layout.preferredHeight: 0 }
        Repeater {
            model: chooser.providers
            ColumnLayout {
                id: selectCell
                required property var modelData
                Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
                Layout.topMargin: 8
                Layout.maximumWidth: root.providerColumnWidth
                spacing: 6
                SurfaceButton {
                    id: selectButton
                    readonly property var modelData: selectCell.modelData
                    objectName: "select_" + modelData.providerId
                    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                    // In a narrow window the button gives up some of its padding
                    // rather than reach into the next column.
                    Layout.maximumWidth: root.providerColumnWidth
                    enabled: modelData.available
                    opacity: enabled ? 1 : 0.45
                    text: qsTr("Select")
                    Accessible.name: qsTr("Select %1").arg(modelData.title)
                    fillColor: "#FF9F6F"
                    foregroundColor: "white"
                    borderColor: "#F4C8B1"
                    innerGlowColor: Qt.rgba(1, 220 / 255, 203 / 255, 0.9)
                    cornerRadius: 200
                    horizontalPadding: 40
                    verticalPadding: 8
                    onActivated: root.providerSelected(modelData.providerId)
                    Text {
                        text: qsTr("Select")
                        font.family: root.stylePreviewAfter ? "Figtree" : "Nunito"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.14
                        color: selectButton.labelColor
                    }
                }
                Text {
                    objectName: "unavailable_" + selectCell.modelData.providerId
                    visible: !selectCell.modelData.available
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: root.providerColumnWidth
                    text: selectCell.modelData.unavailableNote
                    textFormat: Text.PlainText
                    font.family: "Figtree"
                    font.pixelSize: 12
                    color: Qt.rgba(0, 0, 0, 0.6)
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    component RowLabel: Text {
        textFormat: Text.PlainText
        Layout.preferredWidth: root.labelColumnWidth
        Layout.alignment: Qt.AlignVCenter | Qt.AlignLeft
        font.family: "Figtree"
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: "black"
        wrapMode: Text.Wrap
    }

    component Separator: Rectangle {
        Layout.columnSpan: 7
        Layout.fillWidth: true
        Layout.preferredHeight: 0.75
        color: Qt.rgba(0, 0, 0, 0.15)
    }

    // A rating dot beside its text.
    component RatedCell: RowLayout {
        id: cell
        property var value: ({})
        Layout.fillWidth: false
        Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
        Layout.maximumWidth: root.providerColumnWidth
        spacing: 6
        Rectangle {
            Layout.preferredWidth: 10
            Layout.preferredHeight: 10
            Layout.alignment: Qt.AlignVCenter
            radius: 5
            gradient: Gradient {
                GradientStop { position: 0; color: root.dotTop(cell.value.rating) }
                GradientStop { position: 1; color: root.dotBottom(cell.value.rating) }
            }
        }
        Text {
            textFormat: Text.PlainText
            Layout.maximumWidth: root.providerColumnWidth - 16
            text: cell.value.text || ""
            font.family: "Figtree"
            font.pixelSize: 14
            color: "black"
            wrapMode: Text.Wrap
        }
    }

    // The 36-point icon of a column: the Ombrix logo as it is; the others in a
    // pale circle (a symbol, or the provider's initial where no logo is shipped).
    component ProviderIcon: Item {
        id: icon
        property string providerId
        property string title
        readonly property string symbol: providerId === "openai_compatible" ? "network"
                                       : providerId === "local" ? "laptopcomputer" : ""
        implicitWidth: 36
        implicitHeight: 36
        Image {
            anchors.fill: parent
            visible: icon.providerId === "ombrix"
            source: visible ? "qrc:/ombrix/menubar/OmbrixLogo.svg" : ""
            sourceSize: Qt.size(72, 72)
            fillMode: Image.PreserveAspectFit
            smooth: true
        }
        Rectangle {
            anchors.fill: parent
            visible: icon.providerId !== "ombrix"
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.3)
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.06)
            SymbolImage {
                anchors.centerIn: parent
                visible: icon.symbol.length > 0
                name: icon.symbol
                size: 14
                color: Qt.rgba(0, 0, 0, 0.8)
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: icon.symbol.length === 0
                text: icon.title.charAt(0)
                font.family: "Figtree"
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: Qt.rgba(0, 0, 0, 0.8)
            }
        }
    }
}
