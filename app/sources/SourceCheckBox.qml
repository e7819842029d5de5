import QtQuick
import Vexa

// A check box row that the keyboard reaches and toggles with the
// activation keys.
PreviewFocus {
    id: root

    property string text
    property bool checked: false

    implicitWidth: row.implicitWidth + 16
    implicitHeight: 44
    onPressed: root.checked = !root.checked

    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Rectangle {
            width: 22
            height: 22
            radius: 6
            anchors.verticalCenter: parent.verticalCenter
            color: root.checked ? Theme.accent : "transparent"
            border.width: 2
            border.color: root.checked ? Theme.accent : Theme.muted

            Text {
                anchors.centerIn: parent
                visible: root.checked
                text: "✓"
                color: Theme.onAccent
                font.pixelSize: 15
                font.weight: Theme.weightBold
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: Theme.text
            font.pixelSize: Theme.body
        }
    }
}
