import QtQuick
import QtQuick.Controls
import Vexa

// A labelled one-line text field in the application's look; the field
// itself carries the interface key, so tests can type into it.
Column {
    id: root

    property string label
    property string fieldKey
    property alias text: field.text
    property alias echoMode: field.echoMode
    property alias maximumLength: field.maximumLength
    property alias inputMethodHints: field.inputMethodHints
    readonly property alias field: field

    signal accepted

    spacing: 6

    Text {
        width: root.width
        text: root.label
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
        font.weight: Theme.weightMedium
        elide: Text.ElideRight
    }

    TextField {
        id: field
        objectName: root.fieldKey
        width: root.width
        focus: true
        activeFocusOnTab: true
        color: Theme.text
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.text
        placeholderTextColor: Theme.muted
        passwordCharacter: "•"
        font.pixelSize: Theme.bodyLarge
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        onAccepted: root.accepted()

        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.card
            border.width: field.activeFocus ? Theme.focusBorder : 1
            border.color: field.activeFocus ? Theme.accent : Theme.outline
            Behavior on border.color { ColorAnimation { duration: Theme.focusAnimationMs } }
        }
    }
}
