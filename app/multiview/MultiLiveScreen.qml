import QtQuick
import QtQuick.Controls
import Vexa

// Up to four catalogue items playing at once, one of them heard. Under the
// grid the viewer searches the catalogue or picks a suggestion to fill the
// slots.
FocusScope {
    id: root
    objectName: "multi-live-screen"

    required property VexaPlayerAppState app
    // Placed in the first slot.
    property var firstItem
    // Plays an item in the full player; may answer a task that completes when
    // the player is closed.
    property var playHandler: null

    readonly property alias screenState: multi
    // While the grid is in full screen a back request leaves it instead.
    readonly property bool refusesPop: multi.gridFullscreen
    readonly property bool wide: multi.wideAt(width)

    MultiLiveScreenState {
        id: multi
        services: root.app ? root.app.services : null
        firstItem: root.firstItem
        playHandler: root.playHandler
    }

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root)
                multi.interceptBack()
        }
    }

    Keys.onEscapePressed: event => {
        if (multi.gridFullscreen)
            multi.setGridFullscreen(false)
        else
            Navigator.back()
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    MultiLiveTopBar {
        id: topBar
        width: parent.width
        visible: !multi.gridFullscreen
        height: visible ? implicitHeight : 0
        screenState: multi
    }

    Flickable {
        id: body
        objectName: "multi-live-body"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: !multi.gridFullscreen
        contentHeight: bodyColumn.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        Column {
            id: bodyColumn
            y: 20
            x: (body.width - width) / 2
            width: Math.min(body.width - 24, root.wide ? 1280 : body.width)
            spacing: 18

            Item {
                id: frame
                readonly property real maxWidth: multi.gridMaxWidth(body.width)
                readonly property real aspect: multi.expandedSlot >= 0 ? 16 / 9 : multi.gridAspect(multi.slotCount, !root.wide)
                readonly property real fitWidth: Math.min(maxWidth, Math.max(240, body.height - 96) * aspect)
                anchors.horizontalCenter: parent.horizontalCenter
                width: fitWidth
                height: fitWidth / aspect

            }

            MultiContentPicker {
                width: parent.width
                screenState: multi
                wide: root.wide
            }
        }
    }

    Item {
        id: fullHolder
        anchors.fill: parent
        anchors.margins: 8
        visible: multi.gridFullscreen
    }

    // One grid for both places, so that going full screen keeps the tiles
    // and their players.
    MultiLiveGrid {
        id: grid
        parent: multi.gridFullscreen ? fullHolder : frame
        anchors.fill: parent
        screenState: multi
        stacked: multi.gridFullscreen ? root.height > root.width : !root.wide
        onChooseRequested: slot => root.choose(slot)
    }

    SurfaceIconButton {
        objectName: "multi-live-exit-fullscreen"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 12
        visible: multi.gridFullscreen
        icon: "fullscreen-exit"
        tooltip: "Çoklu tam ekrandan çık"
        onPressed: multi.setGridFullscreen(false)
    }

    Rectangle {
        objectName: "multi-live-notice"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        visible: multi.notice.length > 0
        width: noticeText.implicitWidth + 40
        height: noticeText.implicitHeight + 24
        radius: height / 2
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline

        Text {
            id: noticeText
            anchors.centerIn: parent
            text: multi.notice
            color: Theme.text
            font.pixelSize: Theme.body
        }
    }

    function choose(slot) {
        Navigator.open("MultiContentSearch", { app: root.app, screenState: multi }).then(result => {
            if (result && result.valid)
                multi.chooseFor(slot, result)
        })
    }
}
