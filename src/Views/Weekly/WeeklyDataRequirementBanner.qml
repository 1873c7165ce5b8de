import QtQuick
import Ombrix.Components

// Shown instead of the cards of a week with less than 15 hours: how much the
// week has, the progress towards the target and what is still missing.
// Texts and figures come from the page's model.
Item {
    id: root
    property string recordedText
    property string remainingText
    property real progress: 0
    property bool dark: Theme.isDark
    property var palette: ({ title: "transparent", text: "transparent", secondaryText: "transparent", cardFill: "transparent", cardBorder: "transparent", cardFillStrong: "transparent", cardInnerStroke: "transparent", highlightChipFill: "transparent", rowFill: "transparent", softAccentFill: "transparent", softAccentBorder: "transparent", accent: "transparent" })
    readonly property real barWidth: 420
    readonly property real fill: Math.max(0, Math.min(1, progress)) * barWidth

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.palette.cardFillStrong
        border.color: root.palette.cardInnerStroke
        border.width: 1
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(root.width - 56, 484)
        spacing: 18

        Column {
            width: parent.width
            spacing: 5
            Text {
                width: parent.width
                text: qsTr("Keep recording to unlock this week")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.family: "Instrument Serif"
                font.pixelSize: 24
                color: root.palette.text
            }
            Text {
                width: parent.width
                text: qsTr("Weekly insights need at least 15 hours of recorded activity for the selected week.")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.family: "Figtree"
                font.pixelSize: 14
                color: root.palette.secondaryText
            }
        }

        Rectangle {
            objectName: "bannerPill"
            anchors.horizontalCenter: parent.horizontalCenter
            height: 58
            width: pillText.implicitWidth + 48
            radius: 29
            color: root.palette.highlightChipFill
            border.color: Qt.rgba(1, 0.537, 0.016, 0.5)
            border.width: 1
            Text {
                id: pillText
                anchors.centerIn: parent
                text: root.recordedText
                textFormat: Text.PlainText
                font.family: "Instrument Serif"
                font.pixelSize: 22
                color: "#FF7856"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.barWidth
            height: 24
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: root.palette.rowFill
            }
            Rectangle {
                width: root.fill
                height: parent.height
                radius: 12
                visible: width > 0
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#C6D9FF" }
                    GradientStop { position: 1; color: "#FF9A78" }
                }
            }
            Rectangle {
                x: Math.max(Math.min(root.fill - 12, root.barWidth - 24), 0)
                width: 24
                height: 24
                radius: 12
                color: "#FF6E00"
                Image {
                    anchors.centerIn: parent
                    width: 13.5
                    height: 13.5
                    source: "qrc:/ombrix/menubar/OmbrixLogo.svg"
                    sourceSize: Qt.size(28, 28)
                    fillMode: Image.PreserveAspectFit
                    Accessible.ignored: true
                }
            }
        }

        Text {
            objectName: "bannerRemaining"
            width: parent.width
            text: root.remainingText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: "Figtree"
            font.weight: Font.Medium
            font.pixelSize: 13
            color: root.palette.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
