import QtQuick
import Vexa

// The bar at the top of a pushed screen: a back button and the title.
Rectangle {
    id: bar

    property string title

    implicitHeight: 72
    color: Theme.surface

    VexaButton {
        id: back
        objectName: "app-bar-back"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        glyph: "‹"
        text: Texts.qy("Geri")
        activeFocusOnTab: true
        onPressed: Navigator.back()
    }

    Text {
        objectName: "app-bar-title"
        anchors.left: back.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: bar.title
        color: Theme.text
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightTitle
    }
}
