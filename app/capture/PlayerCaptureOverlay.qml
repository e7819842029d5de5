import QtQuick
import QtQuick.Controls
import Vexa

// What the capture flow shows over the video whether or not the controls
// do: the last capture's thumbnail in the top right corner for a second,
// and the one notice of the player (a capture notice with "Aç", or the
// player's own message). Fills the player; lets pointer input through
// where it shows nothing.
Item {
    id: overlay

    required property PlayerCaptureState capture
    // The player's own notice; a capture notice replaces it.
    property string playerMessage: ""
    readonly property string shownNotice: capture.notice.length > 0 ? capture.notice : playerMessage

    PreviewFocus {
        id: thumbnail
        objectName: "capture-thumbnail"
        visible: overlay.capture.thumbnailShown
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 64
        width: 112
        height: 76
        radius: 8
        Accessible.role: Accessible.Button
        Accessible.name: overlay.capture.thumbnailVideo ? "Kaydedilen videoyu aç" : "Kaydedilen ekran görüntüsünü aç"
        onPressed: overlay.capture.openLastCapture()

        Rectangle {
            id: frame
            anchors.fill: parent
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.55)
            border.width: 2
            border.color: Theme.accent
            clip: true

            Image {
                objectName: "capture-thumbnail-image"
                anchors.fill: parent
                anchors.margins: 2
                visible: overlay.capture.thumbnail.length > 0
                source: overlay.capture.thumbnail
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 224
                asynchronous: true
                cache: false
            }

            Image {
                objectName: overlay.capture.thumbnailVideo ? "capture-thumbnail-play" : "capture-thumbnail-photo"
                anchors.centerIn: parent
                visible: overlay.capture.thumbnailVideo || overlay.capture.thumbnail.length === 0
                width: 32
                height: 32
                sourceSize: Qt.size(64, 64)
                cache: false
                source: overlay.capture.thumbnailVideo ? "assets/player/play-circle.svg" : "assets/player/photo.svg"
            }
        }
    }

    Rectangle {
        id: notice
        objectName: "capture-notice"
        visible: overlay.shownNotice.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        y: 72
        width: Math.min(parent.width - 48, noticeRow.implicitWidth + 40)
        height: Math.max(48, noticeRow.implicitHeight + 16)
        radius: height / 2
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline

        Row {
            id: noticeRow
            anchors.centerIn: parent
            spacing: 16

            Text {
                objectName: "capture-notice-text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, overlay.width - 200)
                wrapMode: Text.Wrap
                text: overlay.shownNotice
                color: Theme.text
                font.pixelSize: Theme.body
            }

            VexaButton {
                objectName: "capture-notice-open"
                visible: overlay.capture.notice.length > 0 && overlay.capture.noticeCanOpen
                anchors.verticalCenter: parent.verticalCenter
                text: "Aç"
                filled: true
                implicitHeight: 36
                onPressed: overlay.capture.openNotice()
            }
        }
    }
}
