import QtQuick
import Vexa

// The home screen: one face for the state it is in (loading, playlists page
// or main frame) and the transient notices of its actions.
FocusScope {
    id: root
    objectName: "home-screen"

    required property VexaPlayerAppState app

    HomeScreenState {
        id: state
        app: root.app
        onTransientNotice: text => toast.show(text)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    VexaLoading {
        objectName: "home-loading"
        anchors.fill: parent
        visible: state.initialLoading || state.switchingSource
        message: state.initialLoading ? "Oynatma listesi ve yayınlar hazırlanıyor…"
                                      : "Oynatma listesi güncelleniyor…"
        progress: state.loadProgress
    }

    // The first import into an empty library covers the whole home.
    readonly property bool firstImport: !state.initialLoading && !state.switchingSource
                                        && state.libraryEmpty && state.importRunning

    MobilePlaylistSetup {
        anchors.fill: parent
        visible: root.firstImport
        focus: visible
        app: root.app
        progress: state.loadProgress
        saving: state.importSaving
        cancelHandler: () => state.cancelImport()
    }

    HomePlaylistsPage {
        anchors.fill: parent
        visible: !state.initialLoading && !state.switchingSource && !root.firstImport
                 && state.showPlaylists && !state.loading
        focus: visible
        home: state
    }

    HomeMainFrame {
        anchors.fill: parent
        visible: !state.initialLoading && !state.switchingSource && !root.firstImport
                 && !(state.showPlaylists && !state.loading)
        focus: visible
        home: state
        app: root.app
    }

    Rectangle {
        id: toast
        objectName: "home-toast"
        property string text
        function show(message) {
            text = message
            visible = true
            hide.restart()
        }
        visible: false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 84
        width: Math.min(parent.width - 48, toastText.implicitWidth + 40)
        height: toastText.implicitHeight + 24
        radius: 14
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline
        Text {
            id: toastText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.width - 88)
            wrapMode: Text.Wrap
            text: toast.text
            color: Theme.text
            font.pixelSize: Theme.body
        }
        Timer {
            id: hide
            interval: 4000
            onTriggered: toast.visible = false
        }
    }
}
