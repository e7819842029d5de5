import QtQuick
import QtQuick.Controls
import Vexa

// Connects to one SMB share over SMB 3, walks its folders and hands a
// chosen media file to the file callback. Left with the title bar's back
// control; nothing typed here is kept.
FocusScope {
    id: root
    objectName: "smb-browser"

    required property VexaPlayerAppState app
    // An SmbFileOpener, or a function (session, path).
    property var fileChosenHandler: null
    readonly property SmbBrowserScreenState browserState: smbState

    SmbBrowserScreenState {
        id: smbState
        fileChosenHandler: root.fileChosenHandler
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: "Yerel ağ • SMB3"
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 24
        x: Math.max(24, (parent.width - width) / 2)
        width: Math.min(parent.width - 48, 760)

        SmbConnectForm {
            id: form
            visible: !smbState.connected
            width: parent.width
            browser: smbState
            focus: !smbState.connected
        }

        SmbFolderView {
            id: folder
            visible: smbState.connected
            width: parent.width
            height: parent.height - footer.height - 16
            browser: smbState
            focus: smbState.connected
        }

        Column {
            id: footer
            y: smbState.connected ? folder.height + 8 : form.height + 16
            width: parent.width
            spacing: 10

            VexaProgressBar {
                objectName: "smb-progress"
                visible: smbState.busy
                width: parent.width
                height: 4
                indeterminate: true
            }

            Text {
                objectName: "smb-error"
                visible: smbState.error.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: smbState.error
                color: Theme.recording
                font.pixelSize: Theme.body
                font.weight: Theme.weightMedium
            }
        }
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            Navigator.back()
            event.accepted = true
        }
    }

    Component.onCompleted: form.focusFirst()
}
