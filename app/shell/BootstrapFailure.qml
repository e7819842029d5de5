import QtQuick
import Vexa

// The library could not be opened: says that nothing was reset and offers a
// new attempt.
FocusScope {
    id: root
    objectName: "bootstrap-failure"

    required property BootstrapState bootstrap

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 620)
        spacing: 24

        Text {
            objectName: "bootstrap-failure-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.bootstrap.failureMessage
            color: Theme.text
            lineHeight: 1.2
            font.pixelSize: Theme.bodyLarge
        }

        VexaButton {
            objectName: "bootstrap-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.qy("Tekrar dene")
            filled: true
            fillColor: Theme.secondary
            radius: height / 2
            dimmed: root.bootstrap.attempting
            focus: true
            onPressed: root.bootstrap.retry()
        }
    }
}
