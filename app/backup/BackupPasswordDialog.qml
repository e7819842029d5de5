import QtQuick
import Vexa

// The backup password, exactly as typed; the length rule is the backup's.
SourceDialogFrame {
    id: dialog
    objectName: "backup-password-dialog"

    property VexaPlayerAppState app: null

    panelWidth: 440

    SourceTextField {
        id: field
        objectName: "backup-password"
        width: parent.width
        label: "Yedek parolası"
        echoMode: TextInput.Password
        passwordCharacter: "•"
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        field.focus: true
        onAccepted: Navigator.closeDialog(dialog, field.text)
    }

    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: "En az 12 karakter; unutursanız yedek açılamaz."
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
    }

    actions: [
        VexaButton {
            objectName: "backup-password-cancel"
            text: Texts.qy("İptal")
            onPressed: Navigator.closeDialog(dialog, undefined)
        },
        VexaButton {
            objectName: "backup-password-continue"
            text: "Devam"
            filled: true
            onPressed: Navigator.closeDialog(dialog, field.text)
        }
    ]
}
