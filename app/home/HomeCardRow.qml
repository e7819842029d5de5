import QtQuick
import Vexa

// "Son izlenen kanallar" or "İzlemeye devam et": a heading over one row of
// cards.
FocusScope {
    id: block

    required property HomeScreenState home
    property string heading
    property var model
    property bool recent: true

    signal reveal(Item item)

    height: visible ? (recent ? 24 : 28) + title.height + (recent ? 10 : 14) + list.height : 0
    activeFocusOnTab: true

    Text {
        id: title
        y: block.recent ? 24 : 28
        text: block.heading
        color: Theme.text
        font.pixelSize: 23 * Theme.textScale
        font.weight: Theme.weightBold
    }

    ListView {
        id: list
        anchors.top: title.bottom
        anchors.topMargin: block.recent ? 10 : 14
        width: parent.width
        height: block.recent ? 110 : 260
        orientation: ListView.Horizontal
        spacing: block.recent ? 10 : 12
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: block.model

        delegate: Loader {
            id: slot
            required property var item
            required property int index
            required property var model
            focus: ListView.isCurrentItem
            sourceComponent: block.recent ? recentCard : continueCard

            Component {
                id: recentCard
                PreviewFocus {
                    objectName: "recent-" + slot.item.id
                    width: 215
                    height: 110
                    radius: Theme.cardRadius
                    longPressEnabled: true
                    focus: true
                    onPressed: block.home.playItem(slot.item)
                    onLongPressed: block.home.toggleCardList(slot.item.id)
                    onActiveFocusChanged: if (activeFocus) { list.currentIndex = slot.index; block.reveal(this) }

                    Rectangle {
                        anchors.fill: parent
                        radius: Theme.cardRadius
                        color: Theme.card
                    }
                    Column {
                        x: 14
                        y: 16
                        width: parent.width - 28
                        spacing: 8
                        Text { text: "▣"; font.pixelSize: 26; color: Theme.text }
                        Text {
                            width: parent.width - 24
                            text: slot.item.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.body
                            font.weight: Theme.weightMedium
                        }
                    }
                    ListStarBadge {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 8
                        collections: block.home.collections
                        itemId: slot.item.id
                    }
                    Text {
                        objectName: "recent-remove-" + slot.item.id
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 8
                        text: "✕"
                        color: Theme.muted
                        font.pixelSize: 19
                        TapHandler { onTapped: block.home.removeRecentChannel(slot.item.id) }
                        CatalogToolTip { text: slot.item.title + " geçmişten kaldır" }
                    }
                    Keys.onDeletePressed: block.home.removeRecentChannel(slot.item.id)
                }
            }

            Component {
                id: continueCard
                HomeContentCard {
                    objectName: "continue-" + slot.item.id
                    width: 290
                    focus: true
                    item: slot.item
                    title: slot.model.title
                    artworkUri: slot.model.artworkUri
                    backdropUri: slot.item.backdropUri
                    collections: block.home.collections
                    live: false
                    withProgress: true
                    ratio: slot.model.ratio
                    watchState: slot.model.watchState
                    onChoose: block.home.playItem(slot.item)
                    onRestart: block.home.restartItem(slot.item)
                    onRemoveEntry: block.home.removeContinueEntry(slot.item.id)
                    onGotFocus: {
                        list.currentIndex = slot.index
                        block.home.focusItem(slot.item)
                        block.reveal(this)
                    }
                    onLongPressed: block.home.toggleCardList(slot.item.id)
                }
            }
        }
    }
}
