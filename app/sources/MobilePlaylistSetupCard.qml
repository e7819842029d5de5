import QtQuick
import Vexa

// The invitation the home shows above an empty catalogue: the three ways of
// adding a playlist and, until the usage guide was seen, the guide.
Rectangle {
    id: card
    objectName: "mobile-playlist-setup-card"

    property VexaPlayerAppState app: null
    property var addLinkHandler: null
    property var openFileHandler: null
    property var scanQrHandler: null
    // Absent once the usage guide has been seen.
    property var guideHandler: null

    implicitHeight: body.implicitHeight + 48
    radius: 18
    border.width: 1
    border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.45)
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: Theme.cardRaised }
        GradientStop { position: 1; color: Theme.surface }
    }

    Column {
        id: body
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 10

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: Texts.qy("Oynatma listesi ekle")
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: Texts.qy("Kendi oynatma listenizi ekleyin. Uygulama hazır liste veya yayın sağlamaz.")
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }

        Flow {
            width: parent.width
            spacing: 10
            topPadding: 6

            VexaButton {
                objectName: "setup-add-link"
                glyph: "+"
                text: Texts.qy("Bağlantı ekle")
                filled: true
                labelSize: 12
                focus: true
                onPressed: if (card.addLinkHandler) card.addLinkHandler()
            }
            VexaButton {
                objectName: "setup-open-file"
                glyph: "▤"
                text: Texts.qy("Dosya aç")
                labelSize: 12
                onPressed: if (card.openFileHandler) card.openFileHandler()
            }
            VexaButton {
                objectName: "setup-scan-qr"
                glyph: "▦"
                text: Texts.qy("QR ile ekle")
                labelSize: 12
                onPressed: if (card.scanQrHandler) card.scanQrHandler()
            }
            VexaButton {
                objectName: "setup-guide"
                visible: card.guideHandler !== null && card.guideHandler !== undefined
                glyph: "?"
                text: Texts.qy("Uygulamayı tanı")
                labelSize: 12
                fillColor: "transparent"
                onPressed: if (card.guideHandler) card.guideHandler()
            }
        }
    }
}
