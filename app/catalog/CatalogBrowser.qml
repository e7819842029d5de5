import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Vexa

// One section of the catalogue (or the saved items) as category shelves,
// search results, a grid or production folders, with the previewed channel
// or title pinned above.
FocusScope {
    id: root
    objectName: "catalog-browser"

    required property VexaPlayerAppState app
    // The catalogue whose index is browsed.
    property var catalog: app.services.catalog
    property var collections: app.services.collections
    // 0 live, 1 films, 2 series, -1 all kinds.
    property int kind: -1
    property bool desktop: false
    property bool savedOnly: false
    property var initialCategory: null
    property var playHandler: null
    property var detailsHandler: null
    property var prefetchHandler: null
    property var multiLiveHandler: null
    property var previewMetadataHandler: null
    property var editCategoriesHandler: null
    property var categoryChangedHandler: null

    readonly property alias browserState: browser
    readonly property bool refusesPop: browser.category !== null && browser.category !== undefined
    readonly property var activeView: browser.mode <= 1 ? shelvesView : gridView
    readonly property real scrolled: activeView.contentY - activeView.originY

    function handleBack() {
        return browser.handleBack()
    }

    function play(item) {
        if (typeof root.playHandler === "function")
            return root.playHandler(item)
        return Navigator.open("PlayerScreen", { app: root.app, item: item, collections: root.collections })
    }

    function details(item) {
        if (typeof root.detailsHandler === "function")
            return root.detailsHandler(item)
        return Navigator.open("ContentDetailScreen", { app: root.app, item: item, collections: root.collections,
                                                      playHandler: root.playHandler })
    }

    function scrollToTop() {
        root.activeView.positionViewAtBeginning()
        Qt.callLater(() => {
            root.activeView.positionViewAtBeginning()
            Qt.callLater(() => root.activeView.positionViewAtBeginning())
        })
    }

    CatalogBrowserState {
        id: browser
        catalog: root.catalog
        collections: root.collections
        kind: root.kind
        desktop: root.desktop
        savedOnly: root.savedOnly
        initialCategory: root.initialCategory
        hasPreviewMetadata: typeof root.previewMetadataHandler === "function"
        hasMultiLive: typeof root.multiLiveHandler === "function"
        hasEditCategories: typeof root.editCategoriesHandler === "function"
        hasCategoryChanged: typeof root.categoryChangedHandler === "function"
        windowWidth: root.Window.width > 0 ? root.Window.width : root.width

        onPlayRequested: item => root.play(item)
        onDetailsRequested: item => root.details(item)
        onPrefetchRequested: item => {
            if (typeof root.prefetchHandler === "function")
                root.prefetchHandler(item)
        }
        onMultiLiveRequested: item => root.multiLiveHandler(item)
        onEditCategoriesRequested: root.editCategoriesHandler()
        onCategoryChanged: category => root.categoryChangedHandler(category)
        onScrollToTopRequested: root.scrollToTop()
        onNotice: (text, durationMs) => notice.show(text, durationMs)
        onSeasonsRequested: (title, episodes) => {
            Navigator.dialog("WindowsSeasonDialog", {
                app: root.app, collections: root.collections, episodes: episodes, title: title,
                detailsHandler: item => root.details(item), playHandler: item => root.play(item)
            })
        }
        onPreviewMetadataRequested: item => {
            const id = item.id
            let answer
            try {
                answer = root.previewMetadataHandler(item)
            } catch (error) {
                browser.previewMetadataFailed(id)
                return
            }
            if (answer && typeof answer.then === "function")
                answer.then(value => browser.previewMetadataArrived(id, value),
                            () => browser.previewMetadataFailed(id))
            else if (answer && answer.valid)
                browser.previewMetadataArrived(id, answer)
            else
                browser.previewMetadataFailed(id)
        }
    }

    Component.onCompleted: browser.start()

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root)
                browser.handleBack()
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape)
            event.accepted = browser.handleBack()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: liveHeader
        objectName: "catalog-live-header"
        width: parent.width
        active: browser.showLiveHeader
        height: active ? Math.max(330, 430 - Math.max(0, root.scrolled)) : 0
        sourceComponent: CatalogPinnedLiveHeader {
            channel: browser.liveChannel
            multiView: browser.hasMultiLive
            onFullscreen: browser.playLiveChannel()
            onMultiLive: browser.openLiveMultiView()
        }
    }

    Loader {
        id: vodHeader
        objectName: "catalog-vod-header"
        anchors.top: liveHeader.bottom
        width: parent.width
        active: browser.showPreviewHeader
        height: active ? browser.previewExtent : 0
        sourceComponent: CatalogVodPreviewHeader {
            item: browser.previewItem
            collections: root.collections
            cast: browser.previewCast
            compact: browser.previewCompact
            narrow: browser.previewCompact && browser.windowWidth < 650
            loading: browser.previewLoading
            seasons: browser.previewItem.kind === 2
            inList: root.collections !== null && root.collections.myList.length >= 0
                    && root.collections.isInList(browser.previewItem.id)
            onPlay: browser.playPreview()
            onDetails: browser.openPreviewDetails()
            onOpenSeasons: browser.openPreviewSeasons()
            onListToggled: browser.toggleList(browser.previewItem.id)
        }
    }

    Item {
        id: content
        anchors.top: vodHeader.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        // The grid draws its focus frames into the side insets.
        clip: true

        ListView {
            id: shelvesView
            objectName: browser.mode <= 1 ? "catalog-scroll" : ""
            anchors.fill: parent
            visible: browser.mode <= 1
            focus: visible
            clip: true
            model: visible ? browser.shelves : null
            cacheBuffer: 600
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            header: CatalogBrowserHeader {
                app: root.app
                width: shelvesView.width
                inset: 20
                controller: browser
                onDown: shelvesView.forceActiveFocus()
            }

            delegate: CatalogCategoryShelf {
                required property int index
                required property var model

                width: shelvesView.width
                title: model.title
                live: model.live
                tiles: model.tiles
                collections: root.collections
                windowWidth: browser.windowWidth
                focus: ListView.isCurrentItem
                onSeeAll: browser.seeAll(index)
                onTileActivated: row => browser.activateShelfTile(index, row)
                onTileFocused: row => {
                    shelvesView.currentIndex = index
                    browser.focusShelfTile(index, row)
                }
                onTileListToggled: itemId => browser.toggleList(itemId)
            }
        }

        GridView {
            id: gridView
            objectName: browser.mode >= 2 ? "catalog-scroll" : ""
            x: 20
            width: parent.width - 40 + CatalogGeometry.gridColumnSpacing
            height: parent.height
            visible: browser.mode >= 2
            focus: visible
            model: visible ? browser.grid : null
            cellWidth: CatalogGeometry.gridTileWidth(content.width) + CatalogGeometry.gridColumnSpacing
            cellHeight: CatalogGeometry.gridRowHeight(content.width, browser.liveSection)
                        + CatalogGeometry.gridRowSpacing
            cacheBuffer: cellHeight * 2
            bottomMargin: 24
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            header: CatalogBrowserHeader {
                app: root.app
                width: gridView.width - CatalogGeometry.gridColumnSpacing
                inset: 0
                controller: browser
                onDown: gridView.forceActiveFocus()
            }

            // The cell is made with the row; its tile between frames, so a
            // screen of new rows never holds the interface up at once.
            delegate: FocusScope {
                id: cell
                required property int index
                required property var model

                width: gridView.cellWidth
                height: gridView.cellHeight
                focus: cell.GridView.isCurrentItem

                Loader {
                    width: cell.width - CatalogGeometry.gridColumnSpacing
                    focus: true
                    asynchronous: true
                    sourceComponent: CatalogPosterTile {
                        objectName: cell.model.key
                        focus: true
                        title: cell.model.title
                        subtitle: cell.model.subtitle
                        artworkUri: cell.model.artworkUri
                        kind: cell.model.kind
                        folder: cell.model.folder
                        itemId: cell.model.itemId
                        item: cell.model.item
                        showDetails: !cell.model.folder && cell.model.kind !== 0
                        showLocation: !cell.model.folder && browser.searching
                        collections: root.collections
                        onTapped: {
                            gridView.currentIndex = cell.index
                            browser.activateTile(cell.index)
                        }
                        onGainedFocus: browser.focusTile(cell.index)
                        onDetailsClicked: browser.openTileDetails(cell.index)
                        onLocationClicked: browser.openTileLocation(cell.index)
                        onListToggled: browser.toggleList(itemId)
                    }
                }
            }
        }
    }

    CatalogFloatingNotice {
        id: notice
    }
}
