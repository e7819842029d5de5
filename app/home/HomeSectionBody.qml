import QtQuick
import Vexa

// The body of sections 1 to 4: the catalogue browser of live TV, films or
// series over the home's catalogue, or the category layout editor. A
// browser is made afresh whenever its key changes (another section, or in
// the wide layout another remembered category).
FocusScope {
    id: body

    required property HomeScreenState home
    required property VexaPlayerAppState app
    property bool wide: true

    readonly property int section: home.section
    // The browser's kind for sections 1, 3 and 4: 0 live, 1 films, 2 series.
    readonly property int kind: section === 1 ? 0 : section === 3 ? 1 : section === 4 ? 2 : -1
    readonly property string remembered: home.sectionCategory
    readonly property string browserKey: kind < 0 ? ""
        : wide ? "desktop-" + section + "-" + (remembered.length > 0 ? remembered : "null")
        : String(section)
    property string shownKey: ""

    // Deferred: the key may change from inside the browser being replaced.
    onBrowserKeyChanged: Qt.callLater(body.renew)
    Component.onCompleted: renew()

    function renew() {
        if (shownKey === browserKey)
            return
        shownKey = browserKey
        browserLoader.active = false
        browserLoader.active = shownKey.length > 0
    }

    Loader {
        id: browserLoader
        objectName: "home-section-browser"
        anchors.fill: parent
        active: false
        focus: active
        sourceComponent: CatalogBrowser {
            app: body.app
            kind: body.kind
            desktop: body.wide
            initialCategory: body.wide && body.remembered.length > 0 ? body.remembered : null
            playHandler: item => body.home.playItem(item)
            detailsHandler: item => body.home.showItemDetails(item)
            prefetchHandler: item => body.home.prefetchItemMetadata(item)
            multiLiveHandler: item => body.home.openLiveMultiView(item)
            previewMetadataHandler: item => body.home.previewItemMetadata(item)
            editCategoriesHandler: () => body.home.editLayout(body.kind)
            categoryChangedHandler: body.wide
                ? category => body.home.setSectionCategory(body.section, category ? category : "")
                : null
        }
    }

    Loader {
        id: editorLoader
        objectName: "home-section-editor"
        anchors.fill: parent
        active: body.section === 2
        focus: active
        sourceComponent: DesktopCategoryLayoutEditor {
            app: body.app
            closeHandler: () => body.home.selectSection(0)
        }
    }
}
