import QtQuick
import QtQuick.Controls
import Vexa

// The live channels while one plays: two tabs, a category choice, a search
// over titles and programme lines, and rows of fixed height built only when
// shown. Picking a row hands its id to `selected`.
FocusScope {
    id: panel
    objectName: "playback-channel-panel"

    required property PlaybackChannelPanelState channels
    signal selected(string id)
    signal closeRequested

    function reveal(takeFocus) {
        Qt.callLater(() => {
            if (list.height > 0 && list.count > 0) {
                const offset = panel.channels.revealOffset(list.height)
                list.contentY = Math.max(0, Math.min(offset, list.contentHeight - list.height))
            }
            if (takeFocus && list.count > 0)
                list.forceActiveFocus()
        })
    }

    Connections {
        target: panel.channels
        function onFilterChanged() { panel.reveal(false) }
        function onSelected(id) { panel.selected(id) }
    }

    Component.onCompleted: reveal(false)

    Column {
        id: header
        width: parent.width
        spacing: 12

        Item {
            objectName: "playback-channel-tabs"
            width: parent.width
            height: 48

            Row {
                id: tabs
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter

                VexaButton {
                    id: channelsTab
                    objectName: "playback-channels-tab"
                    text: Texts.qy("Kanallar")
                    filled: !panel.channels.myList
                    onPressed: panel.channels.myList = false
                    KeyNavigation.right: myListTab
                    Keys.onDownPressed: (panel.channels.myList ? search : category).forceActiveFocus()
                }

                VexaButton {
                    id: myListTab
                    objectName: "playback-my-list-tab"
                    glyph: "★"
                    text: Texts.qy("Listem")
                    filled: panel.channels.myList
                    onPressed: panel.channels.myList = true
                    KeyNavigation.left: channelsTab
                    Keys.onDownPressed: (panel.channels.myList ? search : category).forceActiveFocus()
                }
            }

            PlayerIconButton {
                objectName: "playback-channel-close"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                tooltip: Texts.qy("Kapat")
                onActivated: panel.closeRequested()
            }
        }

        ComboBox {
            id: category
            objectName: "playback-channel-category"
            visible: !panel.channels.myList
            width: parent.width
            height: 48
            model: panel.channels.categoryChoices
            textRole: "label"
            valueRole: "value"
            currentIndex: Math.max(0, indexOfValue(panel.channels.category))
            onActivated: index => panel.channels.category = valueAt(index)
            Keys.onUpPressed: channelsTab.forceActiveFocus()
            Keys.onDownPressed: search.forceActiveFocus()
            font.pixelSize: Theme.body

            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.card
                border.width: category.activeFocus ? Theme.focusBorder : 1
                border.color: category.activeFocus ? Theme.accent : Theme.outline
            }
            indicator: Image {
                x: category.width - width - 14
                y: (category.height - height) / 2
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
                cache: false
                source: "assets/player/chevron-down.svg"
                rotation: category.popup.visible ? 180 : 0
            }
            contentItem: Text {
                leftPadding: 18
                rightPadding: category.indicator.width + 24
                text: category.displayText
                color: Theme.text
                font: category.font
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
        }

        TextField {
            id: search
            objectName: "playback-channel-search"
            width: parent.width
            height: 48
            leftPadding: 48
            placeholderText: Texts.qy("Kanal veya program ara")
            placeholderTextColor: Theme.muted
            color: Theme.text
            font.pixelSize: Theme.body
            text: panel.channels.search
            onTextEdited: panel.channels.search = text
            onAccepted: panel.reveal(true)
            Keys.onUpPressed: (panel.channels.myList ? myListTab : category).forceActiveFocus()
            Keys.onDownPressed: panel.reveal(true)

            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.card
                border.width: search.activeFocus ? Theme.focusBorder : 1
                border.color: search.activeFocus ? Theme.accent : Theme.outline
            }

            Image {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                cache: false
                sourceSize: Qt.size(40, 40)
                source: "assets/player/search.svg"
                opacity: 0.7
            }
        }
    }

    ListView {
        id: list
        objectName: "playback-channel-results"
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: panel.channels
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        highlightFollowsCurrentItem: false
        ScrollBar.vertical: ScrollBar {}

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
                const moved = panel.channels.moveHighlight(event.key === Qt.Key_Up ? -1 : 1)
                if (!moved)
                    search.forceActiveFocus()
                else
                    panel.reveal(false)
                event.accepted = true
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                       || event.key === Qt.Key_Select) {
                panel.channels.activateHighlighted()
                event.accepted = true
            }
        }

        delegate: Item {
            id: row
            required property int index
            required property string channelId
            required property string title
            required property string line
            required property bool favourite
            required property bool current
            readonly property bool highlighted: list.activeFocus && index === panel.channels.highlighted
            objectName: "playback-channel-" + channelId
            width: ListView.view.width
            height: 72

            Rectangle {
                x: 0
                y: 4
                width: row.width
                height: row.height - 8
                radius: Theme.cardRadius
                color: row.current || row.highlighted ? Theme.accentSoft : (tap.hovered ? Theme.cardRaised : "transparent")
                border.width: row.highlighted ? Theme.focusBorder : 0
                border.color: Theme.accent
            }

            Image {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                cache: false
                sourceSize: Qt.size(48, 48)
                source: row.current ? "assets/player/play.svg" : "assets/player/live-tv.svg"
                opacity: row.current ? 1 : 0.75
            }

            Column {
                x: 56
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - x - (row.favourite ? 48 : 16)
                spacing: 3

                Text {
                    width: parent.width
                    text: row.title
                    color: Theme.text
                    font.pixelSize: Theme.bodyLarge
                    font.weight: row.current ? Theme.weightBold : Theme.weightMedium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Text {
                    width: parent.width
                    visible: text.length > 0
                    text: row.line
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Text {
                visible: row.favourite
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "★"
                color: Theme.star
                font.pixelSize: Theme.titleMedium
            }

            HoverHandler {
                id: tap
            }

            TapHandler {
                onTapped: panel.channels.activate(row.channelId)
            }
        }

        Text {
            objectName: "playback-channel-empty"
            anchors.centerIn: parent
            width: parent.width - 48
            visible: list.count === 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.channels.emptyText
            color: Theme.muted
            font.pixelSize: Theme.body
        }
    }
}
