import QtQuick
import QtQuick.Controls
import Vexa

// One tile of the multi-view grid. The screen says what it plays and whether
// it is heard, enabled, highlighted or expanded; the tile's state keeps its
// player going.
FocusScope {
    id: tile

    required property var item
    required property int slotIndex
    property bool audible: false
    // False while the screen's full player is open.
    property bool active: true
    property bool highlighted: false
    property bool expanded: false
    readonly property alias tileState: state_

    signal select
    signal choose
    signal remove
    signal fullscreen
    signal expand

    objectName: "multi-live-tile-" + (item && item.valid ? item.id : "")

    MultiLiveTileState {
        id: state_
        item: tile.item
        slotIndex: tile.slotIndex
        audible: tile.audible
        enabled: tile.active
    }

    Rectangle {
        id: card
        anchors.fill: parent
        radius: 14
        color: "black"
        clip: true

        SurfaceArtwork {
            anchors.fill: parent
            source: tile.item && tile.item.valid ? tile.item.artworkUri : ""
            kind: tile.item && tile.item.valid ? tile.item.kind : 0
            fit: true
        }

        MouseArea {
            anchors.fill: parent
            onClicked: tile.select()
            onDoubleClicked: tile.expand()
        }

        SurfaceVideo {
            id: video
            anchors.fill: parent
            // Present as soon as a player exists, so that its picture can
            // start; shown once the first frame was seen.
            opacity: state_.showsVideo ? 1 : 0
            visible: state_.player !== null
            player: state_.player
            outputWidth: 480
            outputHeight: 270
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.35) }
                GradientStop { position: 0.35; color: "transparent" }
                GradientStop { position: 0.62; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.82) }
            }
        }

        VexaLoading {
            objectName: "multi-tile-loading"
            anchors.fill: parent
            visible: state_.loading
            compact: true
            message: state_.loadingText
            enabled: false
        }

        VexaButton {
            objectName: "multi-tile-retry"
            anchors.centerIn: parent
            visible: state_.failed
            filled: true
            glyph: "↻"
            text: Texts.qy("Tekrar dene")
            onPressed: state_.retry()
        }

        // Small tiles put the title above the buttons.
        Text {
            objectName: "multi-tile-title-above"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: bottomRow.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            visible: bottomRow.narrow
            text: tile.item && tile.item.valid ? tile.item.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
            font.pixelSize: Theme.bodySmall
            font.weight: Theme.weightBold
        }

        Row {
            id: bottomRow
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            height: 36
            spacing: 6
            readonly property bool narrow: tile.width < 420
            readonly property real buttonSize: narrow ? 28 : 34

            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                sourceSize: Qt.size(48, 48)
                cache: false
                opacity: tile.audible ? 1 : 0.7
                source: "qrc:/qt/qml/Vexa/assets/icons/" + (tile.audible ? "volume-up" : "volume-off") + ".svg"
            }

            Text {
                objectName: "multi-tile-title"
                anchors.verticalCenter: parent.verticalCenter
                visible: !bottomRow.narrow
                width: Math.max(0, bottomRow.width - 26 - 5 * (bottomRow.buttonSize + 6))
                text: tile.item && tile.item.valid ? tile.item.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.text
                font.pixelSize: bottomRow.narrow ? Theme.bodySmall : Theme.body
                font.weight: Theme.weightBold
            }

            SurfaceIconButton {
                objectName: "multi-tile-refresh"
                anchors.verticalCenter: parent.verticalCenter
                width: bottomRow.buttonSize
                height: bottomRow.buttonSize
                iconSize: bottomRow.buttonSize * 0.55
                icon: "refresh"
                tooltip: state_.refreshTooltip
                onPressed: state_.refresh()
            }
            SurfaceIconButton {
                objectName: "multi-tile-choose"
                anchors.verticalCenter: parent.verticalCenter
                width: bottomRow.buttonSize
                height: bottomRow.buttonSize
                iconSize: bottomRow.buttonSize * 0.55
                icon: "swap"
                tooltip: "Değiştir"
                onPressed: tile.choose()
            }
            SurfaceIconButton {
                objectName: "multi-tile-expand"
                anchors.verticalCenter: parent.verticalCenter
                width: bottomRow.buttonSize
                height: bottomRow.buttonSize
                iconSize: bottomRow.buttonSize * 0.55
                icon: tile.expanded ? "collapse" : "expand"
                tooltip: tile.expanded ? "Çoklu düzene dön" : "Ekranı büyüt"
                onPressed: tile.expand()
            }
            SurfaceIconButton {
                objectName: "multi-tile-fullscreen"
                anchors.verticalCenter: parent.verticalCenter
                width: bottomRow.buttonSize
                height: bottomRow.buttonSize
                iconSize: bottomRow.buttonSize * 0.55
                icon: "fullscreen"
                tooltip: Texts.qy("Tam ekran")
                onPressed: tile.fullscreen()
            }
            SurfaceIconButton {
                objectName: "multi-tile-remove"
                anchors.verticalCenter: parent.verticalCenter
                width: bottomRow.buttonSize
                height: bottomRow.buttonSize
                iconSize: bottomRow.buttonSize * 0.55
                icon: "close"
                tooltip: Texts.qy("Kaldır")
                onPressed: tile.remove()
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: "transparent"
        border.width: tile.highlighted ? 3 : 1
        border.color: tile.highlighted ? Theme.accent : Qt.rgba(1, 1, 1, 0.14)
    }

}
