import QtQuick
import Vexa

// The first view: waits for the library, offers a retry after a failure and
// then shows the application frame for the rest of the run.
FocusScope {
    id: root
    objectName: "bootstrap"

    required property BootstrapState bootstrap

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    VexaLoading {
        objectName: "bootstrap-loading"
        anchors.fill: parent
        visible: root.bootstrap.phase === BootstrapState.Opening
        message: root.bootstrap.loadingMessage
    }

    BootstrapFailure {
        anchors.fill: parent
        visible: root.bootstrap.phase === BootstrapState.Failed
        focus: visible
        bootstrap: root.bootstrap
    }

    Loader {
        anchors.fill: parent
        active: root.bootstrap.phase === BootstrapState.Ready
        focus: active
        sourceComponent: VexaPlayerApp {
            app: root.bootstrap.app
            focus: true
        }
    }
}
