import QtQuick
import Vexa

// A transient notice along the bottom of the window; it removes itself
// after its time.
Rectangle {
    id: root

    property string text
    property int durationMs: 4000

    objectName: "catalog-notice"
    z: 1000
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    anchors.bottomMargin: 32
    width: Math.min(label.implicitWidth + 40, parent ? parent.width - 32 : 600)
    height: label.implicitHeight + 24
    radius: Theme.cardRadius
    color: Theme.cardRaised
    border.width: 1
    border.color: Theme.outline

    Text {
        id: label
        objectName: "catalog-notice-text"
        anchors.centerIn: parent
        width: parent.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.text
        color: Theme.text
        font.pixelSize: Theme.body
    }

    Timer {
        running: true
        interval: root.durationMs
        onTriggered: root.destroy()
    }
}
