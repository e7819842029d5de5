import QtQuick
import Vexa

// The home screen: one face for the state it is in (loading, playlists page
// or main frame) and the transient notices of its actions.
FocusScope {
    id: root
    objectName: "home-screen"

    required property VexaPlayerAppState app

    HomeScreenState {
        id: homeState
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
        visible: homeState.initialLoading || homeState.switchingSource
        message: homeState.initialLoading ? "Oynatma listesi ve yayınlar hazırlanıyor…"
                                          : "Oynatma listesi güncelleniyor…"
        progress: homeState.loadProgress
    }

    // The first import into an empty library covers the whole home.
    readonly property bool firstImport: !homeState.initialLoading && !homeState.switchingSource
                                        && homeState.libraryEmpty && homeState.importRunning

    // Pages a start seldom shows are made when first shown, not with the
    // home: every item made here lengthens the first frame.
    Loader {
        anchors.fill: parent
        active: root.firstImport
        visible: active
        focus: active
        sourceComponent: MobilePlaylistSetup {
            focus: true
            app: root.app
            progress: homeState.loadProgress
            saving: homeState.importSaving
            cancelHandler: () => homeState.cancelImport()
        }
    }

    Loader {
        anchors.fill: parent
        active: !homeState.initialLoading && !homeState.switchingSource && !root.firstImport
                && homeState.showPlaylists && !homeState.loading
        visible: active
        focus: active
        sourceComponent: HomePlaylistsPage {
            focus: true
            home: homeState
        }
    }

    HomeMainFrame {
        anchors.fill: parent
        visible: !homeState.initialLoading && !homeState.switchingSource && !root.firstImport
                 && !(homeState.showPlaylists && !homeState.loading)
        focus: visible
        home: homeState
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
