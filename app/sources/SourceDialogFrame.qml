import QtQuick
import QtQuick.Controls
import Vexa

// The modal frame of the source dialogs: a title, a scrolling column of
// content and a row of actions at the bottom right. Escape closes without a
// result.
Popup {
    id: dialog

    property string title
    property int panelWidth: 480
    default property alias content: column.data
    property alias actions: actionRow.data

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(panelWidth + leftPadding + rightPadding, parent.width - 48)
    height: Math.min(parent.height - 48, implicitHeight)
    padding: 28

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    contentItem: Column {
        spacing: 20

        Text {
            objectName: "dialog-title"
            width: parent.width
            wrapMode: Text.Wrap
            text: dialog.title
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Flickable {
            id: scroller
            width: parent.width
            height: Math.min(column.implicitHeight,
                             dialog.parent.height - 48 - dialog.topPadding - dialog.bottomPadding - 160)
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                width: scroller.width
                spacing: 14
            }
        }

        Row {
            id: actionRow
            anchors.right: parent.right
            spacing: 12
        }
    }
}
