import QtQuick
import Vexa

// Under the home's progress bar while an import runs: cancels it, or says
// that the items are being stored and can no longer be cancelled.
VexaButton {
    id: button
    objectName: "home-import-cancel"

    required property HomeScreenState home

    visible: button.home.importRunning
    height: visible ? implicitHeight : 0
    dimmed: button.home.importSaving
    enabled: !button.home.importSaving
    text: button.home.importSaving ? "Güvenli kayıt tamamlanıyor…" : Texts.qy("İçe aktarmayı iptal et")
    onPressed: if (!button.home.importSaving) button.home.cancelImport()
}
