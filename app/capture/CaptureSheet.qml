import QtQuick
import QtQuick.Controls
import Vexa

// The saved recordings and screenshots, newest first, as a sheet over the
// lower part of the player. A row reveals its file; the sheet stays open.
Popup {
    id: sheet
    objectName: "capture-sheet"

    required property VexaPlayerAppState app
    required property PlayerCaptureState capture

    modal: true
    focus: true
    x: (parent.width - width) / 2
    y: parent.height - height
    width: Math.min(parent.width, 960)
    height: Math.round(parent.height * 0.65)
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle {
        color: Theme.scrim
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent.height; to: sheet.parent.height - sheet.height; duration: 180 }
    }

    background: Rectangle {
        color: Theme.surface
        radius: Theme.cardRadius + 10
        border.width: 1
        border.color: Theme.outline

        // Square lower corners: the sheet rests on the window's edge.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: Theme.surface
        }
    }

    Rectangle {
        id: handle
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        width: 44
        height: 5
        radius: 3
        color: Theme.outline
    }

    Column {
        id: header
        x: 28
        y: 34
        width: parent.width - 56
        spacing: 4

        Text {
            objectName: "capture-sheet-title"
            width: parent.width
            text: "Kayıtlar ve ekran görüntüleri"
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
            elide: Text.ElideRight
        }

        Text {
            objectName: "capture-sheet-subtitle"
            width: parent.width
            text: "Videolar ve Resimler → Vexa Player"
            color: Theme.muted
            font.pixelSize: Theme.body
            elide: Text.ElideRight
        }
    }

    Text {
        objectName: "capture-sheet-empty"
        visible: rows.count === 0
        anchors.centerIn: rows
        text: "Henüz kayıt yok"
        color: Theme.muted
        font.pixelSize: Theme.bodyLarge
    }

    ListView {
        id: rows
        objectName: "capture-sheet-list"
        anchors.top: header.bottom
        anchors.topMargin: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        x: 14
        width: parent.width - 28
        topMargin: 4
        bottomMargin: 4
        clip: true
        spacing: 6
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        model: sheet.capture ? sheet.capture.captures : []
        ScrollBar.vertical: ScrollBar {}

        delegate: PreviewFocus {
            id: row
            required property var modelData
            required property int index
            objectName: "capture-row-" + index
            // Room for the focus ring inside the clipped list.
            x: 6
            width: rows.width - 12
            height: 68
            focus: ListView.isCurrentItem
            onPressed: {
                rows.currentIndex = index
                sheet.capture.openCapture(index)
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
                width: 40
                height: 40
                radius: 10
                color: row.modelData.video ? Theme.recordingSurface : Theme.accentSoft

                Image {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    sourceSize: Qt.size(44, 44)
                    cache: false
                    source: row.modelData.video ? "assets/player/movie.svg" : "assets/player/photo.svg"
                }
            }

            Column {
                anchors.left: icon.right
                anchors.leftMargin: 16
                anchors.right: openIcon.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3

                Text {
                    width: parent.width
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    color: Theme.text
                    font.pixelSize: Theme.bodyLarge
                    font.weight: Theme.weightMedium
                }

                Text {
                    width: parent.width
                    text: row.modelData.subtitle
                    elide: Text.ElideRight
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                }
            }

            Image {
                id: openIcon
                anchors.right: parent.right
                anchors.rightMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                sourceSize: Qt.size(44, 44)
                cache: false
                source: "assets/player/open-in-new.svg"
                opacity: row.focused ? 1 : 0.6
            }
        }
    }

    onOpened: rows.forceActiveFocus()
}
