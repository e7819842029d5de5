import QtQuick
import QtQuick.Controls
import Vexa

// The card offering the next episode, with its countdown when the viewer
// wants the next episode to start by itself.
Rectangle {
    id: card
    objectName: "next-episode-card"

    required property NextEpisodePromptState prompt

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32
    radius: Theme.cardRadius
    color: Theme.cardRaised
    border.width: 1
    border.color: Theme.outline

    Column {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 12

        Text {
            objectName: "next-title"
            width: parent.width
            text: card.prompt.title
            color: Theme.text
            font.pixelSize: Theme.titleMedium
            font.weight: Theme.weightBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Rectangle {
            objectName: "next-progress"
            visible: card.prompt.counting
            width: parent.width
            height: 4
            radius: 2
            color: Theme.outline

            Rectangle {
                height: parent.height
                radius: parent.radius
                color: Theme.accent
                width: parent.width * card.prompt.progress
                Behavior on width { NumberAnimation { duration: 350 } }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            VexaButton {
                objectName: "next-play"
                filled: true
                glyph: "▶"
                text: card.prompt.playText
                onPressed: card.prompt.play()
            }

            VexaButton {
                objectName: "next-cancel"
                visible: card.prompt.counting
                text: "Otomatik geçişi iptal et"
                onPressed: card.prompt.cancel()
            }
        }
    }
}
