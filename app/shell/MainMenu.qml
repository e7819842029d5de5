import QtQuick
import QtQuick.Controls
import Vexa

// The home's main menu; each entry reports its value.
Menu {
    id: menu
    objectName: "main-menu"

    property bool largeText: false
    signal chosen(string value)

    MainMenuState {
        id: entries
        largeText: menu.largeText
    }

    Instantiator {
        model: entries.entries
        delegate: MenuItem {
            required property var modelData
            objectName: "menu-" + modelData.value
            height: 48
            text: modelData.text
            icon.name: modelData.icon
            onTriggered: menu.chosen(modelData.value)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
