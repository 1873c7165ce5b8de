import QtQuick
import Ombrix.Components

// A movie without controls: fills its area, cropped to keep the movie's
// proportions, and takes neither the mouse nor the keyboard (clicks reach
// whatever lies beneath it). A playback object draws into it through its
// `videoOutput`.
VideoPicture {
    fillMode: VideoPicture.PreserveAspectCrop
    clip: true
    enabled: false
    Accessible.ignored: true
}
