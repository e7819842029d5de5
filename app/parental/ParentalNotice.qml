import QtQuick
import QtQuick.Controls
import Vexa

// A transient notice at the bottom of the window; shown while text is set.
Popup {
    id: notice
    objectName: "parental-notice"

    property string text

    visible: text.length > 0
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 40 : 0
    padding: 16
    closePolicy: Popup.NoAutoClose
    focus: false

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline
    }

    contentItem: Text {
        objectName: "parental-notice-text"
        text: notice.text
        color: Theme.text
        font.pixelSize: Theme.body
        wrapMode: Text.Wrap
        width: Math.min(implicitWidth, 560)
    }
}
