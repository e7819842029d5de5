import QtQuick
import Vexa

// One kind's count on the import progress card.
Item {
    id: row

    property string label
    property real count: 0

    implicitHeight: 26

    Text {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        color: Theme.muted
        font.pixelSize: Theme.body
    }

    Text {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.count.toLocaleString(Qt.locale(AppLanguage.code), "f", 0)
        color: Theme.text
        font.pixelSize: Theme.body
        font.weight: Theme.weightBold
    }
}
