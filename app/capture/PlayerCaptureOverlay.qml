import QtQuick
import QtQuick.Controls
import Vexa

// What the capture flow shows over the video: the recording badge with its
// clock, the thumbnail of the last save for a second, and the notice with
// "Aç", along the top edge, clear of the controls. Fills the player; lets
// pointer input through where it shows nothing.
Item {
    id: overlay

    required property PlayerCaptureState capture

    Rectangle {
        id: badge
        objectName: "capture-recording-badge"
        visible: overlay.capture.recording || overlay.capture.starting
        x: 24
        y: 24
        width: badgeRow.implicitWidth + 28
        height: 38
        radius: 19
        color: Theme.recordingSurface
        border.width: 1
        border.color: Theme.recording

        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 10

            Rectangle {
                width: 10
                height: 10
                radius: 5
                color: Theme.recording
                anchors.verticalCenter: parent.verticalCenter
                SequentialAnimation on opacity {
                    running: badge.visible
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.3; duration: 600 }
                    NumberAnimation { to: 1; duration: 600 }
                }
            }

            Text {
                objectName: "capture-recording-time"
                anchors.verticalCenter: parent.verticalCenter
                text: overlay.capture.starting ? "Kayıt başlatılıyor" : "REC " + overlay.capture.elapsedText
                color: Theme.text
                font.pixelSize: Theme.body
                font.weight: Theme.weightBold
            }
        }
    }

    Rectangle {
        objectName: "capture-thumbnail"
        visible: overlay.capture.thumbnail.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 24
        y: 24
        width: 240
        height: 135
        radius: Theme.cardRadius
        color: Theme.card
        border.width: 2
        border.color: Theme.text
        clip: true

        Image {
            anchors.fill: parent
            anchors.margins: 2
            source: overlay.capture.thumbnail
            fillMode: Image.PreserveAspectCrop
            sourceSize.width: 480
            asynchronous: true
        }
    }

    Rectangle {
        id: notice
        objectName: "capture-notice"
        visible: overlay.capture.notice.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(parent.width - 48, noticeRow.implicitWidth + 40)
        height: Math.max(52, noticeRow.implicitHeight + 20)
        radius: Theme.cardRadius
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline

        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 18

            Text {
                objectName: "capture-notice-text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, notice.parent.width - 200)
                wrapMode: Text.Wrap
                text: overlay.capture.notice
                color: Theme.text
                font.pixelSize: Theme.body
            }

            VexaButton {
                objectName: "capture-notice-open"
                visible: overlay.capture.noticeCanOpen
                anchors.verticalCenter: parent.verticalCenter
                text: "Aç"
                filled: true
                implicitHeight: 40
                onPressed: overlay.capture.openNotice()
            }
        }
    }
}
