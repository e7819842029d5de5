import QtQuick
import Vexa

// A titled switch; Enter or Space flips it.
PreviewFocus {
    id: row

    property string title
    property string subtitle
    property bool checked: false

    signal toggled(bool value)

    height: column.implicitHeight + 20
    opacity: enabled ? 1 : 0.5
    onPressed: if (enabled) row.toggled(!row.checked)

    Column {
        id: column
        x: 10
        y: 10
        width: parent.width - 80
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: row.title
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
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
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 46
        height: 26
        radius: 13
        color: row.checked ? Theme.accent : Theme.outline
        Rectangle {
            x: row.checked ? parent.width - width - 3 : 3
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: Theme.text
        }
    }
}
