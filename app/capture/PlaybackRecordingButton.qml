import QtQuick
import QtQuick.Controls
import Vexa

// The record control: a filled dot on a tonal disc to start, a red stop
// ring on a red disc while a recording runs. Disabled while a capture
// action runs, and while nothing is open to record.
PreviewFocus {
    id: button

    property bool recording: false
    property bool busy: false
    property bool available: false
    readonly property bool usable: !busy && (recording || available)
    readonly property string tooltip: recording ? Texts.qy("Kaydı durdur") : "Kayıt başlat"

    signal activated

    implicitWidth: 48
    implicitHeight: 48
    radius: 24
    onPressed: if (usable) activated()

    Accessible.role: Accessible.Button
    Accessible.name: tooltip

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: button.recording ? Qt.rgba(Theme.recording.r, Theme.recording.g, Theme.recording.b, 0.18) : Theme.cardRaised
        opacity: button.usable ? 1 : 0.45
    }

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: Theme.text
        opacity: hover.hovered && button.usable ? 0.14 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.focusAnimationMs } }
    }

    Image {
        x: (button.width - width) / 2
        y: (button.height - height) / 2
        width: 24
        height: 24
        sourceSize: Qt.size(48, 48)
        cache: false
        source: button.recording ? "assets/player/stop-circle.svg" : "assets/player/record.svg"
        opacity: button.usable ? 1 : 0.38
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered
    ToolTip.text: tooltip
    ToolTip.delay: 400
}
