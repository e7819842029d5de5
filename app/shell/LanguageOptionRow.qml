import QtQuick
import Vexa

// One option of the language screen with its radio mark.
PreviewFocus {
    id: row

    required property string key
    required property string label
    required property bool marked

    objectName: key
    implicitHeight: 60

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: row.marked ? Theme.accentSoft : Theme.card
    }

    Rectangle {
        id: radio
        x: 18
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 11
        color: "transparent"
        border.width: 2
        border.color: row.marked ? Theme.accent : Theme.muted

        Rectangle {
            anchors.centerIn: parent
            width: 11
            height: 11
            radius: 6
            color: Theme.accent
            visible: row.marked
        }
    }

    Text {
        anchors.left: radio.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: row.label
        color: Theme.text
        font.pixelSize: Theme.bodyLarge
        font.weight: row.marked ? Theme.weightBold : Theme.weightMedium
    }
}
