import QtQuick
import Vexa

// One channel of the guide page: its name, what runs now and next, and the
// schedule button. Enter or a tap plays the channel; Right reaches the
// schedule button.
PreviewFocus {
    id: row

    property string channelTitle
    property string programmeText
    property int lines: 1

    signal scheduleRequested

    height: lines > 1 ? 96 : 76
    radius: Theme.cardRadius
    Keys.onRightPressed: info.forceActiveFocus()

    Rectangle {
        width: row.width
        height: row.height
        radius: Theme.cardRadius
        color: row.focused ? Theme.cardRaised : Theme.card

        Image {
            id: icon
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            opacity: 0.8
            sourceSize: Qt.size(48, 48)
            cache: false
            source: "qrc:/qt/qml/Vexa/assets/icons/live-tv.svg"
        }

        Column {
            anchors.left: icon.right
            anchors.leftMargin: 18
            anchors.right: info.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Text {
                objectName: "epg-row-title"
                width: parent.width
                text: row.channelTitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.bodyLarge
                font.weight: Theme.weightBold
            }

            Text {
                objectName: "epg-row-programme"
                width: parent.width
                text: row.programmeText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 2
                lineHeight: 1.1
                color: Theme.muted
                font.pixelSize: Theme.body
            }
        }

        SurfaceIconButton {
            id: info
            objectName: "epg-schedule-button"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            icon: "info"
            tooltip: "Program akışı"
            onPressed: row.scheduleRequested()
            Keys.onLeftPressed: row.forceActiveFocus()
        }
    }
}
