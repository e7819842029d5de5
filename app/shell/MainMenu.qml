import QtQuick
import QtQuick.Controls
import Vexa

// The home's main menu; each entry reports its value.
Menu {
    id: menu
    objectName: "main-menu"

    property bool largeText: false
    signal chosen(string value)

    // Kept inside the window: a long menu scrolls instead of running off
    // the bottom edge of a small window.
    margins: 12
    padding: 6
    implicitWidth: 320

    background: Rectangle {
        color: Theme.cardRaised
        radius: Theme.cardRadius
        border.color: Theme.outline
        border.width: 1
    }

    MainMenuState {
        id: entries
        largeText: menu.largeText
    }

    Instantiator {
        model: entries.entries
        delegate: MenuItem {
            id: entry
            required property var modelData
            objectName: "menu-" + modelData.value
            implicitHeight: 40
            leftPadding: 14
            rightPadding: 14
            text: modelData.text
            contentItem: Text {
                text: entry.text
                color: Theme.text
                font.pixelSize: Theme.body
                font.weight: entry.highlighted ? Theme.weightMedium : Font.Normal
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: Theme.fieldRadius
                color: entry.highlighted ? Theme.accentSoft : "transparent"
                border.color: entry.visualFocus ? Theme.accent : "transparent"
                border.width: entry.visualFocus ? Theme.focusBorder : 0
            }
            onTriggered: {
                // A choice may rebuild the entries (large text relabels
                // itself), which drops this item before the menu would
                // close on its own.
                menu.close()
                menu.chosen(modelData.value)
            }
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
