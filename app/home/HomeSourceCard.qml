import QtQuick
import Vexa

// One choice of the playlists page.
PreviewFocus {
    id: card

    property string glyph
    property string title
    property string subtitle

    height: 72
    radius: Theme.cardRadius

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Theme.card
    }
    Row {
        anchors.fill: parent
        anchors.margins: 14
        spacing: 14
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: card.glyph
            color: Theme.accent
            font.pixelSize: 24
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 80
            Text {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.bodyLarge
                font.weight: Theme.weightBold
            }
            Text {
                width: parent.width
                text: card.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "›"
        color: Theme.muted
        font.pixelSize: 28
    }
}
