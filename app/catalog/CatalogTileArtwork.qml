import QtQuick
import Vexa

// A poster or logo from its web address, with the fallback icon until the
// picture has arrived and when it cannot be shown.
Item {
    id: root

    property string source
    property string fallbackGlyph: "▶"
    property bool contain: false

    readonly property bool accepted: /^https?:\/\/[^\/@?#]+([\/?#]|$)/i.test(source)

    Image {
        id: picture
        anchors.fill: parent
        source: root.accepted ? root.source : ""
        asynchronous: true
        cache: true
        sourceSize.width: 384
        sourceSize.height: 384
        fillMode: root.contain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        visible: status === Image.Ready
        Accessible.ignored: true
    }

    Column {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        spacing: 4

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.fallbackGlyph
            color: Theme.accent
            font.pixelSize: root.height >= 50 ? 36 : 22
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.height >= 100
            text: Texts.qy("Görsel yok")
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }
    }
}
