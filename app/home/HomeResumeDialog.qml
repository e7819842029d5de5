import QtQuick
import QtQuick.Controls
import Vexa

// "Kaldığın yerden devam et": true continues, false starts again; closing
// without an answer plays nothing.
Popup {
    id: dialog
    objectName: "home-resume-dialog"

    required property VexaPlayerAppState app
    property string title
    property string text

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(460, parent.width - 48)
    padding: 24
    closePolicy: Popup.CloseOnEscape

    Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Column {
        width: parent.width
        spacing: 16
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.title
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }
        Text {
            objectName: "home-resume-text"
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.text
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: Theme.bodyLarge
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            VexaButton {
                id: restart
                objectName: "home-resume-restart"
                text: "Baştan başlat"
                onPressed: Navigator.closeDialog(dialog, false)
                KeyNavigation.right: resume
            }
            VexaButton {
                id: resume
                objectName: "home-resume-continue"
                filled: true
                focus: true
                text: Texts.qy("Devam et")
                onPressed: Navigator.closeDialog(dialog, true)
                KeyNavigation.left: restart
            }
        }
    }
    onOpened: resume.forceActiveFocus()
}
