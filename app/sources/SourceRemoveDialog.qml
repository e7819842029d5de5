import QtQuick
import Vexa

// "Kaynağı kaldır?": the source's items leave the library; files, history
// and favourites stay.
SourceDialogFrame {
    id: dialog
    objectName: "source-remove-dialog"

    property VexaPlayerAppState app: null
    property string sourceName
    property string sourceAddress
    property string guideAddress
    property bool fileSource: false

    title: "Kaynağı kaldır?"
    panelWidth: 440

    Text {
        objectName: "remove-text"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: dialog.sourceName + "\nBu kaynağa ait içerikler kütüphaneden gizlenir. Yerel dosyalar, izleme geçmişi ve favori işaretleri silinmez."
        color: Theme.text
        font.pixelSize: Theme.body
        lineHeight: 1.15
    }

    actions: [
        VexaButton {
            objectName: "remove-cancel"
            text: "Vazgeç"
            focus: true
            onPressed: Navigator.closeDialog(dialog, false)
        },
        VexaButton {
            objectName: "remove-confirm"
            text: "Kaynağı kaldır"
            filled: true
            fillColor: Theme.error
            onPressed: Navigator.closeDialog(dialog, true)
        }
    ]
}
