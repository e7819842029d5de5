import QtQuick
import QtQuick.Controls
import Vexa

// An item's backdrop picture; after the start delay its trailer plays over
// it while the page is on top and the application in front.
Item {
    id: root

    property mediaItem item
    property bool autoplay: true
    property bool wifiOnly: false
    property int startDelay: 1400
    // A trailer stays muted while a voice search listens.
    property bool voiceSearchActive: VoiceSearchActivity.active
    // Room for a bar the page lays over the top of the backdrop.
    property real badgeTopMargin: 12
    readonly property alias controller: backdrop
    readonly property bool showsVideo: backdrop.ready && !backdrop.failed && backdrop.hasPlayer

    clip: true

    TrailerBackdropState {
        id: backdrop
        anchor: root
        item: root.item
        autoplay: root.autoplay
        wifiOnly: root.wifiOnly
        startDelay: root.startDelay
        voiceSearchActive: root.voiceSearchActive
    }

    Rectangle {
        anchors.fill: parent
        visible: root.showsVideo
        color: Theme.background
    }

    // Made with the player, under the artwork until the trailer plays: the
    // engine starts a file with a picture only once the item has drawn.
    Loader {
        objectName: "trailer-video"
        anchors.fill: parent
        active: backdrop.hasPlayer && !backdrop.failed
        sourceComponent: MpvVideoItem {
            player: backdrop.mpvPlayer
            cover: true
            smooth: false
        }
    }

    MediaArtwork {
        objectName: "trailer-artwork"
        anchors.fill: parent
        visible: !root.showsVideo
        address: root.item.backdropUri.length > 0 ? root.item.backdropUri : root.item.artworkUri
        fallbackIcon: root.item.live ? "◉" : "▶"
        fillMode: Image.PreserveAspectCrop
    }

    Rectangle {
        objectName: "trailer-controls"
        visible: root.showsVideo
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 52
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.scrim }
        }

        Row {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 10

            PreviewFocus {
                objectName: "trailer-play-pause"
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                ToolTip.visible: focused
                ToolTip.text: backdrop.playing ? Texts.qy("Duraklat") : Texts.qy("Oynat")
                onPressed: backdrop.togglePlayback()

                Text {
                    anchors.centerIn: parent
                    text: backdrop.playing ? "❚❚" : "▶"
                    color: Theme.text
                    font.pixelSize: 16
                }
            }

            Slider {
                id: progress
                objectName: "trailer-progress"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36 - 18 - 82 - 40
                from: 0
                to: Math.max(1, backdrop.duration)
                enabled: backdrop.duration > 0
                value: pressed ? value : Math.min(Math.max(backdrop.position, 0), to)
                stepSize: 1
                palette.highlight: Theme.recording
                onPressedChanged: if (!pressed) backdrop.seekTo(Math.round(value))
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "♪"
                color: Theme.text
                font.pixelSize: 18
            }

            Slider {
                objectName: "trailer-volume"
                anchors.verticalCenter: parent.verticalCenter
                width: 82
                from: 0
                to: 100
                value: backdrop.muted ? 0 : backdrop.volume
                onMoved: backdrop.setVolumeLevel(Math.round(value))
            }
        }
    }

    PreviewFocus {
        objectName: "trailer-sound"
        visible: backdrop.ready && !backdrop.failed
        anchors.top: parent.top
        anchors.topMargin: root.badgeTopMargin
        anchors.right: parent.right
        anchors.rightMargin: 12
        width: soundRow.implicitWidth + 20
        height: 30
        radius: 15
        onPressed: backdrop.toggleSound()

        Rectangle {
            anchors.fill: parent
            radius: 15
            color: Theme.scrim
        }

        Row {
            id: soundRow
            anchors.centerIn: parent
            spacing: 6

            Text {
                text: backdrop.muted ? "⊘" : "♪"
                color: Theme.text
                font.pixelSize: 17
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "trailer-sound-text"
                text: backdrop.muted ? Texts.qy("Sesi aç") : "Ses açık"
                color: Theme.text
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
