import QtQuick
import Vexa

// An empty visible slot: a dark card that offers to add content.
PreviewFocus {
    id: slot

    radius: 14

    Rectangle {
        width: slot.width
        height: slot.height
        radius: 14
        color: Theme.card
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.14)

        Column {
            anchors.centerIn: parent
            spacing: 10

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 52
                height: 52
                radius: 26
                color: Qt.rgba(1, 1, 1, 0.08)

                Image {
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    sourceSize: Qt.size(48, 48)
                    cache: false
                    source: "qrc:/qt/qml/Vexa/assets/icons/add.svg"
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "İçerik ekle"
                color: Theme.muted
                font.pixelSize: Theme.body
                font.weight: Theme.weightMedium
            }
        }
    }
}
