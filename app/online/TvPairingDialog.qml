import QtQuick
import QtQuick.Controls
import Vexa

// Receives a playlist from a phone or another computer: shows a one-time
// code as a QR code and as text, and closes by itself once the transfer
// has arrived. "Kapat" closes it without a result.
Popup {
    id: dialog
    objectName: "pairing-dialog"

    required property VexaPlayerAppState app
    required property TvPairingDialogState pairing

    readonly property bool hasError: pairing.error.length > 0

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(460, parent.width - 32)
    height: Math.min(implicitHeight, parent.height - 32)
    padding: 24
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

    contentItem: Flickable {
        // Room around the body for the focus ring inside the clip.
        implicitHeight: body.implicitHeight + 12
        contentHeight: body.implicitHeight + 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            x: 6
            y: 6
            width: parent.width - 12
            spacing: 16

            Text {
                objectName: "pairing-title"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Telefon / PC ile liste ekle"
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }

            Text {
                objectName: "pairing-instruction"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: dialog.pairing.instruction
                color: Theme.muted
                font.pixelSize: Theme.body
                lineHeight: 1.15
            }

            BusyIndicator {
                objectName: "pairing-spinner"
                visible: !dialog.pairing.hasSession && !dialog.hasError
                running: visible
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
            }

            Rectangle {
                objectName: "pairing-qr"
                visible: dialog.pairing.hasSession
                anchors.horizontalCenter: parent.horizontalCenter
                width: 244
                height: 244
                radius: Theme.cardRadius
                color: "white"

                Image {
                    anchors.centerIn: parent
                    width: 220
                    height: 220
                    source: dialog.pairing.qrSource
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    sourceSize.width: 220
                    sourceSize.height: 220
                }
            }

            Column {
                visible: dialog.pairing.hasSession
                width: parent.width
                spacing: 6

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "VEXA cihaz kodu"
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                    font.weight: Theme.weightMedium
                }

                TextEdit {
                    objectName: "pairing-code"
                    width: parent.width
                    horizontalAlignment: TextEdit.AlignHCenter
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    activeFocusOnPress: true
                    textFormat: TextEdit.PlainText
                    text: dialog.pairing.displayCode
                    color: Theme.text
                    selectionColor: Theme.accentSoft
                    font.pixelSize: 22
                    font.weight: Theme.weightBold
                    font.letterSpacing: 1
                }

                Text {
                    objectName: "pairing-note"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Tek kullanımlık kod 5 dakika geçerlidir."
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                }
            }

            Text {
                objectName: "pairing-error"
                visible: dialog.hasError
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                text: dialog.pairing.error
                color: Theme.error
                font.pixelSize: Theme.body
                font.weight: Theme.weightMedium
            }

            VexaButton {
                id: newCode
                objectName: "pairing-new-code"
                visible: dialog.hasError
                anchors.horizontalCenter: parent.horizontalCenter
                filled: true
                text: "Yeni kod oluştur"
                onPressed: dialog.pairing.start()
                KeyNavigation.down: closeButton
            }

            VexaButton {
                id: closeButton
                objectName: "pairing-close"
                anchors.right: parent.right
                text: Texts.qy("Kapat")
                focus: true
                onPressed: dialog.close()
                KeyNavigation.up: newCode.visible ? newCode : null
            }
        }
    }

    Connections {
        target: dialog.pairing
        function onFinished() {
            Navigator.closeDialog(dialog, true)
        }
    }

    onHasErrorChanged: if (hasError) newCode.forceActiveFocus()
    onOpened: {
        closeButton.forceActiveFocus()
        dialog.pairing.start()
    }
    onClosed: dialog.pairing.close()
}
