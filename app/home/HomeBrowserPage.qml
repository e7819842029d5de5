import QtQuick
import Vexa

// A catalogue browser pushed by the home (one category, or the saved
// items) under a bar with its title and the way back.
FocusScope {
    id: root
    objectName: "home-browser-page"

    required property VexaPlayerAppState app
    property string title
    property var catalog: app.services.catalog
    property var collections: app.services.collections
    property int kind: -1
    property bool savedOnly: false
    property var initialCategory: null
    property var playHandler: null
    property var detailsHandler: null
    property var multiLiveHandler: null
    property var editCategoriesHandler: null

    // A category opened inside the browser closes before the page does.
    readonly property bool refusesPop: browser.refusesPop

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root)
                browser.handleBack()
        }
    }

    ShellAppBar {
        id: bar
        width: parent.width
        title: root.title
    }

    CatalogBrowser {
        id: browser
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        focus: true
        app: root.app
        catalog: root.catalog
        collections: root.collections
        kind: root.kind
        savedOnly: root.savedOnly
        initialCategory: root.initialCategory
        playHandler: root.playHandler
        detailsHandler: root.detailsHandler
        multiLiveHandler: root.multiLiveHandler
        editCategoriesHandler: root.editCategoriesHandler
    }
}
