import QtQuick

// A menu made on its first opening: a screen opens without the menu's popup
// and entries that most viewers never open.
Loader {
    active: false

    function open() {
        active = true
        item.open()
    }
}
