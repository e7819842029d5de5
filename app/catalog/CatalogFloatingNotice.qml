import QtQuick
import Vexa

// A floating notice near the bottom edge that goes away by itself.
Rectangle {
    id: notice

    property string text

    function show(message, durationMs) {
        notice.text = message
        hideTimer.interval = durationMs
        hideTimer.restart()
    }

    objectName: "catalog-notice"
    visible: hideTimer.running
    anchors.left: parent.left
    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.leftMargin: 24
    anchors.rightMargin: 24
    anchors.bottomMargin: 82
    height: noticeText.implicitHeight + 28
    radius: 12
    color: Theme.cardRaised
    border.color: Theme.outline

    Text {
        id: noticeText
        anchors.centerIn: parent
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: notice.text
        color: Theme.text
        font.pixelSize: Theme.body
    }

    Timer {
        id: hideTimer
    }
}
