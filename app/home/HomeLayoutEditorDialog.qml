import QtQuick
import QtQuick.Controls
import Vexa

// The category layout editor in a dialog of 850 x 660 (less in a smaller
// window); its close action closes the dialog.
Popup {
    id: dialog
    objectName: "home-layout-dialog"

    required property VexaPlayerAppState app
    property var collections: app.services.collections
    // 0 live, 1 films, 2 series; -1 every tab.
    property int onlyKind: -1

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(850, parent.width - 32)
    height: Math.min(660, parent.height - 32)
    padding: 0
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.background
        border.width: 1
        border.color: Theme.outline
    }

    contentItem: Item {
        clip: true
        DesktopCategoryLayoutEditor {
            anchors.fill: parent
            focus: true
            app: dialog.app
            collections: dialog.collections
            onlyKind: dialog.onlyKind
            closeHandler: () => Navigator.closeDialog(dialog)
        }
    }
}
