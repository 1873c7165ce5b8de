import QtQuick
import QtQuick.Window
import Ombrix.Components

// Hosts a weekly card on the page and saves it as a picture: while the
// pointer is over the card a download button shows after its heading;
// pressing it draws a fresh card (`pictureContent`) at the picture's size in
// the light appearance on #FBFBFB with the watermark in its corner, at twice
// the resolution, and hands it to `exporter`, which asks where to save it.
Item {
    id: frame
    property var exporter
    property string title
    property string headerTitle
    property point downloadOrigin: Qt.point(18, 16)
    property string fileName
    property size pictureSize: Qt.size(958, 300)
    property string watermarkCorner: "bottomTrailing"
    // Builds the card for the picture; it is given `width`, `height` and `dark: false`.
    property Component pictureContent
    property var palette: ({ title: "transparent", text: "transparent", secondaryText: "transparent", cardFill: "transparent", cardBorder: "transparent", cardFillStrong: "transparent", cardInnerStroke: "transparent", highlightChipFill: "transparent", rowFill: "transparent", softAccentFill: "transparent", softAccentBorder: "transparent", accent: "transparent" })
    default property alias content: holder.data
    readonly property bool hovering: hover.hovered
    // The last picture drawn (for tests); not kept between presses otherwise.
    property var lastPicture: null
    signal pictureTaken()

    property bool busy: false

    // The picture is drawn in a window of its own that never shows: drawn in
    // the page's window, its pieces would stay painted in that window.
    function exportPicture() {
        if (!pictureContent || busy)
            return
        busy = true
        const host = pictureWindow.createObject(frame)
        const card = host ? pictureContent.createObject(host.card, {
            width: frame.pictureSize.width, height: frame.pictureSize.height, dark: false }) : null
        // Drawn once the card has laid itself out.
        Qt.callLater(() => {
            const image = host && card && frame.exporter ? frame.exporter.drawPicture(host) : undefined
            if (host)
                host.destroy()
            frame.busy = false
            if (image === undefined) {
                if (frame.exporter)
                    frame.exporter.pictureFailed()
                return
            }
            frame.lastPicture = image
            frame.pictureTaken()
            frame.exporter.save(image, frame.fileName)
        })
    }

    HoverHandler { id: hover }

    // The download button, right after the card's heading. It shows while
    // the pointer is over the card or the keyboard is on it: it stays in
    // the Tab order (and the accessibility tree) while hidden, and lets the
    // pointer through then. Over the card, and before its controls in the
    // Tab order.
    readonly property bool showsDownload: frame.hovering || downloadButton.activeFocus
    Row {
        z: 1
        x: frame.downloadOrigin.x
        y: frame.downloadOrigin.y
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: frame.headerTitle
            textFormat: Text.PlainText
            font.family: "Instrument Serif"
            font.pixelSize: 20
            opacity: 0
            Accessible.ignored: true
        }
        Item {
            id: downloadButton
            objectName: "download_" + frame.fileName
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 20
            Accessible.role: Accessible.Button
            Accessible.name: frame.exporter ? frame.exporter.helpText(frame.title) : frame.title
            Accessible.onPressAction: frame.exportPicture()
            activeFocusOnTab: true
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: frame.palette.softAccentFill
                border.color: frame.palette.softAccentBorder
                border.width: 0.75
                opacity: frame.showsDownload ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
                scale: downloadMouse.containsMouse ? 1.04 : 1
                Behavior on scale { NumberAnimation { duration: 160 } }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "square.and.arrow.down"
                    size: 12
                    color: frame.palette.accent
                }
            }
            FocusRing { shown: downloadButton.activeFocus; cornerRadius: 6 }
            MouseArea {
                id: downloadMouse
                anchors.fill: parent
                enabled: frame.showsDownload
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: frame.exportPicture()
            }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    // Where the picture is drawn: a window at twice the picture's size that
    // is never shown, the card scaled up in it.
    Component {
        id: pictureWindow
        Window {
            property alias card: pictureCard
            visible: false
            flags: Qt.Tool | Qt.FramelessWindowHint
            width: frame.pictureSize.width * 2
            height: frame.pictureSize.height * 2
            color: "#FBFBFB"
            Item {
                width: frame.pictureSize.width
                height: frame.pictureSize.height
                scale: 2
                transformOrigin: Item.TopLeft
                Item {
                    id: pictureCard
                    anchors.fill: parent
                }
                // "Generated with Ombrix" in the chosen corner.
                Rectangle {
                    id: watermark
                    objectName: "exportWatermark"
                    readonly property point position: frame.exporter
                        ? frame.exporter.watermarkPosition(frame.watermarkCorner, frame.pictureSize, Qt.size(width, height))
                        : Qt.point(0, 0)
                    x: position.x
                    y: position.y
                    width: markRow.implicitWidth + 16
                    height: 26
                    radius: 13
                    color: Qt.rgba(1, 1, 1, 0.96)
                    border.color: "#EBE6E3"
                    border.width: 1
                    Row {
                        id: markRow
                        x: 7
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 16
                            height: 16
                            source: "qrc:/ombrix/menubar/OmbrixLogo.svg"
                            sourceSize: Qt.size(32, 32)
                            fillMode: Image.PreserveAspectFit
                        }
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text {
                                text: qsTr("Generated with")
                                textFormat: Text.PlainText
                                font.family: "Figtree"
                                font.weight: Font.DemiBold
                                font.pixelSize: 10
                                color: "#777777"
                            }
                            Text {
                                text: qsTr("Ombrix")
                                textFormat: Text.PlainText
                                font.family: "Figtree"
                                font.bold: true
                                font.pixelSize: 10
                                color: "#FF9A64"
                            }
                        }
                    }
                }
            }
        }
    }
}
