import QtQuick
import Ombrix.Components

// The Weekly tab: the lock screen until the journal is ready, else the
// shown week's header and its cards (or the banner of a thin week). All
// state and every rule live in `page` (WeeklyPageModel).
Item {
    id: root
    property var page
    property var sankey
    property var sections
    property var previewSankey
    property var previewSections
    property var exporter
    // The appearance the page's colours are picked for.
    property bool dark: Theme.isDark
    readonly property var palette: page ? page.palette(dark) : ({ title: "transparent", text: "transparent", secondaryText: "transparent", cardFill: "transparent", cardBorder: "transparent", cardFillStrong: "transparent", cardInnerStroke: "transparent", highlightChipFill: "transparent", rowFill: "transparent", softAccentFill: "transparent", softAccentBorder: "transparent", accent: "transparent" })
    objectName: "weeklyPageRoot"

    onWidthChanged: if (page && width > 0) page.width = width
    Component.onCompleted: {
        if (page) {
            page.width = width
            page.pageShown()
        }
    }
    Component.onDestruction: if (page) page.pageHidden()

    // The lock screen and the dashboard fade into each other when the gate
    // changes while the page is shown (not when it first appears).
    property int shownBranch: -1 // -1 none yet, 0 locked, 1 dashboard
    Connections {
        target: root.page || null
        ignoreUnknownSignals: true
        function onAccessChanged() {
            if (!root.page.accessKnown)
                return
            const branch = root.page.locked ? 0 : 1
            if (root.shownBranch >= 0 && branch !== root.shownBranch) {
                switchFade.target = branch === 0 ? lockLoader : dashboard
                switchFade.restart()
            }
            root.shownBranch = branch
        }
    }
    NumberAnimation {
        id: switchFade
        property: "opacity"
        from: 0
        to: 1
        duration: 220
        easing.type: Easing.InOutQuad
    }

    Connections {
        target: Qt.application
        function onStateChanged() {
            if (Qt.application.state === Qt.ApplicationActive && root.page)
                root.page.applicationActivated()
        }
    }

    Loader {
        id: lockLoader
        anchors.fill: parent
        active: !!root.page && root.page.accessKnown && root.page.locked
        sourceComponent: WeeklyLockScreen {
            page: root.page
            previewSankey: root.previewSankey
            previewSections: root.previewSections
            dark: root.dark
        }
    }

    Flickable {
        id: dashboard
        objectName: "weeklyDashboard"
        anchors.fill: parent
        visible: !!root.page && root.page.accessKnown && !root.page.locked
        contentWidth: width
        contentHeight: column.y + column.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            readonly property real inset: root.page ? root.page.horizontalPadding : 24
            readonly property real contentWidth: root.page ? root.page.contentWidth : 1
            x: inset
            y: 40
            width: dashboard.width - 2 * inset
            spacing: 0

            WeeklyHeader {
                width: parent.width
                height: implicitHeight
                title: root.page ? root.page.title : ""
                canNavigateForward: !!root.page && root.page.canNavigateForward
                dark: root.dark
                onPreviousRequested: root.page.showPreviousWeek()
                onNextRequested: root.page.showNextWeek()
            }
            Item { width: 1; height: 40 }

            Item {
                width: parent.width
                height: sections.height
                Column {
                    id: sections
                    x: (parent.width - width) / 2
                    width: column.contentWidth
                    spacing: 32

                    Loader {
                        active: !!root.page && root.page.showsBanner
                        visible: active
                        width: parent.width
                        height: active ? 360 : 0
                        sourceComponent: WeeklyDataRequirementBanner {
                            objectName: "weeklyDataRequirement"
                            width: sections.width
                            height: 360
                            recordedText: root.page.bannerRecordedText
                            remainingText: root.page.bannerRemainingText
                            progress: root.page.bannerProgress
                            dark: root.dark
                            palette: root.palette
                        }
                    }

                    Column {
                        id: cards
                        objectName: "weeklyCards"
                        visible: !!root.page && !root.page.showsBanner
                        width: parent.width
                        spacing: 32

                        // The top row: side by side from a content width of 958, else stacked.
                        Grid {
                            objectName: "weeklyTopRow"
                            width: parent.width
                            columns: root.page && root.page.usesTopRowColumns ? 2 : 1
                            columnSpacing: 27
                            rowSpacing: 18
                            WeeklyExportFrame {
                                width: root.page && root.page.usesTopRowColumns ? root.page.donutCardWidth : cards.width
                                height: 300
                                exporter: root.exporter
                                palette: root.palette
                                title: qsTr("Weekly distribution")
                                headerTitle: qsTr("Weekly distribution")
                                downloadOrigin: Qt.point(18, 16)
                                fileName: root.page ? root.page.exportFileName(root.page.title, "weekly-distribution") : ""
                                pictureSize: Qt.size(461, 300)
                                pictureContent: Component { WeeklyDonutSection { model: root.sections } }
                                WeeklyDonutSection {
                                    width: parent.width
                                    height: 300
                                    model: root.sections
                                    dark: root.dark
                                }
                            }
                            WeeklyExportFrame {
                                width: root.page && root.page.usesTopRowColumns ? root.page.contextCardWidth : cards.width
                                height: 300
                                exporter: root.exporter
                                palette: root.palette
                                title: qsTr("Context charts")
                                headerTitle: qsTr("Context shift and distractions comparison")
                                downloadOrigin: Qt.point(24, 16)
                                fileName: root.page ? root.page.exportFileName(root.page.title, "context-charts") : ""
                                pictureSize: Qt.size(958, 300)
                                pictureContent: Component { WeeklyContextChartsSection { model: root.sections } }
                                WeeklyContextChartsSection {
                                    width: parent.width
                                    height: 300
                                    model: root.sections
                                    dark: root.dark
                                }
                            }
                        }

                        WeeklyExportFrame {
                            width: parent.width
                            height: workflowCard.implicitHeight
                            exporter: root.exporter
                            palette: root.palette
                            title: qsTr("Weekly workflow")
                            headerTitle: workflowCard.workflow.title
                            downloadOrigin: Qt.point(79, 16)
                            fileName: root.page ? root.page.exportFileName(root.page.title, "weekly-workflow") : ""
                            pictureSize: Qt.size(workflowCard.workflow.exportWidth || 958, 292)
                            pictureContent: Component { WeeklyWorkflowSection { model: root.sections; usesScrollContainers: false } }
                            WeeklyWorkflowSection {
                                id: workflowCard
                                width: parent.width
                                height: implicitHeight
                                model: root.sections
                                dark: root.dark
                            }
                        }

                        WeeklyExportFrame {
                            width: parent.width
                            height: 238
                            exporter: root.exporter
                            palette: root.palette
                            title: qsTr("Focus heatmap")
                            headerTitle: heatmapCard.heatmap.title
                            downloadOrigin: Qt.point(44, 34)
                            fileName: root.page ? root.page.exportFileName(root.page.title, "focus-heatmap") : ""
                            pictureSize: Qt.size(heatmapCard.heatmap.exportWidth || 958, 238)
                            pictureContent: Component { WeeklyHeatmapSection { model: root.sections; usesScrollContainers: false } }
                            WeeklyHeatmapSection {
                                id: heatmapCard
                                width: parent.width
                                height: 238
                                model: root.sections
                                dark: root.dark
                            }
                        }

                        WeeklyExportFrame {
                            width: parent.width
                            height: 549
                            exporter: root.exporter
                            palette: root.palette
                            title: qsTr("Focus breakdown")
                            headerTitle: treemapCard.treemap.title
                            downloadOrigin: Qt.point(40, 34)
                            fileName: root.page ? root.page.exportFileName(root.page.title, "focus-breakdown") : ""
                            pictureSize: Qt.size(958, 549)
                            pictureContent: Component { WeeklyTreemapSection { model: root.sections } }
                            WeeklyTreemapSection {
                                id: treemapCard
                                width: parent.width
                                height: 549
                                model: root.sections
                                dark: root.dark
                            }
                        }

                        WeeklyExportFrame {
                            width: parent.width
                            height: sankeyCard.implicitHeight
                            exporter: root.exporter
                            palette: root.palette
                            title: qsTr("Weekly breakdown")
                            headerTitle: qsTr("Weekly breakdown")
                            downloadOrigin: Qt.point(72 * width / 1748, 64 * width / 1748)
                            fileName: root.page ? root.page.exportFileName(root.page.title, "weekly-breakdown") : ""
                            pictureSize: Qt.size(958, 958 * 933 / 1748)
                            watermarkCorner: "bottomLeading"
                            // The diagram is laid out for the card on screen: the picture scales it to 958.
                            pictureContent: Component {
                                Item {
                                    id: sankeyPicture
                                    property bool dark: false
                                    WeeklySankeySection {
                                        width: sankeyCard.width
                                        height: implicitHeight
                                        model: root.sankey
                                        dark: sankeyPicture.dark
                                        scale: sankeyPicture.width / Math.max(1, sankeyCard.width)
                                        transformOrigin: Item.TopLeft
                                    }
                                }
                            }
                            WeeklySankeySection {
                                id: sankeyCard
                                width: parent.width
                                height: implicitHeight
                                model: root.sankey
                                dark: root.dark
                                onWidthChanged: if (width > 0 && root.sankey) root.sankey.width = width
                            }
                        }
                    }
                }
            }
        }
    }
}
