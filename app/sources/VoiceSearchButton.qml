import QtQuick
import QtQuick.Controls
import Vexa

// The microphone beside a search field. A press starts a dictation, a
// second press finishes it; the recognised text goes to resultHandler.
Item {
    id: button
    objectName: "voice-search"

    required property VexaPlayerAppState app
    // Takes the recognised text; may be null.
    property var resultHandler: null
    readonly property alias listening: voice.listening

    implicitWidth: 48
    implicitHeight: 48
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: voice.label

    VoiceSearchButtonState {
        id: voice
        app: button.app
        onResult: text => {
            if (button.resultHandler)
                button.resultHandler(text)
        }
    }

    Keys.onPressed: event => event.accepted = voice.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: event => event.accepted = voice.keyReleased(event.key)

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: voice.listening ? Theme.accentSoft : "transparent"
        border.width: button.activeFocus ? 2 : 1
        border.color: button.activeFocus ? Theme.accent : Theme.outline
    }

    MicrophoneGlyph {
        anchors.centerIn: parent
        filled: voice.listening
        color: voice.listening ? Theme.accent : Theme.text
    }

    HoverHandler {
        id: hover
    }

    SourceToolTip {
        visible: hover.hovered
        text: voice.label
    }

    TapHandler {
        onTapped: {
            button.forceActiveFocus()
            voice.toggle()
        }
    }

    Popup {
        id: panel
        objectName: "voice-panel"
        parent: Overlay.overlay
        visible: voice.panelShown
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        width: Math.min(520, (parent ? parent.width : 520) - 48)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - 90 - height : 0
        padding: 18

        background: Rectangle {
            radius: 16
            color: Theme.cardRaised
            border.width: 1
            border.color: Theme.outline
        }

        contentItem: Column {
            spacing: 8

            Row {
                width: parent.width
                spacing: 12

                MicrophoneGlyph {
                    anchors.verticalCenter: parent.verticalCenter
                    filled: voice.listening
                    color: voice.listening ? Theme.accent : Theme.muted
                }

                Text {
                    objectName: "voice-status"
                    width: parent.width - 24 - 40 - 24
                    anchors.verticalCenter: parent.verticalCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    text: voice.statusText
                    color: Theme.text
                    font.pixelSize: Theme.body
                }

                Rectangle {
                    objectName: "voice-close"
                    width: 40
                    height: 40
                    radius: 20
                    color: closeHover.hovered ? Theme.card : "transparent"
                    anchors.verticalCenter: parent.verticalCenter

                    Text {
                        anchors.centerIn: parent
                        text: "✕"
                        color: Theme.muted
                        font.pixelSize: 18
                    }
                    HoverHandler {
                        id: closeHover
                    }
                    SourceToolTip {
                        visible: closeHover.hovered
                        text: voice.closeLabel
                    }
                    TapHandler {
                        onTapped: voice.cancel()
                    }
                }
            }

            Text {
                objectName: "voice-partial"
                visible: voice.partialText.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: voice.partialText
                color: Theme.accent
                font.pixelSize: Theme.bodyLarge
                font.italic: true
            }

            Text {
                objectName: "voice-note"
                visible: voice.note.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: voice.note
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }
    }
}
