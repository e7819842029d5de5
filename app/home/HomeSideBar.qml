import QtQuick
import Vexa

// The wide home's side bar: the five sections and the categories of the
// current one (the home's shelves in section 0), remembered by the home.
FocusScope {
    id: bar

    required property HomeScreenState home

    DesktopCatalogSidebar {
        anchors.fill: parent
        focus: true
        app: bar.home.app
        collections: bar.home.collections
        section: bar.home.section
        category: bar.home.sectionCategory.length > 0 ? bar.home.sectionCategory : null
        homeShelf: bar.home.homeCategory.length > 0 ? bar.home.homeCategory : null
        sectionHandler: section => bar.home.chooseSideSection(section)
        categoryHandler: category => bar.home.setSectionCategory(bar.home.section, category ? category : "")
        homeShelfHandler: shelf => bar.home.setHomeCategory(shelf ? shelf : "")
    }
}
