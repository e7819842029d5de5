import QtQuick
import QtQuick.Controls
import Vexa

// The channel list in a sheet from the bottom, 78 % of the window high. Its
// rows are made anew whenever parental decisions or the viewer's list
// change; the panel keeps its filter. Closes with the picked channel's id.
Popup {
    id: sheet
    objectName: "playback-channel-sheet"

    required property PlayerSession session

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: (parent.width - width) / 2
    y: parent.height - height
    width: Math.min(760, parent.width)
    height: parent.height * 0.78
    padding: 20

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    PlaybackChannelPanelState {
        id: channels
    }

    Connections {
        target: sheet.session
        function onChannelsChanged() { sheet.session.fillChannels(channels) }
    }

    Component.onCompleted: session.fillChannels(channels)
    onOpened: panel.reveal(true)

    PlaybackChannelPanel {
        id: panel
        anchors.fill: parent
        channels: channels
        focus: true
        onSelected: id => {
            if (sheet.session.channelSelected(id))
                Navigator.closeDialog(sheet, id)
        }
        onCloseRequested: Navigator.closeDialog(sheet)
    }
}
