import QtQuick
import Vexa

// The channel previewed above the live section, playing inline. A new
// channel id builds a new preview with a player of its own.
Rectangle {
    id: header

    property var channel
    property bool multiView: false

    signal fullscreen
    signal multiLive

    color: Theme.background

    Loader {
        id: slot
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        focus: true
        readonly property bool hasChannel: header.channel !== undefined && header.channel !== null
                                           && header.channel.valid
        property string shownId: hasChannel ? header.channel.id : ""
        active: hasChannel
        onShownIdChanged: {
            if (status !== Loader.Null) {
                active = false
                active = Qt.binding(() => slot.hasChannel)
            }
        }

        sourceComponent: LiveChannelPreview {
            objectName: "live-preview-" + header.channel.id
            focus: true
            channel: header.channel
            fullscreenHandler: function() { header.fullscreen() }
            multiViewHandler: header.multiView ? function() { header.multiLive() } : null
        }
    }
}
