import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// An item's picture from its web address through the one artwork path;
// the fallback shows until the first frame and whenever loading fails.
Item {
    id: root

    property string address
    property string fallbackIcon: "▶"
    property int fillMode: Image.PreserveAspectCrop
    property real radius: 0
    readonly property bool loaded: picture.status === Image.Ready

    function decodeSide(side) {
        return side > 0 ? Math.ceil(side * Screen.devicePixelRatio / 32) * 32 : 0
    }

    Image {
        id: picture
        objectName: "artwork-image"
        anchors.fill: parent
        // Asked for once the item has its size: an item laid out after its
        // creation would otherwise fetch at no size and again at its own.
        source: root.width > 0 && root.height > 0 ? ArtworkImages.source(root.address) : ""
        asynchronous: true
        cache: true
        // Decoded at the size shown, in steps of 32 device pixels, so that a
        // poster costs what its tile shows and a resize rarely reloads.
        sourceSize: Qt.size(root.decodeSide(root.width), root.decodeSide(root.height))
        fillMode: root.fillMode
        visible: root.loaded
        Accessible.ignored: true
        layer.enabled: root.radius > 0 && root.loaded
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: picture.width
                height: picture.height
                radius: root.radius
            }
        }
    }

    Column {
        objectName: "artwork-fallback"
        anchors.centerIn: parent
        visible: !root.loaded
        spacing: 4

        Text {
            objectName: "artwork-fallback-icon"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.fallbackIcon
            color: Theme.accent
            font.pixelSize: root.height >= 50 ? 36 : 22
        }

        Text {
            objectName: "artwork-fallback-text"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.height >= 100
            text: Texts.qy("Görsel yok")
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }
    }
}
