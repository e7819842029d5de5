import QtQuick
import QtQuick.Controls
import Vexa

// Names a recording before it starts. Closes with the typed name through
// "Kaydı başlat"; every other way out gives no result.
Popup {
    id: dialog
    objectName: "record-dialog"

    required property VexaPlayerAppState app
    required property string title

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(520, parent.width - 48)
    padding: 28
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

    function confirm() {
        Navigator.closeDialog(dialog, nameField.text)
    }

    Column {
        width: parent.width
        spacing: 18

        Row {
            spacing: 12

            Rectangle {
                width: 14
                height: 14
                radius: 7
                color: Theme.recording
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "record-dialog-title"
                text: "Yayını kaydet"
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }
        }

        LabelledField {
            id: nameField
            width: parent.width
            label: "Kayıt adı"
            fieldKey: "record-name"
            maximumLength: 64
            text: dialog.title
            focus: true
            onAccepted: dialog.confirm()
        }

        Text {
            objectName: "record-dialog-note"
            width: parent.width
            wrapMode: Text.Wrap
            text: "Kayıt sürerken uygulamayı arka plana alabilirsiniz. Uygulamayı tamamen kapatmak kaydı sonlandırır."
            color: Theme.muted
            font.pixelSize: Theme.body
            lineHeight: 1.15
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            VexaButton {
                objectName: "record-cancel"
                text: "Vazgeç"
                onPressed: dialog.close()
                KeyNavigation.right: startButton
            }

            VexaButton {
                id: startButton
                objectName: "record-start"
                text: "Kaydı başlat"
                filled: true
                fillColor: Theme.recording
                labelColor: Theme.text
                onPressed: dialog.confirm()
            }
        }
    }

    onOpened: nameField.field.forceActiveFocus()
}
