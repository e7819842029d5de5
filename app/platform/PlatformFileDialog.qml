import QtQuick
import QtQuick.Dialogs
import Vexa

// The system's file dialog as a navigator dialog: closes with the chosen
// file's address, or with nothing.
Item {
    id: root

    property bool saving: false
    property string title
    property string proposedName
    property var nameFilters: []

    signal closed

    function open() {
        if (root.saving && root.proposedName.length > 0)
            dialog.selectedFile = dialog.currentFolder + "/" + root.proposedName
        dialog.open()
    }
    function close() {
        root.closed()
    }

    FileDialog {
        id: dialog
        title: root.title
        fileMode: root.saving ? FileDialog.SaveFile : FileDialog.OpenFile
        nameFilters: root.nameFilters
        onAccepted: Navigator.closeDialog(root, dialog.selectedFile)
        onRejected: Navigator.closeDialog(root, "")
    }

    // A native picker takes the focus; that is not leaving the program.
    ParentalLeaveGuard {
        active: dialog.visible
    }
}
