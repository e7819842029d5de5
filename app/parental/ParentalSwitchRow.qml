import QtQuick
import Vexa

// A setting that is on or off, with a subtitle; Enter, Space or a click
// asks for the other state.
PreviewFocus {
    id: row

    property string title
    property string subtitle
    property bool checked: false

    signal toggled(bool checked)

    implicitHeight: texts.implicitHeight + 28
    opacity: enabled ? 1 : 0.45
    onPressed: toggled(!checked)

    Accessible.role: Accessible.CheckBox
    Accessible.name: title
    Accessible.checked: checked

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Theme.card
    }

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: track.left
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Text {
            width: parent.width
            elide: Text.ElideRight
            text: row.title
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            font.weight: Theme.weightMedium
        }

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.subtitle
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }
    }

    Rectangle {
        id: track
        objectName: row.objectName + "-switch"
        property bool checked: row.checked
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 28
        radius: 14
        color: row.checked ? Theme.accent : Theme.outline

        Rectangle {
            width: 22
            height: 22
            radius: 11
            y: 3
            x: row.checked ? parent.width - width - 3 : 3
            color: row.checked ? Theme.onAccent : Theme.text
            Behavior on x { NumberAnimation { duration: Theme.focusAnimationMs } }
        }
    }
}
