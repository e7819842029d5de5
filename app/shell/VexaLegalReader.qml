import QtQuick
import QtQuick.Controls
import Vexa

// One legal document in a dialog: read with Up and Down, leave with Right
// to the close button or with Escape/Back.
Popup {
    id: dialog
    objectName: "legal-reader"

    required property VexaLegalReaderState reader

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(940, parent.width - 48)
    height: Math.min(parent.height * 0.82, parent.height - 48)
    padding: 28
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

    Item {
        anchors.fill: parent

        Column {
            id: header
            width: parent.width
            spacing: 6

            Text {
                objectName: "legal-reader-title"
                width: parent.width
                wrapMode: Text.Wrap
                text: dialog.reader.title
                color: Theme.text
                font.pixelSize: Theme.titleLarge
                font.weight: Theme.weightTitle
            }

            Text {
                objectName: "legal-reader-subtitle"
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: dialog.reader.subtitle
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }

        Rectangle {
            id: readingFrame
            anchors.top: header.bottom
            anchors.topMargin: 18
            anchors.bottom: footer.top
            anchors.bottomMargin: 18
            width: parent.width
            radius: Theme.cardRadius
            color: Theme.card
            border.width: reading.activeFocus ? 2 : 0
            border.color: Theme.accent

            Flickable {
                id: reading
                objectName: "legal-reader-text"
                anchors.fill: parent
                anchors.margins: 20
                contentHeight: body.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                focus: true
                activeFocusOnTab: true
                ScrollBar.vertical: ScrollBar {}

                readonly property real maxY: height > 0 ? Math.max(0, contentHeight - height) : -1

                Keys.onPressed: event => {
                    const action = dialog.reader.readingAction(event.key, contentY, maxY)
                    if (action === VexaLegalReaderState.Ignore)
                        return
                    event.accepted = true
                    if (action === VexaLegalReaderState.FocusClose)
                        closeButton.forceActiveFocus()
                    else if (action === VexaLegalReaderState.Scroll)
                        contentY = dialog.reader.scrollTarget(event.key, contentY, maxY)
                }

                Text {
                    id: body
                    width: reading.width - 14
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: dialog.reader.text
                    color: Theme.text
                    lineHeight: 1.3
                    font.pixelSize: Theme.bodyLarge
                }
            }
        }

        Item {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: closeButton.height

            Text {
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                text: dialog.reader.hint
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }

            VexaButton {
                id: closeButton
                objectName: "legal-reader-close"
                anchors.right: parent.right
                text: Texts.qy("Kapat")
                focusScale: 1.045
                onPressed: dialog.close()
                Keys.onPressed: event => {
                    if (event.key === Qt.Key_Up || event.key === Qt.Key_Left) {
                        reading.forceActiveFocus()
                        event.accepted = true
                    }
                }
            }
        }
    }
}
