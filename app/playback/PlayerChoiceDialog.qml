import QtQuick
import QtQuick.Controls
import Vexa

// A short list of choices over the player: tracks, speeds, the audio
// output. Closes with the chosen entry's index; Escape or a click outside
// closes it with none. Entries are {label, description?, mark?} where mark
// is "check", "radio-on", "radio-off" or an icon name.
Popup {
    id: dialog

    property string title
    property var entries: []
    property string note
    property string keyPrefix: "player-choice"

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(460, parent.width - 48)
    height: Math.min(parent.height - 48, content.implicitHeight + topPadding + bottomPadding)
    padding: 20

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    onOpened: if (list.count > 0) list.itemAtIndex(0).forceActiveFocus()

    Column {
        id: content
        width: parent.width
        spacing: 12

        Text {
            objectName: dialog.keyPrefix + "-title"
            width: parent.width
            text: dialog.title
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
            elide: Text.ElideRight
        }

        ListView {
            id: list
            width: parent.width
            height: Math.min(contentHeight + topMargin + bottomMargin,
                             dialog.parent ? dialog.parent.height - 200 : 480)
            // Room for the focus frame, which reaches past the rows.
            topMargin: Theme.focusBorder + 1
            bottomMargin: Theme.focusBorder + 1
            leftMargin: Theme.focusBorder + 1
            rightMargin: Theme.focusBorder + 1
            clip: true
            interactive: contentHeight > height
            model: dialog.entries.length
            spacing: 4
            keyNavigationEnabled: false

            delegate: PreviewFocus {
                id: row
                required property int index
                readonly property var entry: dialog.entries[index]
                objectName: dialog.keyPrefix + "-" + index
                width: ListView.view.width - 2 * (Theme.focusBorder + 1)
                height: Math.max(48, labels.implicitHeight + 20)
                onPressed: Navigator.closeDialog(dialog, index)
                KeyNavigation.up: index > 0 ? list.itemAtIndex(index - 1) : null
                KeyNavigation.down: index < list.count - 1 ? list.itemAtIndex(index + 1) : null
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)

                Rectangle {
                    width: row.width
                    height: row.height
                    radius: Theme.focusRadius
                    color: row.entry.selected ? Theme.accentSoft : Theme.card
                }

                Image {
                    id: mark
                    x: 14
                    y: (row.height - height) / 2
                    width: 22
                    height: 22
                    cache: false
                    sourceSize: Qt.size(44, 44)
                    visible: (row.entry.mark || "").length > 0
                    source: visible ? "assets/player/" + row.entry.mark + ".svg" : ""
                }

                Column {
                    id: labels
                    x: mark.visible ? 50 : 16
                    y: (row.height - height) / 2
                    width: row.width - x - 16
                    spacing: 2

                    Text {
                        width: parent.width
                        text: row.entry.label
                        color: Theme.text
                        font.pixelSize: Theme.bodyLarge
                        font.weight: row.entry.selected ? Theme.weightBold : Theme.weightMedium
                        elide: Text.ElideRight
                    }

                    Text {
                        width: parent.width
                        visible: text.length > 0
                        text: row.entry.description || ""
                        color: Theme.muted
                        font.pixelSize: Theme.bodySmall
                        wrapMode: Text.Wrap
                    }
                }
            }
        }

        Text {
            objectName: dialog.keyPrefix + "-note"
            visible: dialog.note.length > 0
            width: parent.width
            text: dialog.note
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
            wrapMode: Text.Wrap
        }
    }
}
