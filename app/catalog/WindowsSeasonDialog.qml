import QtQuick
import QtQuick.Controls
import Vexa

// The season and episode choice of one production: a season row, then the
// selected season's episodes with play, watch list and details.
Popup {
    id: dialog
    objectName: "windows-season-dialog"

    property QtObject collections
    property QtObject episodes
    property var detailsHandler: null
    property var playHandler: null
    property string title

    function finish(handler, episode) {
        Navigator.closeDialog(dialog)
        if (handler)
            handler(episode)
    }

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(940, parent.width - 32)
    height: Math.min(780, parent.height - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    padding: 24

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    SeasonDialogState {
        id: choice
        episodes: dialog.episodes
        collections: dialog.collections
    }

    contentItem: FocusScope {
        focus: true

        Item {
            id: header
            width: parent.width
            height: Math.max(titleText.implicitHeight, close.height)

            Text {
                id: titleText
                objectName: "season-dialog-title"
                anchors.left: parent.left
                anchors.right: close.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 26
                font.weight: Theme.weightBold
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            VexaButton {
                id: close
                objectName: "season-dialog-close"
                anchors.right: parent.right
                width: 48
                glyph: "✕"
                KeyNavigation.down: seasonRow
                ToolTip.visible: focused
                ToolTip.text: Texts.qy("Kapat")
                onPressed: Navigator.closeDialog(dialog)
            }
        }

        Text {
            id: seasonsHeading
            anchors.top: header.bottom
            anchors.topMargin: 14
            text: Texts.qy("Sezonlar")
            color: Theme.accent
            font.pixelSize: 19
            font.weight: Theme.weightBold
        }

        ListView {
            id: seasonRow
            objectName: "season-row"
            anchors.top: seasonsHeading.bottom
            anchors.topMargin: 8
            width: parent.width
            height: 42
            orientation: ListView.Horizontal
            spacing: 8
            clip: true
            focus: true
            keyNavigationEnabled: true
            model: choice.seasons
            KeyNavigation.down: episodeList
            KeyNavigation.up: close

            delegate: VexaButton {
                required property var modelData
                required property int index
                readonly property bool selected: modelData === choice.selectedSeason
                objectName: "windows-season-" + modelData
                height: 42
                implicitHeight: 42
                glyph: selected ? "✓" : "▤"
                text: modelData + ". Sezon"
                labelSize: Theme.body
                filled: selected
                focus: index === 0
                onPressed: {
                    seasonRow.currentIndex = index
                    choice.selectSeason(modelData)
                }
            }
        }

        ListView {
            id: episodeList
            objectName: "episode-list"
            anchors.top: seasonRow.bottom
            anchors.topMargin: 12
            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 6
            clip: true
            keyNavigationEnabled: true
            model: choice
            KeyNavigation.up: seasonRow
            ScrollBar.vertical: ScrollBar {}

            delegate: SeasonEpisodeRow {
                width: episodeList.width - 12
                focus: ListView.isCurrentItem
                onPlay: episode => dialog.finish(dialog.playHandler, episode)
                onDetails: episode => dialog.finish(dialog.detailsHandler, episode)
                onToggleWatchlist: id => choice.toggleWatchlist(id)
            }
        }
    }
}
