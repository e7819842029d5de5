import QtQuick
import Vexa

// The progress bar every screen uses: an accent fill up to value (0 .. 1),
// or, when indeterminate, an accent segment sweeping the track while the bar
// is on screen. Drawn from rectangles because the stock control kept its
// textures alive at exit.
Rectangle {
    id: bar

    property real value: 0
    property bool indeterminate: false

    implicitWidth: 240
    implicitHeight: 6
    radius: height / 2
    color: Theme.outline
    clip: true

    Accessible.role: Accessible.ProgressBar

    Rectangle {
        visible: !bar.indeterminate
        width: bar.width * Math.max(0, Math.min(1, bar.value))
        height: bar.height
        radius: bar.radius
        color: Theme.accent
    }

    Rectangle {
        id: runner
        visible: bar.indeterminate
        width: bar.width * 0.3
        height: bar.height
        radius: bar.radius
        color: Theme.accent

        NumberAnimation on x {
            running: bar.indeterminate && bar.visible
            loops: Animation.Infinite
            from: -runner.width
            to: bar.width
            duration: 1200
            easing.type: Easing.InOutQuad
        }
    }
}
