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

    // The lock of the title the page shows now, not of the one it opened with.
    ParentalContentButton {
        id: parentalSlot
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        app: bar.app
        item: bar.subject
    }
}
