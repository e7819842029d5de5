import QtQuick
import QtQuick.Controls
import Vexa

// The engine's volume from 0 to 100, applied while the slider moves.
Popup {
    id: sheet
    objectName: "player-volume-sheet"

    required property PlayerSession session
    property real volume: 0

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: (parent.width - width) / 2
    y: parent.height - height
    width: Math.min(560, parent.width)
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

    onOpened: slider.forceActiveFocus()

    Row {
        width: parent.width
        spacing: 16

        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            cache: false
            sourceSize: Qt.size(56, 56)
            source: Math.round(sheet.volume) === 0 ? "assets/player/volume-off.svg"
                                                   : "assets/player/volume.svg"
        }

        Slider {
            id: slider
            objectName: "player-volume-slider"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 28 - valueText.width - 32
            from: 0
            to: 100
            stepSize: 1
            value: sheet.volume
            Accessible.name: Math.round(value) + "%"
            onMoved: {
                sheet.volume = value
                sheet.session.volumeChosen(value)
            }

            Rectangle {
                x: -Theme.focusBorder
                y: -Theme.focusBorder
                width: parent.width + 2 * Theme.focusBorder
                height: parent.height + 2 * Theme.focusBorder
                radius: Theme.focusRadius
                color: "transparent"
                border.width: Theme.focusBorder
                border.color: slider.activeFocus ? Theme.accent : "transparent"
            }
        }

        Text {
            id: valueText
            objectName: "player-volume-value"
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            horizontalAlignment: Text.AlignRight
            text: Math.round(sheet.volume) + "%"
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            font.weight: Theme.weightBold
        }
    }
}
