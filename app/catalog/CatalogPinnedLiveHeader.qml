import QtQuick
import Vexa

// The channel previewed above the live section. Until the live preview
// player is available here it shows the channel's logo and name with its
// full-screen and multi-view actions.
Rectangle {
    id: header

    property var channel
    property bool multiView: false

    signal fullscreen
    signal multiLive

    color: Theme.background

    Rectangle {
        objectName: "live-preview-" + header.channel.id
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        radius: 18
        color: Theme.card
        clip: true

        CatalogTileArtwork {
            id: logo
            anchors.verticalCenter: parent.verticalCenter
            x: 32
            width: Math.min(parent.width * 0.4, 420)
            height: Math.min(parent.height - 48, width / 1.6)
            source: header.channel.artworkUri
            contain: true
            fallbackGlyph: "◉"
        }

        Column {
            anchors.left: logo.right
            anchors.leftMargin: 32
            anchors.right: parent.right
            anchors.rightMargin: 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            Text {
                text: "● " + Texts.qy("Canlı")
                color: Theme.recording
                font.pixelSize: Theme.label
                font.weight: Theme.weightBold
            }

            Text {
                width: parent.width
                text: header.channel.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightHeadlineLarge
                elide: Text.ElideRight
                maximumLineCount: 2
                wrapMode: Text.Wrap
            }

            Text {
                width: parent.width
                text: header.channel.category
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.body
                elide: Text.ElideRight
            }

            Row {
                spacing: 10

                VexaButton {
                    objectName: "live-preview-fullscreen"
                    filled: true
                    glyph: "▶"
                    text: Texts.qy("Tam ekran")
                    onPressed: header.fullscreen()
                }

                VexaButton {
                    objectName: "live-preview-multiview"
                    visible: header.multiView
                    glyph: "▦"
                    text: Texts.qy("Çoklu izle")
                    onPressed: header.multiLive()
                }
            }
        }
    }
}
