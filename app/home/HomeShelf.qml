import QtQuick
import Vexa

// One horizontal shelf of cards; arrows move along it, up and down leave it.
FocusScope {
    id: shelf

    required property HomeScreenState home
    required property string title
    required property var items
    required property bool live
    property real cardWidth: 150
    property string keyPrefix: "shelf-"

    signal reveal(Item item)

    width: parent ? parent.width : 0
    height: 28 + heading.height + 14 + row.height
    activeFocusOnTab: true

    Text {
        id: heading
        y: 28
        width: parent.width
        text: shelf.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.text
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightBold
    }

    ListView {
        id: row
        anchors.top: heading.bottom
        anchors.topMargin: 14
        width: parent.width
        height: shelf.live ? 160 : shelf.cardWidth * 1.5 + 52
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        focus: true
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: true
        preferredHighlightBegin: 0
        preferredHighlightEnd: width - shelf.cardWidth
        highlightRangeMode: ListView.ApplyRange
        model: shelf.items
        cacheBuffer: 0

        Keys.onUpPressed: event => shelf.leave(false, event)
        Keys.onDownPressed: event => shelf.leave(true, event)

        // The cell is made with the row; its card between frames. The roles
        // arrive through "model": declaring them by name would shadow the
        // card's own properties of the same names.
        delegate: FocusScope {
            id: cell
            required property var model
            required property int index

            width: shelf.cardWidth
            height: row.height
            focus: ListView.isCurrentItem

            Loader {
                width: cell.width
                focus: true
                asynchronous: true
                sourceComponent: HomeContentCard {
                    objectName: shelf.keyPrefix + cell.model.item.id
                    focus: true
                    rowHeight: row.height
                    item: cell.model.item
                    title: cell.model.title
                    artworkUri: cell.model.artworkUri
                    live: cell.model.item.live
                    inList: shelf.home.collections ? shelf.home.collections.myList.indexOf(item.id) >= 0 : false
                    onChoose: shelf.home.chooseShelfCard(item)
                    onGotFocus: {
                        row.currentIndex = cell.index
                        shelf.home.focusItem(item)
                        shelf.reveal(this)
                    }
                    onLongPressed: shelf.home.toggleCardList(item.id)
                }
            }
        }
    }

    function inside(item) {
        for (let at = item; at; at = at.parent) {
            if (at === shelf)
                return true
        }
        return false
    }

    function leave(forward, event) {
        let next = shelf.nextItemInFocusChain(forward)
        for (let guard = 0; next && inside(next) && guard < 200; ++guard)
            next = next.nextItemInFocusChain(forward)
        if (next && !inside(next)) {
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            event.accepted = true
        } else {
            event.accepted = false
        }
    }
}
