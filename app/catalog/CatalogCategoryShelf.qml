import QtQuick
import Vexa

// One horizontal shelf: heading with "Hepsini gör" and a lazily built row
// of poster tiles.
FocusScope {
    id: shelf

    property string title
    property bool live: false
    property var tiles: null
    property var collections: null
    property real windowWidth: 1280

    signal seeAll
    signal tileActivated(int row)
    signal tileFocused(int row)
    signal tileListToggled(string itemId)

    readonly property real tileWidth: CatalogGeometry.shelfTileWidth(windowWidth)

    implicitHeight: heading.height + 5 + row.height + 18

    Item {
        id: heading
        x: 20
        width: shelf.width - 40
        height: 36

        Text {
            anchors.left: parent.left
            anchors.right: seeAllButton.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: shelf.title
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: 17
            font.weight: Theme.weightBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        PreviewFocus {
            id: seeAllButton
            objectName: "folder-" + shelf.title
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: seeAllLabel.implicitWidth + 16
            height: 32
            radius: 8
            onPressed: shelf.seeAll()
            KeyNavigation.down: row

            Text {
                id: seeAllLabel
                anchors.centerIn: parent
                text: Texts.qy("Hepsini gör") + "  ›"
                color: Theme.accent
                font.pixelSize: Theme.label
                font.weight: Theme.weightMedium
            }
        }
    }

    ListView {
        id: row
        y: heading.height + 5
        width: shelf.width
        height: CatalogGeometry.shelfHeight(shelf.tileWidth, shelf.live)
        orientation: ListView.Horizontal
        leftMargin: 20
        rightMargin: 20
        spacing: 10
        clip: true
        focus: true
        cacheBuffer: shelf.tileWidth * 2
        boundsBehavior: Flickable.StopAtBounds
        model: shelf.tiles
        keyNavigationEnabled: true
        KeyNavigation.up: seeAllButton

        // The cell is made with the shelf; its tile between frames.
        delegate: FocusScope {
            id: cell
            required property int index
            required property var model

            width: shelf.tileWidth
            height: row.height
            focus: ListView.isCurrentItem

            Loader {
                width: cell.width
                y: 4
                focus: true
                asynchronous: true
                sourceComponent: CatalogPosterTile {
                    objectName: cell.model.key
                    focus: true
                    title: cell.model.title
                    subtitle: cell.model.subtitle
                    artworkUri: cell.model.artworkUri
                    kind: cell.model.kind
                    itemId: cell.model.itemId
                    collections: shelf.collections
                    onTapped: {
                        row.currentIndex = cell.index
                        shelf.tileActivated(cell.index)
                    }
                    onGainedFocus: shelf.tileFocused(cell.index)
                    onListToggled: shelf.tileListToggled(itemId)
                }
            }
        }
    }
}
