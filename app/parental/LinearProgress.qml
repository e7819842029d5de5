import QtQuick
import Vexa

// A thin progress bar: filled to value (0 .. 1), or a moving segment while
// value is below 0 and the bar is shown.
Rectangle {
    id: bar

    property real value: -1
    readonly property bool indeterminate: value < 0

    implicitHeight: 6
    radius: height / 2
    color: Theme.outline
    clip: true

    Rectangle {
        id: fill
        height: parent.height
        radius: parent.radius
        color: Theme.accent
        width: bar.indeterminate ? parent.width * 0.3 : parent.width * Math.min(1, bar.value)

        NumberAnimation on x {
            running: bar.indeterminate && bar.visible
            loops: Animation.Infinite
            from: -bar.width * 0.3
            to: bar.width
            duration: 1200
        }
    }

    Binding {
        target: fill
        property: "x"
        value: 0
        when: !bar.indeterminate
    }
}
