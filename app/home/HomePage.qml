import QtQuick
import QtQuick.Controls
import Vexa

// Section 0: the media header, the viewer's own rows, the search field, the
// category shelves, and the result grid while the home search has a query.
GridView {
    id: page

    required property HomeScreenState home
    property bool wide: true
    property real screenWidth: width
    readonly property real pad: wide ? 36 : 18
    readonly property real shelfCardWidth: screenWidth < 700
        ? Math.max(78, Math.min(132, (screenWidth - 60) / 4)) : screenWidth < 1100 ? 138 : 150
    readonly property int columns: wide ? 8 : 4

    function reveal(item) {
        const top = item.mapToItem(page.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top < page.contentY)
            page.contentY = Math.max(page.originY, top - 24)
        else if (bottom > page.contentY + page.height)
            page.contentY = bottom - page.height + 24
    }

    // The blocks above the grid grow as the catalogue arrives, which moves
    // the top up without moving the view: a view at its top follows it.
    property bool atTop: true
    onContentYChanged: atTop = contentY < originY + 1
    onOriginYChanged: if (atTop) contentY = originY

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    leftMargin: pad
    rightMargin: pad
    bottomMargin: 36
    cellWidth: (width - 2 * pad) / columns
    cellHeight: (wide ? 272 : 205) + 10
    model: home.homeSearching ? home.homeResults : null
    keyNavigationEnabled: true
    ScrollBar.vertical: ScrollBar {}

    header: HomePageBlocks {
        home: page.home
        width: page.width - 2 * page.pad
        x: 0
        pad: page.pad
        wide: page.wide
        cardWidth: page.shelfCardWidth
        viewBottom: page.contentY + page.height - y
        lookahead: page.height
        onReveal: item => page.reveal(item)
    }

    // The cell is made with its row, its card between frames: a keystroke
    // does not wait for a screen of cards. The roles arrive through "model":
    // declaring them by name would shadow the card's own properties of the
    // same names.
    delegate: FocusScope {
        id: cell
        required property var model

        width: page.cellWidth - 8
        height: page.cellHeight - 10

        Loader {
            anchors.fill: parent
            focus: true
            asynchronous: true
            sourceComponent: HomeContentCard {
                objectName: "result-" + cell.model.item.id
                focus: true
                item: cell.model.item
                title: cell.model.title
                artworkUri: cell.model.artworkUri
                live: cell.model.live
                location: cell.model.homeLocation
                onChoose: page.home.chooseResult(item)
                onGotFocus: {
                    page.home.focusItem(item)
                    page.reveal(this)
                }
                onGoToCategory: page.home.openItemCategory(item)
                onLongPressed: page.home.toggleCardList(item.id)
            }
        }
    }
}
