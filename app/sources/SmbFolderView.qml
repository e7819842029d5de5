import QtQuick
import QtQuick.Controls
import Vexa

// The folder shown on a connected share: its location with "Üst klasör",
// then its folders and playable files in the server's order.
FocusScope {
    id: view

    required property SmbBrowserScreenState browser

    Rectangle {
        id: locationBar
        width: parent.width
        height: 64
        radius: Theme.cardRadius
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        Text {
            objectName: "smb-location"
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: parentButton.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: view.browser.location
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            font.weight: Theme.weightMedium
        }

        VexaButton {
            id: parentButton
            objectName: "smb-parent"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitHeight: 46
            glyph: "↑"
            text: "Üst klasör"
            dimmed: view.browser.busy
            onPressed: if (!view.browser.busy) view.browser.openParent()
            KeyNavigation.down: entries
        }
    }

    ListView {
        id: entries
        objectName: "smb-entries"
        anchors.top: locationBar.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        width: parent.width
        topMargin: 4
        bottomMargin: 4
        clip: true
        spacing: 6
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        model: view.browser.rows
        KeyNavigation.up: parentButton
        ScrollBar.vertical: ScrollBar {}

        delegate: PreviewFocus {
            id: row
            required property int index
            required property string name
            required property bool directory
            required property string sizeText
            objectName: "smb-entry-" + index
            width: entries.width - 12
            x: 6
            height: directory ? 56 : 66
            focus: ListView.isCurrentItem
            opacity: view.browser.busy ? 0.6 : 1
            onPressed: {
                entries.currentIndex = index
                if (!view.browser.busy)
                    view.browser.choose(index)
            }

            Rectangle {
                anchors.fill: parent
                radius: Theme.cardRadius
                color: row.focused ? Theme.cardRaised : Theme.card
            }

            Rectangle {
                id: icon
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 9
                color: row.directory ? Theme.cardRaised : Theme.accentSoft

                Text {
                    anchors.centerIn: parent
                    text: row.directory ? "▤" : "▶"
                    color: row.directory ? Theme.star : Theme.accent
                    font.pixelSize: 17
                }
            }

            Column {
                anchors.left: icon.right
                anchors.leftMargin: 16
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                Text {
                    width: parent.width
                    text: row.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.bodyLarge
                }

                Text {
                    visible: !row.directory
                    text: row.sizeText
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                }
            }
        }
    }

    function showFirstRow() {
        entries.currentIndex = entries.count > 0 ? 0 : -1
        entries.positionViewAtBeginning()
    }

    // A new folder starts at its first row.
    Connections {
        target: view.browser.rows
        function onModelReset() {
            Qt.callLater(view.showFirstRow)
        }
    }

    onVisibleChanged: if (visible) entries.forceActiveFocus()
}
