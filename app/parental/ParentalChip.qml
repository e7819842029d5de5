import QtQuick
import Vexa

// One choice of a row of chips; the selected one is filled.
PreviewFocus {
    id: chip

    property string text
    property bool selected: false

    implicitWidth: label.implicitWidth + 36
    implicitHeight: 40
    radius: 20

    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        radius: chip.radius
        color: chip.selected ? Theme.accentSoft : "transparent"
        border.width: 1
        border.color: chip.selected ? Theme.accent : Theme.outline
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.text
        color: chip.selected ? Theme.accent : Theme.text
        font.pixelSize: Theme.label
        font.weight: chip.selected ? Theme.weightBold : Theme.weightMedium
    }
}
