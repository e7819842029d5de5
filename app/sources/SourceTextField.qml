import QtQuick
import QtQuick.Controls
import Vexa

// A labelled single-line field in the application's look, with an optional
// hint and character counter.
Column {
    id: root

    property string label
    property alias placeholder: field.placeholderText
    property alias text: field.text
    property alias maximumLength: field.maximumLength
    property alias echoMode: field.echoMode
    property alias passwordCharacter: field.passwordCharacter
    property alias inputMethodHints: field.inputMethodHints
    property bool showCounter: false
    readonly property alias field: field

    signal accepted

    spacing: 6

    Text {
        width: parent.width
        text: root.label
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
        font.weight: Theme.weightMedium
        wrapMode: Text.Wrap
    }

    TextField {
        id: field
        objectName: root.objectName.length > 0 ? root.objectName + "-input" : ""
        width: parent.width
        color: Theme.text
        placeholderTextColor: Qt.darker(Theme.muted, 1.3)
        selectionColor: Theme.accentSoft
        selectedTextColor: Theme.text
        font.pixelSize: Theme.body
        leftPadding: 14
        rightPadding: 14
        topPadding: 12
        bottomPadding: 12
        onAccepted: root.accepted()
        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.card
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Theme.accent : Theme.outline
        }
    }

    Text {
        visible: root.showCounter && field.maximumLength < 32767
        anchors.right: parent.right
        text: field.length + "/" + field.maximumLength
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
    }
}
