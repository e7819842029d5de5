import QtQuick
import Vexa

// A labelled button with a line icon before its text, in the look of
// VexaButton.
PreviewFocus {
    id: button

    property string text
    property string icon
    property bool filled: false
    property bool outlined: false
    readonly property color labelColor: filled ? Theme.onAccent : (outlined ? Theme.accent : Theme.text)

    implicitWidth: row.implicitWidth + 40
    implicitHeight: Math.max(48, label.implicitHeight + 26)
    opacity: enabled ? 1 : 0.5

    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.filled ? Theme.accent : (button.outlined ? "transparent" : Theme.card)
        border.width: button.filled ? 0 : 1
        border.color: button.outlined ? Theme.accent : Theme.outline
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 10

        ShapeIcon {
            visible: button.icon.length > 0
            name: button.icon
            color: button.labelColor
            size: 20
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            id: label
            text: button.text
            color: button.labelColor
            font.pixelSize: Theme.label
            font.weight: Theme.weightBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
