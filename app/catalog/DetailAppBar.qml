import QtQuick
import Vexa

// The detail page's transparent bar: back, the kind of the title shown and
// its parental lock.
FocusScope {
    id: bar

    required property VexaPlayerAppState app
    property string title
    property mediaItem subject

    implicitHeight: 72

    VexaButton {
        id: back
        objectName: "app-bar-back"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        glyph: "‹"
        text: Texts.qy("Geri")
        focus: true
        onPressed: Navigator.back()
    }

    Text {
        objectName: "app-bar-title"
        anchors.left: back.right
        anchors.leftMargin: 20
        anchors.right: parentalSlot.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: bar.title
        color: Theme.text
        style: Text.Raised
        styleColor: Theme.scrim
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightTitle
    }

    // The parental lock button of the title shown goes here.
    Item {
        id: parentalSlot
        objectName: "detail-parental-slot"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
