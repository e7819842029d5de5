import QtQuick
import QtQuick.Controls
import Vexa

// What the player knows of the failing source, in plain words: the state,
// the kind of source and the source check's answer. Never the address or
// its credentials.
Popup {
    id: dialog
    objectName: "player-diagnosis"

    required property PlayerSession session
    property var diagnosis: null

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(520, parent.width - 48)
    padding: 24

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Connections {
        target: dialog.session
        function onChecked(message) {
            if (message !== undefined && message !== null)
                dialog.diagnosis = message
        }
    }

    Component.onCompleted: session.diagnose()
    onOpened: closeButton.forceActiveFocus()

    Column {
        width: parent.width
        spacing: 16

        Text {
            width: parent.width
            text: "Oynatma tanısı"
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Text {
            objectName: "player-diagnosis-text"
            width: parent.width
            text: dialog.session.diagnosisText(dialog.diagnosis)
            color: Theme.text
            font.pixelSize: Theme.body
            lineHeight: 1.25
            wrapMode: Text.Wrap
        }

        VexaButton {
            id: closeButton
            objectName: "player-diagnosis-close"
            anchors.right: parent.right
            text: Texts.qy("Kapat")
            onPressed: Navigator.closeDialog(dialog)
        }
    }
}
