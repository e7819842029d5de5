import QtQuick
import QtQuick.Controls
import Vexa

// The parental boundary around the navigator: nothing of the content is
// shown or reachable until the protection record has been read, a black
// cover hides the window while a lock takes the pages away, and the shield
// button opens the parental settings.
FocusScope {
    id: boundary
    objectName: "parental-boundary"

    default property alias content: inner.data
    property VexaPlayerAppState app: null
    readonly property alias boundaryState: guard

    ParentalBoundaryState {
        id: guard
        app: boundary.app
        view: boundary
    }

    readonly property bool ready: guard.phase === ParentalBoundaryState.Ready

    FocusScope {
        id: inner
        anchors.fill: parent
        visible: boundary.ready
        enabled: boundary.ready
        focus: boundary.ready
    }

    ParentalIconButton {
        id: shield
        objectName: "parental-controls-button"
        visible: boundary.ready
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 92
        diameter: 52
        fillColor: Theme.cardRaised
        icon: guard.shieldFilled ? "shield" : "shield-outline"
        iconColor: guard.shieldFilled ? Theme.accent : Theme.text
        toolTip: guard.shieldLabel
        onPressed: guard.openControls()
    }

    Rectangle {
        objectName: "parental-boundary-cover"
        anchors.fill: parent
        visible: guard.covered
        color: Theme.background
    }

    Rectangle {
        objectName: "parental-boundary-waiting"
        anchors.fill: parent
        visible: guard.phase === ParentalBoundaryState.Waiting
        color: Theme.background

        Column {
            anchors.centerIn: parent
            spacing: 18

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                running: parent.visible
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Ebeveyn koruması hazırlanıyor…"
                color: Theme.muted
                font.pixelSize: Theme.loadingText
            }
        }
    }

    FocusScope {
        objectName: "parental-boundary-unavailable"
        anchors.fill: parent
        visible: guard.phase === ParentalBoundaryState.Unavailable
        focus: visible

        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 560)
            spacing: 22

            Text {
                objectName: "parental-boundary-message"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Ebeveyn koruması güvenli olarak okunamadı. Kilitler açılmadı."
                color: Theme.text
                font.pixelSize: Theme.bodyLarge
            }

            VexaButton {
                objectName: "parental-boundary-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                focus: true
                filled: true
                text: "Tekrar dene"
                onPressed: guard.retry()
            }
        }
    }
}
