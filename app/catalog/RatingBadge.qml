import QtQuick
import Vexa

// A rating out of ten in a pill, with where it came from.
Rectangle {
    id: root

    property real rating: 0
    property string source
    property bool compact: false

    implicitWidth: row.implicitWidth + (compact ? 14 : 20)
    implicitHeight: row.implicitHeight + (compact ? 6 : 10)
    radius: height / 2
    color: Theme.scrim
    border.width: 1
    border.color: Theme.outline
    Accessible.role: Accessible.StaticText
    readonly property string accessibleLabel: "Puan " + root.rating.toFixed(1) + " üzerinden 10"
    Accessible.name: accessibleLabel

    Row {
        id: row
        anchors.centerIn: parent
        spacing: root.compact ? 4 : 6

        Text {
            text: "★"
            color: Theme.star
            font.pixelSize: root.compact ? Theme.bodySmall : Theme.body
            anchors.verticalCenter: parent.verticalCenter
        }

        Text {
            objectName: "rating-badge-text"
            text: root.rating.toFixed(1) + " / 10" + (root.source.length > 0 ? " · " + root.source : "")
            color: Theme.text
            font.pixelSize: root.compact ? Theme.bodySmall : Theme.body
            font.weight: Theme.weightBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
