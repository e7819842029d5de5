import QtQuick
import QtQuick.Controls
import Vexa

// The support, installation and legal documents; a document opens above
// the menu, which stays open beneath it.
Popup {
    id: dialog
    objectName: "legal-menu"

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(520, parent.width - 48)
    padding: 24
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Column {
        width: parent.width
        spacing: 10

        Keys.onDownPressed: Window.activeFocusItem.nextItemInFocusChain(true).forceActiveFocus()
        Keys.onUpPressed: Window.activeFocusItem.nextItemInFocusChain(false).forceActiveFocus()

        Text {
            width: parent.width
            wrapMode: Text.Wrap
            bottomPadding: 8
            text: VexaLegal.menuTitle()
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Repeater {
            model: VexaLegal.menuEntries()

            VexaButton {
                required property var modelData
                required property int index
                objectName: "legal-menu-" + modelData.key
                width: parent.width
                text: modelData.label
                focus: index === 0
                onPressed: VexaLegal.showDocument(modelData.key)
            }
        }

        VexaButton {
            objectName: "legal-menu-close"
            width: parent.width
            text: Texts.qy("Kapat")
            onPressed: dialog.close()
        }
    }
}
