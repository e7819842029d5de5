import QtQuick
import Vexa

// An indeterminate progress bar: a short accent segment sweeping its track.
Rectangle {
    id: bar

    implicitHeight: 4
    radius: 2
    color: Theme.outline
    clip: true

    Rectangle {
        id: segment
        width: bar.width * 0.3
        height: bar.height
        radius: bar.radius
        color: Theme.accent

        NumberAnimation on x {
            running: bar.visible
            loops: Animation.Infinite
            from: -segment.width
            to: bar.width
            duration: 1200
            easing.type: Easing.InOutQuad
        }
    }
}
