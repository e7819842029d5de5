import QtQuick
import Vexa

// The card that leads to "Listem": the first three artworks and the count.
PreviewFocus {
    id: card
    objectName: "my-list-home-card"

    required property HomeScreenState home

    radius: 22
    height: 102
    onPressed: card.home.chooseMenu("my-list")

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Theme.card
    }

    Row {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14

        Item {
            width: 112
            height: 74
            anchors.verticalCenter: parent.verticalCenter

            Rectangle {
                anchors.fill: parent
                visible: card.home.myListCount === 0
                radius: 10
                color: Theme.cardRaised
                Text {
                    anchors.centerIn: parent
                    text: "+"
                    color: Theme.text
                    font.pixelSize: 34
                }
            }

            Repeater {
                model: card.home.myListPreview
                Rectangle {
                    required property var modelData
                    required property int index
                    x: 27 * index
                    y: 2 * index
                    width: 54
                    height: 70
                    radius: 8
                    color: Theme.cardRaised
                    border.width: 1
                    border.color: Theme.outline
                    MediaArtwork {
                        anchors.fill: parent
                        anchors.margins: 1
                        address: modelData.artworkUri
                        radius: 7
                        fallbackIcon: modelData.live ? "▣" : "▶"
                        fillMode: Image.PreserveAspectCrop
                    }
                }
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 112 - 14 - 30 - 14
            Text {
                text: Texts.qy("Listem")
                color: Theme.text
                font.pixelSize: 20 * Theme.textScale
                font.weight: Theme.weightHeadlineLarge
            }
            Text {
                objectName: "my-list-count"
                text: card.home.myListCount + " içerik"
                color: Theme.muted
                font.pixelSize: Theme.body
            }
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "›"
            color: Theme.muted
            font.pixelSize: 30
        }
    }
}
