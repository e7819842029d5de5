import QtQuick
import Vexa

// The one application frame: the navigator inside the parental boundary,
// with the legal gate in front of the home screen as the first page.
FocusScope {
    id: frame

    required property VexaPlayerAppState app

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    BoundarySlot {
        anchors.fill: parent
        app: frame.app
        focus: true

        NavigatorStack {
            id: stack
            objectName: "navigator"
            anchors.fill: parent
            focus: true
            initialItem: gateComponent
        }
    }

    Component {
        id: gateComponent

        PreviewLegalGate {
            gate: frame.app.legalGate
            child: homeComponent
        }
    }

    Component {
        id: homeComponent

        HomeScreen {
            app: frame.app
        }
    }
}
