import QtQuick
import Vexa

// A star on a poster whose item is in "my list"; nothing otherwise. Taps
// reach what lies below.
Item {
    id: root

    property QtObject collections
    property string itemId
    property bool inList: false

    function refresh() {
        inList = collections !== null && collections.isInList(itemId)
    }

    implicitWidth: inList ? 26 : 0
    implicitHeight: inList ? 26 : 0
    width: implicitWidth
    height: implicitHeight
    visible: inList
    onCollectionsChanged: refresh()
    onItemIdChanged: refresh()
    Component.onCompleted: refresh()

    Connections {
        target: root.collections
        function onChanged() { root.refresh() }
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Theme.scrim
        Accessible.role: Accessible.StaticText
        Accessible.name: "Listemde"

        Text {
            anchors.centerIn: parent
            text: "★"
            color: Theme.star
            font.pixelSize: 16
        }
    }
}
