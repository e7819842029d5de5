import QtQuick
import Vexa

// Under the home's progress bar while an import runs: cancels it, or says
// that the items are being stored and can no longer be cancelled.
VexaButton {
    id: button
    objectName: "home-import-cancel"

    required property HomeScreenState home

    visible: home.importRunning
    height: visible ? implicitHeight : 0
    fillColor: "transparent"
    dimmed: home.importSaving
    enabled: !home.importSaving
    text: home.importSaving ? "Güvenli kayıt tamamlanıyor…" : Texts.qy("İçe aktarmayı iptal et")
    onPressed: if (!home.importSaving) home.cancelImport()
}
