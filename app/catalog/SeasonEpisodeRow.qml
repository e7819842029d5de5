import QtQuick
import QtQuick.Controls
import Vexa

// One episode of the season dialog: play, its texts, watch list, details.
FocusScope {
    id: row

    required property int index
    required property var item
    required property string episodeId
    required property int number
    required property string title
    required property string overview
    required property bool inWatchlist

    signal play(var episode)
    signal details(var episode)
    signal toggleWatchlist(string id)

    implicitHeight: 78

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: row.index % 2 === 0 ? Theme.card : Theme.cardRaised
    }

    PreviewFocus {
        id: playButton
        objectName: "windows-episode-" + row.episodeId
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 48
        height: 48
        radius: 24
        focus: true
        KeyNavigation.right: listButton
        ToolTip.visible: focused
        ToolTip.text: row.number + ". Bölümü oynat"
        onPressed: row.play(row.item)

        Text {
            anchors.centerIn: parent
            text: "▶"
            color: Theme.accent
            font.pixelSize: 30
        }
    }

    Column {
        anchors.left: playButton.right
        anchors.leftMargin: 14
        anchors.right: buttons.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            objectName: "episode-number-" + row.episodeId
            width: parent.width
            text: row.number + ". Bölüm"
            color: Theme.text
            font.pixelSize: Theme.body
            font.weight: Theme.weightBold
            elide: Text.ElideRight
        }

        Text {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.body
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            width: parent.width
            visible: row.overview.length > 0
            text: row.overview
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        VexaButton {
            id: listButton
            objectName: "episode-list-" + row.episodeId
            width: 44
            height: 44
            glyph: row.inWatchlist ? "✓" : "+"
            labelSize: 20
            KeyNavigation.left: playButton
            KeyNavigation.right: infoButton
            ToolTip.visible: focused
            ToolTip.text: row.inWatchlist ? Texts.qy("Listemden çıkar") : Texts.qy("Listeme ekle")
            onPressed: row.toggleWatchlist(row.episodeId)
        }

        VexaButton {
            id: infoButton
            objectName: "episode-info-" + row.episodeId
            width: 44
            height: 44
            glyph: "i"
            labelSize: 20
            KeyNavigation.left: listButton
            ToolTip.visible: focused
            ToolTip.text: Texts.qy("Hakkında")
            onPressed: row.details(row.item)
        }

        MediaDownloadButton {
            item: row.item
        }
    }
}
