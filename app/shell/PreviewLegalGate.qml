import QtQuick
import QtQuick.Controls
import Vexa

// The legal acceptance gate: asks until acceptance is on record, then shows
// its child for the rest of its life.
FocusScope {
    id: root
    objectName: "legal-gate"

    required property PreviewLegalGateState gate
    required property Component child
    // Read by the navigator: a back action while asking ends the program.
    readonly property bool refusesPop: !gate.accepted

    Component.onCompleted: gate.load()

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root)
                root.gate.exit()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        id: childLoader
        anchors.fill: parent
        active: root.gate.accepted
        sourceComponent: root.child
        focus: active
        onLoaded: item.focus = true
    }

    BusyIndicator {
        objectName: "legal-loading"
        anchors.centerIn: parent
        visible: !root.gate.loaded && root.gate.error.length === 0
        running: visible
        palette.dark: Theme.accent
    }

    Column {
        objectName: "legal-load-failed"
        visible: !root.gate.loaded && root.gate.error.length > 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 20

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.gate.error
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
        }

        VexaButton {
            objectName: "legal-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: Texts.qy("Tekrar dene")
            focus: parent.visible
            onPressed: root.gate.load()
        }
    }

    Loader {
        id: asking
        anchors.fill: parent
        active: root.gate.loaded && !root.gate.accepted
        focus: active
        sourceComponent: LegalGateAsking {
            gate: root.gate
            focus: true
        }
    }
}
