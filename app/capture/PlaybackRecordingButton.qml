import QtQuick
import QtQuick.Controls
import Vexa

// The record control: a filled dot to start, a red stop ring while a
// recording runs. Disabled while a capture action runs, and while nothing
// is open to record.
PreviewFocus {
    id: button

    property bool recording: false
    property bool busy: false
    property bool available: false
    readonly property bool enabled: !busy && (recording || available)
    readonly property string tooltip: recording ? Texts.qy("Kaydı durdur") : "Kayıt başlat"

    signal activated

    implicitWidth: 52
    implicitHeight: 52
    radius: 26
    opacity: enabled ? 1 : 0.45
    onPressed: if (enabled) activated()

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.recording ? Qt.rgba(Theme.recording.r, Theme.recording.g, Theme.recording.b, 0.18) : Theme.cardRaised
    }

    // Record dot.
    Rectangle {
        visible: !button.recording
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: 9
        color: Theme.recording
    }

    // Stop circle: a ring around a square.
    Rectangle {
        visible: button.recording
        anchors.centerIn: parent
        width: 26
        height: 26
        radius: 13
        color: "transparent"
        border.width: 2.5
        border.color: Theme.recording

        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 2
            color: Theme.recording
        }
    }

    ToolTip.visible: focused || hover.hovered
    ToolTip.text: tooltip
    ToolTip.delay: 400

    HoverHandler {
        id: hover
    }
}
