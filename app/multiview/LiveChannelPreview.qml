import QtQuick
import QtQuick.Controls
import Vexa

// A live channel playing inline, muted or with sound, with four controls
// under the picture. Built by the home's media header and the live section's
// header with the channel and its actions; a new channel id makes a new
// preview.
FocusScope {
    id: root

    property var channel
    // Plays the channel in the full player; may answer a task that completes
    // when the viewer comes back.
    property var fullscreenHandler: null
    // Opens multi-view; the control is disabled without it.
    property var multiViewHandler: null
    // True while a voice search listens; the preview stays muted meanwhile.
    property bool voiceSearchActive: VoiceSearchActivity.active
    // Narrow windows get a taller picture.
    property bool wideWindow: (Window.window ? Window.window.width : width) >= 700
    readonly property real pictureAspect: wideWindow ? 16 / 9 : 1.15
    readonly property alias previewState: preview

    implicitWidth: 640
    implicitHeight: width / pictureAspect + controls.height

    LiveChannelPreviewState {
        id: preview
        channel: root.channel
        covered: route.covered
        voiceSearchActive: root.voiceSearchActive
    }

    RouteAware {
        id: route
    }

    Item {
        id: picture
        objectName: "live-preview-picture"
        width: parent.width
        height: Math.max(0, Math.min(parent.height - controls.height, width / root.pictureAspect))
        clip: true

        Rectangle {
            anchors.fill: parent
            color: "black"
        }

        SurfaceVideo {
            anchors.fill: parent
            visible: preview.hasPlayer && !preview.failed
            player: preview.player
            outputWidth: 960
            outputHeight: 540
        }

        SurfaceArtwork {
            objectName: "live-preview-artwork"
            anchors.fill: parent
            visible: !preview.firstFrame || preview.failed || !preview.hasPlayer
            source: preview.channel && preview.channel.valid ? (preview.channel.backdropUri.length > 0 ? preview.channel.backdropUri : preview.channel.artworkUri) : ""
            kind: 0
            fit: preview.channel && preview.channel.valid ? preview.channel.live : true
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.78) }
                GradientStop { position: 0.55; color: Qt.rgba(0, 0, 0, 0.18) }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        Column {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 20
            anchors.bottomMargin: 18
            width: parent.width * 0.62
            spacing: 6

            Rectangle {
                width: badge.implicitWidth + 16
                height: badge.implicitHeight + 8
                radius: height / 2
                color: Qt.rgba(0, 0, 0, 0.55)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.18)

                Text {
                    id: badge
                    objectName: "live-preview-badge"
                    anchors.centerIn: parent
                    text: preview.badge
                    color: Theme.text
                    font.pixelSize: Theme.label
                    font.weight: Theme.weightBold
                }
            }

            Text {
                objectName: "live-preview-title"
                width: parent.width
                text: preview.channel && preview.channel.valid ? preview.channel.title : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightHeadlineLarge
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.5)
            }
        }

        Text {
            objectName: "live-preview-spinner"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            visible: preview.spinning
            text: "✦"
            color: Theme.accent
            font.pixelSize: 26
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1100
                loops: Animation.Infinite
                running: preview.spinning
            }
        }
    }

    Row {
        id: controls
        objectName: "live-preview-controls"
        anchors.top: picture.bottom
        width: parent.width
        height: 48
        readonly property real cell: width / 4

        Repeater {
            model: [
                { key: "live-preview-play", icon: "fullscreen", tip: "Tam ekran izle" },
                { key: "live-preview-stop", icon: preview.stopped ? "play" : "stop", tip: preview.stopped ? "Yayını başlat" : "Yayını durdur" },
                { key: "live-preview-multi", icon: "grid", tip: "Çoklu ekran" },
                { key: "live-preview-sound", icon: preview.soundEnabled ? "volume-up" : "volume-off", tip: preview.soundEnabled ? Texts.qy("Sesi kapat") : Texts.qy("Sesi aç") }
            ]

            Item {
                required property var modelData
                required property int index
                width: controls.cell
                height: controls.height

                SurfaceIconButton {
                    objectName: modelData.key
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 8, 96)
                    height: 40
                    radius: 20
                    icon: modelData.icon
                    tooltip: modelData.tip
                    focus: index === 0
                    enabled: index !== 2 || root.multiViewHandler !== null
                    onPressed: {
                        if (index === 0)
                            preview.openWith(root.fullscreenHandler)
                        else if (index === 1)
                            preview.togglePreview()
                        else if (index === 2)
                            preview.openWith(root.multiViewHandler)
                        else
                            preview.toggleSound()
                    }
                    KeyNavigation.right: index < 3 ? controlsItem(index + 1) : null
                    KeyNavigation.left: index > 0 ? controlsItem(index - 1) : null
                }
            }
        }
    }

    function controlsItem(i) {
        const keys = ["live-preview-play", "live-preview-stop", "live-preview-multi", "live-preview-sound"]
        for (let c = 0; c < controls.children.length; ++c) {
            const holder = controls.children[c]
            if (holder.children.length > 0 && holder.children[0].objectName === keys[i])
                return holder.children[0]
        }
        return null
    }
}
