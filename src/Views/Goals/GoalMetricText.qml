import QtQuick
import Ombrix.Components

// A goal's headline figure and its smaller suffix, on one baseline: plain
// (11 points in the accent) or prominent (16 bold, drawn with the gradient
// from `gradientStart` to `gradientEnd`).
Row {
    id: metric
    property string value
    property string suffix
    property color accent
    property color gradientStart
    property color gradientEnd
    property bool prominent: false
    // The widest the figure and its suffix may be together: a suffix that
    // would pass it (a target of millions of hours) is cut with an ellipsis.
    property real maximumWidth: Number.POSITIVE_INFINITY
    spacing: 2

    Text {
        id: figure
        objectName: metric.objectName + "Value"
        textFormat: Text.PlainText
        text: metric.value
        font.family: metric.prominent && !Theme.stylePreviewAfter ? "Nunito" : "Figtree"
        font.pixelSize: metric.prominent ? 16 : 11
        font.bold: metric.prominent
        color: metric.accent
        visible: !metric.prominent
    }
    // The prominent figure, painted with its gradient (the software
    // renderer has no shader effects to mask a gradient with).
    Canvas {
        id: gradientFigure
        Accessible.role: Accessible.StaticText
        Accessible.name: metric.value
        visible: metric.prominent
        width: metric.prominent ? figure.implicitWidth : 0
        height: figure.implicitHeight
        property string text: metric.value
        onTextChanged: requestPaint()
        onVisibleChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const fill = ctx.createLinearGradient(0, 0, width, height)
            fill.addColorStop(0, metric.gradientStart)
            fill.addColorStop(1, metric.gradientEnd)
            ctx.fillStyle = fill
            ctx.font = "bold 16px " + figure.font.family
            ctx.textBaseline = "alphabetic"
            ctx.fillText(metric.value, 0, figure.baselineOffset)
        }
    }
    Text {
        objectName: metric.objectName + "Suffix"
        anchors.baseline: figure.baseline
        width: Math.min(implicitWidth, Math.max(0, metric.maximumWidth - metric.spacing
                                                  - (metric.prominent ? gradientFigure.width : figure.implicitWidth)))
        elide: Text.ElideRight
        Accessible.role: Accessible.StaticText
        Accessible.name: metric.suffix
        textFormat: Text.PlainText
        text: metric.suffix
        font.family: metric.prominent && !Theme.stylePreviewAfter ? "Nunito" : "Figtree"
        font.pixelSize: 11
        color: Theme.isDark ? Theme.textSecondary : Theme.textTertiary
    }
}
