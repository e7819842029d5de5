import QtQuick
import Vexa

// Holds the place of a download control; the player offers no downloads,
// so it takes no room and does nothing.
Item {
    property var item
    width: 0
    height: 0
    visible: false
}
