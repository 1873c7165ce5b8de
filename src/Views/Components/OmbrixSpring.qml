import QtQuick
import Ombrix.Components

// A spring given as a response (seconds) and a damping fraction.
SpringAnimation {
    property real response: 0.24
    property real dampingFraction: 0.82
    spring: Motion.springStiffness(response, dampingFraction)
    damping: Motion.springDamping(response, dampingFraction)
    mass: 1
    epsilon: 0.0005
}
