import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// The pinned header of the home page: the chosen live channel playing
// inline, or the focused film with its trailer and main buttons. A new
// channel or film id builds a new preview with a player of its own.
FocusScope {
    id: header

    required property HomeScreenState home
    readonly property var item: home.headerItem
    readonly property bool live: home.headerMode === "live"
    readonly property string key: (live ? "home-live-" : "home-vod-preview-") + item.id
    readonly property QtObject collections: home.collections

    signal reveal(Item item)

    implicitHeight: 440

    Rectangle {
        id: surface
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        radius: 18
        color: header.live ? Theme.background : Theme.cardRaised

        // Rebuilt whenever the key changes, so the previous player goes with
        // the previous title.
        Loader {
            id: mediaSlot
            objectName: "home-header-media-slot"
            anchors.fill: parent
            focus: true
            property string shownKey: header.key

            function rebuild() {
                sourceComponent = null
                if (header.item.valid)
                    sourceComponent = header.live ? livePreview : vodPreview
            }

            onShownKeyChanged: rebuild()
            Component.onCompleted: rebuild()
        }
    }

    Component {
        id: livePreview

        LiveChannelPreview {
            objectName: header.key
            focus: true
            channel: header.item
            fullscreenHandler: function() { return header.home.playHeaderChannel(header.item) }
            multiViewHandler: function() { return header.home.openHeaderMultiView(header.item) }
            onActiveFocusChanged: if (activeFocus) header.reveal(header)
        }
    }

    Component {
        id: vodPreview

        FocusScope {
            id: vod
            objectName: "home-vod-preview"
            focus: true
            readonly property bool series: header.item.kind === 2

            Item {
                id: trailerBox
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.bottom: info.top
                anchors.bottomMargin: 6
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: trailerBox.width
                        height: trailerBox.height
                        radius: 18
                    }
                }

                TrailerBackdrop {
                    objectName: header.key
                    anchors.fill: parent
                    item: header.item
                    autoplay: header.collections ? header.collections.autoPreview : false
                    wifiOnly: header.collections ? header.collections.previewWifiOnly : true
                    startDelay: 500
                }
            }

            Column {
                id: info
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                anchors.bottomMargin: 12
                spacing: 5

                Text {
                    objectName: "home-header-title"
                    width: parent.width
                    text: header.item.displayTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.pixelSize: 17 * Theme.textScale
                    font.weight: Theme.weightHeadlineLarge
                }

                Row {
                    width: parent.width
                    spacing: 8

                    VexaButton {
                        id: playButton
                        objectName: "home-vod-play"
                        width: (parent.width - 8) / 2
                        height: 36
                        focus: true
                        filled: true
                        glyph: vod.series ? "☰" : "▶"
                        text: vod.series ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                        onPressed: vod.series ? header.home.showItemSeasons(header.item)
                                              : header.home.playItem(header.item)
                        onActiveFocusChanged: if (activeFocus) header.reveal(header)
                        KeyNavigation.right: detailsButton
                        KeyNavigation.down: actions.visible ? actions : null
                    }

                    VexaButton {
                        id: detailsButton
                        objectName: "home-vod-details"
                        width: (parent.width - 8) / 2
                        height: 36
                        glyph: "i"
                        text: Texts.qy("Hakkında")
                        onPressed: header.home.showItemDetails(header.item)
                        onActiveFocusChanged: if (activeFocus) header.reveal(header)
                        KeyNavigation.left: playButton
                        KeyNavigation.down: actions.visible ? actions : null
                    }
                }

                Row {
                    spacing: 6

                    RatingBadge {
                        objectName: "home-header-rating"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: header.item.rating > 0
                        rating: header.item.rating
                        compact: true
                    }

                    MediaDownloadButton {
                        item: header.item
                    }

                    CollectionActions {
                        id: actions
                        item: header.item
                        collections: header.collections
                        KeyNavigation.up: playButton
                        onActiveFocusChanged: if (activeFocus) header.reveal(header)
                    }
                }
            }
        }
    }
}
