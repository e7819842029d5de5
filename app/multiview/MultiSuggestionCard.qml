import QtQuick
import Vexa

// A suggestion under the multi-view grid: artwork, title, kind and category.
PreviewFocus {
    id: card

    property string cardTitle
    property string cardSubtitle
    property string cardArtwork
    property int cardKind: 0

    radius: Theme.cardRadius

    Rectangle {
        width: card.width
        height: card.height
        radius: Theme.cardRadius
        color: Theme.card
        clip: true

        SurfaceArtwork {
            id: art
            width: parent.width
            height: parent.height - caption.height
            source: card.cardArtwork
            kind: card.cardKind
        }

        Column {
            id: caption
            anchors.bottom: parent.bottom
            width: parent.width
            padding: 10
            spacing: 2

            Text {
                width: parent.width - 20
                text: card.cardTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.text
                font.pixelSize: Theme.body
                font.weight: Theme.weightBold
            }

            Text {
                width: parent.width - 20
                text: card.cardSubtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }
    }
}
