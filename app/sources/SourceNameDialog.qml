import QtQuick
import Vexa

// "Kaynak adı": a new name for a source; "Kaydet" does nothing while the
// name is blank.
SourceDialogFrame {
    id: dialog
    objectName: "source-name-dialog"

    property VexaPlayerAppState app: null
    property string sourceName
    property string sourceAddress
    property string guideAddress
    property bool fileSource: false

    title: "Kaynak adı"
    panelWidth: 420

    function save() {
        const name = field.text.trim()
        if (name.length > 0)
            Navigator.closeDialog(dialog, name)
    }

    SourceTextField {
        id: field
        objectName: "rename-field"
        width: parent.width
        label: "Kaynak adı"
        text: dialog.sourceName
        maximumLength: 80
        field.focus: true
        onAccepted: dialog.save()
    }

    actions: [
        VexaButton {
            objectName: "rename-cancel"
            text: "Vazgeç"
            onPressed: Navigator.closeDialog(dialog, undefined)
        },
        VexaButton {
            objectName: "rename-save"
            text: Texts.qy("Kaydet")
            filled: true
            onPressed: dialog.save()
        }
    ]
}
