import QtQuick
import QtQuick.Controls
import Vexa

// Shows a new recovery code once. Nothing but "Kodu kaydettim" closes it: not
// a click outside, not Escape and not a parental lock.
Popup {
    id: dialog
    objectName: "parental-recovery-dialog"

    property string code
    readonly property bool survivesLock: true

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 28
    width: 420 + leftPadding + rightPadding

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    onOpened: saved.forceActiveFocus()

    contentItem: Column {
        spacing: 16

        Row {
            spacing: 12

            ShapeIcon {
                name: "key"
                color: Theme.accent
                size: 28
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                objectName: "parental-recovery-title"
                text: "Kurtarma kodunu saklayın"
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Text {
            width: 420
            wrapMode: Text.Wrap
            text: "PIN’i unutursanız bu kodla yeni PIN oluşturabilirsiniz. Kod yalnız bu ekranda gösterilir. Güvenli bir yerde saklayın."
            color: Theme.muted
            font.pixelSize: Theme.body
            lineHeight: 1.2
        }

        Rectangle {
            width: 420
            height: codeText.implicitHeight + 28
            radius: Theme.cardRadius
            color: Theme.card
            border.width: 1
            border.color: Theme.outline

            TextEdit {
                id: codeText
                objectName: "parental-recovery-code"
                anchors.centerIn: parent
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnPress: false
                text: ParentalPrompts.groupCode(dialog.code)
                color: Theme.text
                selectionColor: Theme.accent
                selectedTextColor: Theme.onAccent
                font.pixelSize: 23 * Theme.textScale
                font.weight: Theme.weightBold
                font.family: "DejaVu Sans Mono"
            }
        }

        VexaButton {
            id: saved
            objectName: "parental-recovery-saved"
            anchors.right: parent.right
            filled: true
            text: "Kodu kaydettim"
            onPressed: Navigator.closeDialog(dialog, true)
        }
    }
}
