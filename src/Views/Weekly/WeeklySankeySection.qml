import QtQuick
import QtQuick.Shapes
import Ombrix.Components

// The Weekly tab's Sankey section: the week's time flowing from its total
// through the categories into the applications. Layout, highlight and hit
// testing come from the model (WeeklySankeyViewModel); this file only draws.
Rectangle {
    id: root
    property var model
    property bool showsControls: false
    // The appearance the colours are picked for; an export forces light.
    property bool dark: Theme.isDark
    readonly property real cardHeight: model ? model.cardHeight : 0
    readonly property var palette: model ? model.palette(root.dark)
                                         : ({ cardBorder: "transparent", cardFill: "transparent", secondaryText: "transparent",
                                              swatchNeutral: "transparent", text: "transparent", title: "transparent" })

    // One filled outline with its horizontal gradient (points of the card).
    component Ribbon: Shape {
        required property var modelData
        required property int index
        anchors.fill: parent
        Accessible.ignored: true
        ShapePath {
            strokeWidth: -1
            fillRule: ShapePath.WindingFill
            fillGradient: LinearGradient {
                x1: modelData.x0; y1: 0
                x2: modelData.x1; y2: 0
                stops: modelData.stops.map(s => gradientStop.createObject(card, {
                    position: s.location,
                    color: Qt.rgba(Qt.color(s.color).r, Qt.color(s.color).g, Qt.color(s.color).b, s.opacity)
                }))
            }
            PathSvg { path: modelData.path }
        }
    }

    objectName: "weeklySankeySection"
    implicitWidth: model ? model.width : 0
    implicitHeight: cardHeight + (showsControls ? 33 : 0)
    radius: 4
    color: palette.cardFill
    border.color: palette.cardBorder
    border.width: 1
    clip: true

    Row {
        id: controls
        visible: root.showsControls
        x: 12
        y: 10
        width: root.width - 24
        height: 23
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model ? root.model.seedLabel : ""
            textFormat: Text.PlainText
            font.family: "Figtree"
            font.weight: Font.Medium
            font.pixelSize: 11
            color: root.palette.title
        }
        Item { width: Math.max(12, controls.width - x - datasetButtons.width); height: 1 }
        Row {
            id: datasetButtons
            spacing: 8
            Repeater {
                model: [{ title: qsTr("Timeline data"), dataset: "timeline" },
                        { title: qsTr("Figma baseline"), dataset: "figma" },
                        { title: qsTr("Random stress"), dataset: "random" }]
                delegate: Rectangle {
                    required property var modelData
                    readonly property bool selected: !!root.model && root.model.dataset === modelData.dataset
                    width: buttonText.implicitWidth + 18
                    height: 23
                    radius: 7
                    color: selected ? Qt.rgba(1, 0.925, 0.847, 0.98) : Qt.rgba(0.988, 0.929, 0.875, 0.72)
                    border.color: selected ? Qt.rgba(1, 0.478, 0.184, 0.42) : "#F7E3CF"
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: root.model.chooseDataset(modelData.dataset)
                    activeFocusOnTab: true
                    FocusRing { shown: parent.activeFocus; cornerRadius: 7 }
                    Text {
                        textFormat: Text.PlainText
                        id: buttonText
                        anchors.centerIn: parent
                        text: modelData.title
                        font.family: "Figtree"
                        font.weight: Font.Medium
                        font.pixelSize: 11
                        color: parent.selected ? "#FF6B14" : "#D77A43"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.model.chooseDataset(modelData.dataset)
                    }
                }
            }
        }
    }

    Item {
        id: card
        objectName: "weeklySankeyCard"
        y: root.showsControls ? 33 : 0
        width: root.width
        height: root.cardHeight

        // Column underlays, then the ribbons, in the model's order.
        Repeater {
            model: root.model ? root.model.underlays : []
            delegate: Ribbon { opacity: modelData.alpha }
        }
        Repeater {
            model: root.model ? root.model.flows : []
            delegate: Ribbon { opacity: root.model.flowAlpha(index, root.model.activeId) }
        }
        Component { id: gradientStop; GradientStop {} }

        // Ribbons take the pointer here; bars and labels above handle their own.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            Accessible.ignored: true
            onPositionChanged: mouse => root.model.hoverAt(mouse.x, mouse.y)
            onExited: root.model.hoverEnded()
            onReleased: mouse => root.model.clickAt(mouse.x, mouse.y)
        }

        Repeater {
            model: root.model ? root.model.nodes : []
            delegate: Item {
                id: node
                required property var modelData
                anchors.fill: parent

                Rectangle {
                    x: node.modelData.barX
                    y: node.modelData.barY
                    width: node.modelData.barWidth
                    height: node.modelData.barHeight
                    color: node.modelData.color
                    opacity: root.model.nodeOpacity(node.modelData.id, root.model.activeId)
                    Accessible.ignored: true
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onContainsMouseChanged: root.model.setNodeHovered(node.modelData.id, containsMouse)
                        onClicked: root.model.togglePinned(node.modelData.id)
                    }
                }

                Item {
                    objectName: "sankeyLabel_" + node.modelData.id
                    x: node.modelData.labelX
                    y: node.modelData.labelY
                    width: node.modelData.labelWidth
                    height: node.modelData.isApp ? node.modelData.labelHeight : plain.implicitHeight
                    opacity: root.model.nodeOpacity(node.modelData.id, root.model.activeId)
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: node.modelData.accessibleName
                    Accessible.checkable: true
                    Accessible.checked: root.model.pinnedId === node.modelData.id
                    Accessible.onPressAction: root.model.togglePinned(node.modelData.id)
                    Accessible.onToggleAction: root.model.togglePinned(node.modelData.id)
                    activeFocusOnTab: true
                    FocusRing { shown: parent.activeFocus; cornerRadius: 3 }

                    Column {
                        id: plain
                        visible: !node.modelData.isApp
                        width: parent.width
                        spacing: 2
                        Text {
                            width: parent.width
                            text: node.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Figtree"
                            font.pixelSize: 10
                            color: root.palette.text
                        }
                        Row {
                            spacing: 4
                            Text { textFormat: Text.PlainText; text: node.modelData.metric; font.family: "Figtree"; font.pixelSize: 10; color: root.palette.secondaryText }
                            Rectangle { width: 0.5; height: 11; color: root.palette.swatchNeutral }
                            Text { textFormat: Text.PlainText; text: node.modelData.percent; font.family: "Figtree"; font.pixelSize: 10; color: root.palette.secondaryText }
                        }
                    }

                    Row {
                        visible: node.modelData.isApp
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 4
                        Item {
                            readonly property var icon: node.modelData.icon
                            visible: icon.kind !== "none"
                            width: visible ? 14 : 0
                            height: 14
                            anchors.verticalCenter: parent.verticalCenter
                            FaviconImage {
                                visible: parent.icon.kind === "favicon"
                                size: 14
                                cornerRadius: 3
                                primaryRaw: parent.icon.primaryRaw || ""
                                secondaryRaw: parent.icon.secondaryRaw || ""
                                primaryHost: parent.icon.primaryHost || ""
                                secondaryHost: parent.icon.secondaryHost || ""
                                fallbackRaw: parent.icon.fallbackRaw || ""
                            }
                            Image {
                                visible: parent.icon.kind === "image"
                                anchors.fill: parent
                                source: parent.icon.kind === "image" ? parent.icon.source : ""
                                sourceSize: Qt.size(28, 28)
                                fillMode: Image.PreserveAspectFit
                                smooth: true
                            }
                            Rectangle {
                                visible: parent.icon.kind === "monogram"
                                anchors.fill: parent
                                radius: 3
                                color: parent.icon.background || "black"
                                Text {
                                    anchors.centerIn: parent
                                    text: parent.parent.icon.text || ""
                                    textFormat: Text.PlainText
                                    font.family: "Figtree"
                                    font.weight: Font.Bold
                                    font.pixelSize: 8
                                    color: parent.parent.icon.foreground || "black"
                                }
                            }
                        }
                        Text {
                            id: appName
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, parent.width - 18 - appMeta.implicitWidth - 5)
                            text: node.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Figtree"
                            font.pixelSize: 10
                            color: root.palette.text
                        }
                        Row {
                            id: appMeta
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            leftPadding: 1
                            Text { textFormat: Text.PlainText; text: node.modelData.metric; font.family: "Figtree"; font.pixelSize: 9; color: root.palette.secondaryText }
                            Rectangle { width: 0.5; height: 10; color: root.palette.swatchNeutral }
                            Text { textFormat: Text.PlainText; text: node.modelData.percent; font.family: "Figtree"; font.pixelSize: 9; color: root.palette.secondaryText }
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onContainsMouseChanged: root.model.setNodeHovered(node.modelData.id, containsMouse)
                        onClicked: root.model.togglePinned(node.modelData.id)
                    }
                }
            }
        }

        // The card's heading, placed on the canvas's scale but never scaled or dimmed.
        Text {
            objectName: "weeklySankeyHeader"
            x: 72 * card.width / 1748
            y: 64 * card.height / 933
            text: qsTr("Weekly breakdown")
            textFormat: Text.PlainText
            font.family: "Instrument Serif"
            font.pixelSize: 20
            color: root.palette.title
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
}
