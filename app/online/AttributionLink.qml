import QtQuick
import Vexa

// A small text button that opens a source's page in the browser.
PreviewFocus {
    id: root

    property string text

    radius: 8
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 12

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Text {
            text: "↗"
            color: Theme.accent
            font.pixelSize: Theme.bodySmall
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            text: root.text
            color: Theme.accent
            font.pixelSize: Theme.bodySmall
            font.weight: Theme.weightMedium
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
