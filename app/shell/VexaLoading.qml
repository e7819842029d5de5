import QtQuick
import Vexa

// The loading view a screen shows over its area while it waits.
Item {
    id: root

    property string message
    property bool compact: false
    // A CatalogLoadProgress while the stored catalogue is read.
    property var progress: null

    Rectangle {
        anchors.fill: parent
        color: Theme.background
        opacity: 0.48
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: root.compact ? 6 : 12

        Text {
            id: sparkle
            objectName: "loading-icon"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "✦"
            color: Theme.accent
            font.pixelSize: 32
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1100
                loops: Animation.Infinite
                running: root.visible
            }
        }

        Text {
            objectName: "loading-message"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.message
            color: Theme.text
            font.weight: Theme.weightBold
            font.pixelSize: root.compact ? Theme.loadingTextCompact : Theme.loadingText
        }

        Loader {
            objectName: "loading-progress"
            width: parent.width
            active: root.progress !== null && root.progress !== undefined
            source: active ? "CatalogLoadingProgress.qml" : ""
            onLoaded: item.progress = root.progress
        }
    }
}
