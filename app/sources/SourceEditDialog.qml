import QtQuick
import Vexa

// "Oynatma listesini düzenle": name, address (remote sources only) and the
// source's own guide address.
SourceDialogFrame {
    id: dialog
    objectName: "source-edit-dialog"

    property VexaPlayerAppState app: null
    property string sourceName
    property string sourceAddress
    property string guideAddress
    property bool fileSource: false

    title: "Oynatma listesini düzenle"

    function save() {
        Navigator.closeDialog(dialog, {
            name: nameField.text,
            address: addressField.text,
            guideAddress: guideField.text
        })
    }

    SourceTextField {
        id: nameField
        objectName: "edit-name"
        width: parent.width
        label: "Ad"
        text: dialog.sourceName
        field.focus: true
    }

    SourceTextField {
        id: addressField
        objectName: "edit-address"
        visible: !dialog.fileSource
        width: parent.width
        label: "Liste adresi"
        text: dialog.sourceAddress
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    Text {
        objectName: "edit-file-note"
        visible: dialog.fileSource
        width: parent.width
        wrapMode: Text.Wrap
        text: "Dosya yolunu değiştirmek için listeyi yeniden ekleyin."
        color: Theme.muted
        font.pixelSize: Theme.body
    }

    SourceTextField {
        id: guideField
        objectName: "edit-guide"
        width: parent.width
        label: "XMLTV / EPG adresi (isteğe bağlı)"
        placeholder: "https://.../guide.xml veya guide.xml.gz"
        text: dialog.guideAddress
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    }

    actions: [
        VexaButton {
            objectName: "edit-cancel"
            text: "Vazgeç"
            onPressed: Navigator.closeDialog(dialog, false)
        },
        VexaButton {
            objectName: "edit-save"
            text: Texts.qy("Kaydet")
            filled: true
            onPressed: dialog.save()
        }
    ]
}
