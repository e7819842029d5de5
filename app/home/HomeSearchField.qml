import QtQuick
import QtQuick.Controls
import Vexa

// The home page's own search: debounced while typing, at once on Enter,
// and filled by voice.
TextField {
    id: field
    objectName: "home-search"

    required property HomeScreenState home

    height: 48
    leftPadding: 40
    rightPadding: voice.width + 12
    placeholderText: Texts.qy("Film, dizi, bölüm veya canlı yayın ara")
    color: Theme.text
    placeholderTextColor: Theme.muted
    font.pixelSize: Theme.bodyLarge
    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.card
        border.width: field.activeFocus ? Theme.focusBorder : 0
        border.color: Theme.accent
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        x: 14
        text: "⌕"
        color: Theme.muted
        font.pixelSize: 18
    }

    VoiceSearchButton {
        id: voice
        app: field.home.app
        width: 48
        height: 48
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        resultHandler: text => {
            field.text = text
            field.home.scheduleHomeSearch(text)
        }
    }

    onTextEdited: field.home.scheduleHomeSearch(field.text)
    onAccepted: field.home.submitHomeSearch(field.text)

    Connections {
        target: field.home
        function onHomeSearchFieldReset() { field.text = field.home.homeQuery }
    }
}
