import QtQuick
import Vexa

// The menu's metadata entry: the information page, with no settings of its
// own. The home hands in its library, items and reload; none is needed.
FreeMetadataInfoScreen {
    id: root
    objectName: "tmdb-settings"

    required property VexaPlayerAppState app
    property var library: null
    property var items: null
    property var changeHandler: null

    Keys.onEscapePressed: Navigator.back()
    Keys.onBackPressed: Navigator.back()
}
