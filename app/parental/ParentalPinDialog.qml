import QtQuick
import QtQuick.Controls
import Vexa

// Asks for the six-digit PIN or the 20-digit recovery code, or in new-PIN
// mode collects six digits. Closes with true (accepted), the new PIN, or
// nothing (cancelled or closed by a lock).
Popup {
    id: dialog
    objectName: "parental-pin-dialog"

    property string title
    property bool newPin: false
    readonly property bool survivesLock: pin.survivesLock
    readonly property var keyLabels: ["1", "2", "3", "4", "5", "6", "7", "8", "9", "clear", "0", "back"]

    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    anchors.centerIn: parent
    padding: 26
    width: 330 + leftPadding + rightPadding
    height: Math.min(parent.height - 32, implicitHeight)

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    ParentalPinDialogState {
        id: pin
        title: dialog.title
        newPin: dialog.newPin
        onFinished: result => Navigator.closeDialog(dialog, result)
    }

    function cancel() {
        if (!pin.busy)
            Navigator.closeDialog(dialog)
    }

    onOpened: entry.forceActiveFocus()

    contentItem: Flickable {
        id: scroller
        implicitWidth: 330
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
                dialog.cancel()
                event.accepted = true
            } else {
                event.accepted = pin.keyPressed(event.key, event.text)
            }
        }

        Column {
            id: column
            width: scroller.width
            spacing: 12

            Text {
                objectName: "parental-pin-title"
                width: parent.width
                wrapMode: Text.Wrap
                text: pin.heading
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }

            Text {
                objectName: "parental-pin-instruction"
                width: parent.width
                wrapMode: Text.Wrap
                text: pin.instruction
                color: Theme.muted
                font.pixelSize: Theme.body
            }

            Rectangle {
                id: entry
                objectName: "parental-pin-entry"
                width: parent.width
                height: dots.implicitHeight + 22
                radius: Theme.fieldRadius
                color: Theme.card
                border.width: activeFocus ? Theme.focusBorder : 1
                border.color: activeFocus ? Theme.accent : Theme.outline
                activeFocusOnTab: true

                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                        pin.submit()
                        event.accepted = true
                    } else if (event.key === Qt.Key_Down) {
                        keys.itemAt(1).forceActiveFocus()
                        event.accepted = true
                    }
                }

                Text {
                    id: dots
                    objectName: "parental-pin-dots"
                    anchors.centerIn: parent
                    text: pin.dots
                    color: Theme.text
                    font.pixelSize: (pin.recovery ? 15 : 28) * Theme.textScale
                    font.letterSpacing: 3
                    Accessible.ignored: true
                }
            }

            Text {
                objectName: "parental-pin-wait"
                visible: pin.waitText.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: pin.waitText
                color: Theme.error
                font.pixelSize: Theme.body
            }

            Text {
                objectName: "parental-pin-message"
                visible: pin.message.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: pin.message
                color: Theme.error
                font.pixelSize: Theme.body
            }

            Grid {
                id: keypad
                columns: 3
                spacing: 10
                anchors.horizontalCenter: parent.horizontalCenter

                Repeater {
                    id: keys
                    model: dialog.keyLabels

                    VexaButton {
                        id: keyButton
                        required property string modelData
                        required property int index
                        objectName: "parental-digit-" + modelData
                        width: (column.width - 2 * keypad.spacing) / 3
                        implicitHeight: 50
                        enabled: !pin.busy
                        dimmed: !enabled
                        text: modelData === "clear" || modelData === "back" ? "" : modelData
                        labelSize: Theme.titleMedium
                        Accessible.name: modelData === "clear" ? Texts.qy("Temizle")
                                        : modelData === "back" ? Texts.qy("Sil") : modelData

                        ShapeIcon {
                            visible: keyButton.modelData === "clear" || keyButton.modelData === "back"
                            anchors.centerIn: parent
                            name: keyButton.modelData === "back" ? "backspace" : "clear"
                            color: Theme.text
                            size: 22
                        }

                        onPressed: {
                            if (modelData === "clear")
                                pin.clearEntry()
                            else if (modelData === "back")
                                pin.backspace()
                            else
                                pin.typeDigit(modelData)
                        }

                        KeyNavigation.left: index % 3 > 0 ? keys.itemAt(index - 1) : null
                        KeyNavigation.right: index % 3 < 2 ? keys.itemAt(index + 1) : null
                        KeyNavigation.up: index >= 3 ? keys.itemAt(index - 3) : entry
                        KeyNavigation.down: index < 9 ? keys.itemAt(index + 3)
                                          : (switchButton.visible ? switchButton : cancelButton)
                    }
                }
            }

            BusyIndicator {
                objectName: "parental-pin-busy"
                visible: pin.busy
                running: pin.busy
                height: 36
                width: 36
                anchors.horizontalCenter: parent.horizontalCenter
            }

            VexaButton {
                id: switchButton
                objectName: "parental-pin-switch"
                visible: pin.switchLabel.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                enabled: !pin.busy
                dimmed: !enabled
                text: pin.switchLabel
                labelColor: Theme.accent
                onPressed: {
                    pin.switchMode()
                    entry.forceActiveFocus()
                }
                KeyNavigation.up: keys.itemAt(10)
                KeyNavigation.down: cancelButton
            }

            Row {
                anchors.right: parent.right
                spacing: 10
                topPadding: 4

                VexaButton {
                    id: cancelButton
                    objectName: "parental-pin-cancel"
                    enabled: !pin.busy
                    dimmed: !enabled
                    text: "Vazgeç"
                    onPressed: dialog.cancel()
                    KeyNavigation.up: switchButton.visible ? switchButton : keys.itemAt(10)
                    KeyNavigation.right: confirmButton
                }

                VexaButton {
                    id: confirmButton
                    objectName: "parental-pin-confirm"
                    enabled: pin.canConfirm
                    dimmed: !enabled
                    filled: true
                    text: "Onayla"
                    onPressed: pin.submit()
                    KeyNavigation.up: switchButton.visible ? switchButton : keys.itemAt(11)
                    KeyNavigation.left: cancelButton
                }
            }
        }
    }
}
