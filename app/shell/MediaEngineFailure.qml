import QtQuick
import Vexa

// The media engine could not start: the reason and the way out.
FocusScope {
    id: root
    objectName: "media-engine-failure"

    required property string reason

    signal leaveRequested

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 620)
        spacing: 20

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Oynatıcı başlatılamadı. Medya motoru bu cihazda çalışmıyor; kayıtlarınız değiştirilmedi."
            color: Theme.text
            font.pixelSize: Theme.titleMedium
            font.weight: Theme.weightBold
        }

        Text {
            objectName: "media-engine-reason"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: root.reason
            color: Theme.muted
            font.pixelSize: Theme.body
        }

        VexaButton {
            objectName: "media-engine-leave"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Çık"
            focus: true
            onPressed: root.leaveRequested()
        }
    }
}
