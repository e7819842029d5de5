import QtQuick
import QtQuick.Controls
import Vexa

// Everything of the home page above the result grid.
FocusScope {
    id: blocks

    required property HomeScreenState home
    property real pad: 36
    property bool wide: true
    property real cardWidth: 150
    // The bottom of the view showing the blocks, in their coordinates, and
    // how far below it shelves are already made.
    property real viewBottom: Infinity
    property real lookahead: 0

    signal reveal(Item item)

    height: column.implicitHeight + (home.homeSearching ? 14 : 0)

    Column {
        id: column
        width: parent.width

        HomeMediaHeader {
            id: mediaHeader
            objectName: "home-media-header"
            home: blocks.home
            visible: blocks.home.headerMode.length > 0
            width: parent.width + 2 * blocks.pad
            x: -blocks.pad
            height: visible ? 440 : 0
            onReveal: item => blocks.reveal(item)
        }

        Item { width: 1; height: blocks.pad }

        HomeSetupBlock {
            home: blocks.home
            width: parent.width
            onActiveFocusChanged: if (activeFocus) blocks.reveal(this)
        }

        HomeMyListCard {
            home: blocks.home
            width: Math.min(parent.width, 620)
            onActiveFocusChanged: if (activeFocus) blocks.reveal(this)
        }

        Item { width: 1; height: 16 }

        HomeQuickAccessRow {
            home: blocks.home
            width: Math.min(parent.width, 620)
            onReveal: item => blocks.reveal(item)
        }

        Item { width: 1; height: 12 }

        Item {
            width: parent.width
            height: editButton.height
            VexaButton {
                id: editButton
                objectName: "home-edit-categories"
                anchors.right: parent.right
                glyph: "⇄"
                text: Texts.qy("Kategorileri düzenle")
                onPressed: blocks.home.editLayout(-1)
                onActiveFocusChanged: if (activeFocus) blocks.reveal(this)
            }
        }

        Item { width: 1; height: 24 }

        Column {
            visible: blocks.home.loading
            width: parent.width
            spacing: 8
            VexaProgressBar {
                width: parent.width
                indeterminate: true
            }
            HomeImportCancel {
                home: blocks.home
            }
            Text {
                visible: blocks.home.importCount > 0
                text: blocks.home.importCount + " içerik okundu…"
                color: Theme.muted
                font.pixelSize: Theme.body
            }
        }

        Text {
            objectName: "home-notice"
            visible: blocks.home.notice.length > 0
            width: parent.width
            topPadding: 16
            wrapMode: Text.Wrap
            text: blocks.home.notice
            textFormat: Text.PlainText
            color: Theme.error
            font.pixelSize: Theme.body
        }

        HomeCardRow {
            objectName: "recent-channels"
            home: blocks.home
            visible: blocks.home.recentChannels.count > 0
            width: parent.width
            heading: Texts.qy("Son izlenen kanallar")
            model: blocks.home.recentChannels
            recent: true
            onReveal: item => blocks.reveal(item)
        }

        HomeCardRow {
            objectName: "continue-watching"
            home: blocks.home
            visible: blocks.home.continueWatching.count > 0
            width: parent.width
            heading: Texts.qy("İzlemeye devam et")
            model: blocks.home.continueWatching
            recent: false
            onReveal: item => blocks.reveal(item)
        }

        Item { width: 1; height: 28 }

        HomeSearchField {
            home: blocks.home
            width: parent.width
            onActiveFocusChanged: if (activeFocus) blocks.reveal(this)
        }

        Text {
            objectName: "home-results-heading"
            visible: blocks.home.homeSearching
            topPadding: 22
            text: "Arama sonuçları · " + blocks.home.homeResultCount
            color: Theme.text
            font.pixelSize: 23 * Theme.textScale
            font.weight: Theme.weightBold
        }

        // Shelves are made as the view nears them, at most a screen ahead:
        // making a dozen rows of cards at once held the interface thread for
        // a tenth of a second when the catalogue arrived. A shelf made stays.
        // Made at once, not in slices: a shelf still being made would be
        // skipped by the arrow keys.
        Repeater {
            model: blocks.home.shelves
            Loader {
                id: shelfSlot
                required property string shelfKey
                required property string title
                required property var items
                required property bool live
                property bool reached: false
                // Spacers above the shelves keep a placed one off 0; at 0 the
                // column has not placed it yet.
                readonly property bool near: y > 0
                                             && column.y + y < blocks.viewBottom + blocks.lookahead
                onNearChanged: if (near) reached = true
                width: column.width
                // Until made, as tall as the shelf will be, so that the
                // shelves below keep their places.
                height: item ? item.height
                             : 28 + Theme.titleLarge * 1.4 + 14
                               + (live ? 160 : blocks.cardWidth * 1.5 + 52)
                visible: !blocks.home.homeSearching
                active: reached
                sourceComponent: HomeShelf {
                    objectName: "home-shelf-" + shelfSlot.shelfKey
                    home: blocks.home
                    title: shelfSlot.title
                    items: shelfSlot.items
                    live: shelfSlot.live
                    width: column.width
                    cardWidth: blocks.cardWidth
                    onReveal: item => blocks.reveal(item)
                }
            }
        }

        Text {
            objectName: "home-empty"
            visible: !blocks.home.loading && (blocks.home.homeSearching ? blocks.home.homeResultCount === 0 : blocks.home.itemCount === 0)
            width: parent.width
            topPadding: 32
            bottomPadding: 32
            wrapMode: Text.Wrap
            text: "Henüz içerik yok. Bir video dosyası, M3U listesi veya yayın bağlantısı ekleyerek başla."
            color: Theme.muted
            font.pixelSize: Theme.bodyLarge
        }
    }
}
