import QtQuick
import QtQuick.Shapes

// The warm sky behind the onboarding screens: a radial gradient glowing up
// from the bottom edge (centred 59 % of the way across, reaching 0.95 of the
// larger side) with the clouds resting on the bottom edge, as wide as the
// area or, in a very short area, as high as it. Fills its parent.
Item {
    id: backdrop
    anchors.fill: parent
    enabled: false
    Accessible.ignored: true

    readonly property real endRadius: 0.95 * Math.max(width, height)

    Shape {
        id: sky
        objectName: "backdropGradient"
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: 0.59 * backdrop.width; centerY: backdrop.height
                centerRadius: backdrop.endRadius
                focalX: 0.59 * backdrop.width; focalY: backdrop.height
                focalRadius: 0
                spread: ShapeGradient.PadSpread
                GradientStop { position: 0.0; color: "#FFE5CB" }
                GradientStop { position: 0.49; color: "#FFFBFA" }
                GradientStop { position: 0.99; color: "#F4F7FF" }
            }
            startX: 0; startY: 0
            PathLine { x: backdrop.width; y: 0 }
            PathLine { x: backdrop.width; y: backdrop.height }
            PathLine { x: 0; y: backdrop.height }
            PathLine { x: 0; y: 0 }
        }
    }

    Image {
        id: clouds
        objectName: "backdropClouds"
        source: "qrc:/ombrix/images/OnboardingClouds.svg"
        // The artwork's proportions (1440 × 320).
        readonly property real aspect: 1440 / 320
        width: Math.min(backdrop.width, backdrop.height * aspect)
        height: width / aspect
        sourceSize.width: Math.ceil(width)
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
