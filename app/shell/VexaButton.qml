import QtQuick
import Vexa

// A labelled PreviewFocus control in the application's look.
PreviewFocus {
    id: button

    property string text
    property string glyph
    // Filled in the accent colour with dark text.
    property bool filled: false
    property color fillColor: Theme.accent
    property color labelColor: filled ? Theme.onAccent : Theme.text
    property bool dimmed: false
    property real labelSize: Theme.label

    implicitWidth: label.implicitWidth + (glyphText.visible ? glyphText.implicitWidth + 10 : 0) + 44
    implicitHeight: Math.max(48, label.implicitHeight + 26)

    Rectangle {
        anchors.fill: parent
        radius: button.radius
        color: button.filled ? button.fillColor : Theme.card
        border.width: button.filled ? 0 : 1
        border.color: Theme.outline
        opacity: button.dimmed ? 0.55 : 1
    }

    Row {
        anchors.centerIn: parent
        spacing: 10
        opacity: button.dimmed ? 0.7 : 1

        Text {
            id: glyphText
            visible: button.glyph.length > 0
            text: button.glyph
            color: button.labelColor
            font.pixelSize: button.labelSize * 1.15
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            id: label
            text: button.text
            color: button.labelColor
            font.pixelSize: button.labelSize
            font.weight: Theme.weightBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
