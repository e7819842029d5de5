import QtQuick
import QtQuick.Controls
import Vexa

// "TV Rehberi": a row per live channel with what runs now and next, the
// guide's refresh and each channel's full schedule. The home owns the guide
// and builds this page again whenever it changes.
FocusScope {
    id: root
    objectName: "epg-guide-screen"

    required property VexaPlayerAppState app
    property MediaItemListModel channels: null
    property var guide
    property bool loading: false
    property string message
    property var refreshHandler: null
    property var playHandler: null

    EpgGuideScreenState {
        id: rows
        channels: root.channels
    }

    // No guide yet leaves the rows without programme lines.
    Binding {
        target: rows
        property: "guide"
        value: root.guide
        when: root.guide !== undefined && root.guide !== null
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 72
        color: Theme.surface

        VexaButton {
            id: back
            objectName: "app-bar-back"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            glyph: "‹"
            text: Texts.qy("Geri")
            onPressed: Navigator.back()
            KeyNavigation.right: refresh
            KeyNavigation.down: list
        }

        Text {
            objectName: "app-bar-title"
            anchors.left: back.right
            anchors.leftMargin: 20
            anchors.right: refresh.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: "TV Rehberi"
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        SurfaceIconButton {
            id: refresh
            objectName: "epg-refresh"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: "refresh"
            tooltip: "Rehberi yenile"
            enabled: !root.loading
            onPressed: if (root.refreshHandler) root.refreshHandler()
            KeyNavigation.left: back
            KeyNavigation.down: list
        }
    }

    // An indeterminate bar across the page while the guide loads.
    Item {
        id: progress
        objectName: "epg-progress"
        anchors.top: bar.bottom
        width: parent.width
        visible: root.loading
        height: visible ? 4 : 0
        clip: true

        Rectangle {
            anchors.fill: parent
            color: Theme.accentSoft
        }

        Rectangle {
            id: runner
            width: parent.width / 3
            height: parent.height
            color: Theme.accent
            XAnimator on x {
                from: -runner.width
                to: progress.width
                duration: 1200
                loops: Animation.Infinite
                running: progress.visible
            }
        }
    }

    Text {
        id: messageText
        objectName: "epg-message"
        anchors.top: progress.bottom
        width: parent.width
        visible: root.message.length > 0
        height: visible ? implicitHeight : 0
        leftPadding: 24
        rightPadding: 24
        topPadding: 12
        bottomPadding: 4
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.message
        color: Theme.star
        font.pixelSize: Theme.body
    }

    ListView {
        id: list
        objectName: "epg-channels"
        anchors.top: messageText.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        width: Math.min(parent.width, 1100)
        anchors.horizontalCenter: parent.horizontalCenter
        clip: true
        focus: true
        model: rows
        keyNavigationEnabled: true
        spacing: 6
        bottomMargin: 24
        ScrollBar.vertical: ScrollBar {}
        Keys.onUpPressed: event => {
            if (currentIndex <= 0)
                refresh.enabled ? refresh.forceActiveFocus() : back.forceActiveFocus()
            else
                decrementCurrentIndex()
        }

        delegate: EpgGuideRow {
            required property var item
            required property string itemId
            required property string title
            required property string programme
            required property int lineCount
            required property int index
            objectName: "epg-row-" + itemId
            width: list.width - 32
            x: 16
            channelTitle: title
            programmeText: programme
            lines: lineCount
            focus: ListView.isCurrentItem
            onPressed: if (root.playHandler) root.playHandler(item)
            onScheduleRequested: root.showSchedule(item)
        }
    }

    function showSchedule(channel) {
        return Navigator.dialog("EpgScheduleDialog", {
            app: root.app,
            channel: channel,
            guide: root.guide,
            playHandler: () => { if (root.playHandler) root.playHandler(channel) }
        })
    }
}
