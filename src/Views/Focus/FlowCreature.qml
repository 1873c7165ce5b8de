import QtQuick

// The creature's picture: the frame on screen of the clip the player shows,
// cut from the clip's strip, 640 × 384 for the 1280-unit canvas. It takes no
// mouse input.
Item {
    id: creature
    // The strip's address, its frame count, the frame shown, and how far the
    // clip is moved in the picture.
    property string source: ""
    property int frameCount: 0
    property int frame: 0
    property point shift
    width: 640
    height: 384

    Item {
        x: creature.shift.x
        y: creature.shift.y
        width: creature.width
        height: creature.height
        clip: true
        visible: creature.source !== "" && creature.frameCount > 0
        Image {
            source: creature.source
            x: -Math.min(creature.frame, creature.frameCount - 1) * creature.width
            width: creature.width * creature.frameCount
            height: creature.height
            smooth: true
            cache: true
        }
    }
}
