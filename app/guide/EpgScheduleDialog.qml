import QtQuick
import QtQuick.Controls
import Vexa

// The full schedule of one channel, past programmes of the guide's window
// included; "Yayını aç" closes the dialog and then plays the channel.
Popup {
    id: dialog
    objectName: "epg-schedule"

    required property VexaPlayerAppState app
    property var channel
    property var guide
    property var playHandler: null

    modal: true
    focus: true
    anchors.centerIn: parent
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

    EpgScheduleState {
        id: schedule
        channel: dialog.channel
    }

    Binding {
        target: schedule
        property: "guide"
        value: dialog.guide
        when: dialog.guide !== undefined && dialog.guide !== null
    }

    Column {
        spacing: 16

        Text {
            objectName: "epg-schedule-title"
            width: 680
            text: dialog.channel && dialog.channel.valid ? dialog.channel.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Item {
            width: 680
            height: 420

            Text {
                objectName: "epg-schedule-empty"
                anchors.centerIn: parent
                visible: schedule.count === 0
                text: "Bu kanal için program bilgisi yok."
                color: Theme.muted
                font.pixelSize: Theme.bodyLarge
            }

            ListView {
                id: programmes
                objectName: "epg-schedule-list"
                anchors.fill: parent
                visible: schedule.count > 0
                clip: true
                model: schedule
                spacing: 2
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                delegate: Rectangle {
                    required property string title
                    required property string detail
                    required property bool hasDescription
                    width: programmes.width - 12
                    height: hasDescription ? 78 : 56
                    radius: 8
                    color: Theme.card

                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.margins: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3

                        Text {
                            width: parent.width
                            text: title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: Theme.text
                            font.pixelSize: Theme.body
                            font.weight: Theme.weightBold
                        }
                        Text {
                            width: parent.width
                            text: detail
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: Theme.muted
                            font.pixelSize: Theme.bodySmall
                        }
                    }
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 12

            VexaButton {
                id: closeButton
                objectName: "epg-schedule-close"
                text: Texts.qy("Kapat")
                focus: true
                onPressed: Navigator.closeDialog(dialog)
                KeyNavigation.right: playButton
            }

            VexaButton {
                id: playButton
                objectName: "epg-schedule-play"
                filled: true
                glyph: "▶"
                text: "Yayını aç"
                onPressed: {
                    const play = dialog.playHandler
                    Navigator.closeDialog(dialog)
                    if (play)
                        play()
                }
                KeyNavigation.left: closeButton
            }
        }
    }

    onOpened: closeButton.forceActiveFocus()
}
