import QtQuick
import Vexa

// The pinned header of the home page: the chosen film with its buttons, or
// the live channel. The live picture and the trailer are placed by their own
// widgets in the slot below; until then the artwork stands in.
FocusScope {
    id: header

    required property HomeScreenState home
    readonly property var item: home.headerItem
    readonly property bool live: home.headerMode === "live"

    signal reveal(Item item)

    implicitHeight: 440

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        radius: 18
        color: header.live ? Theme.background : Theme.cardRaised

        Item {
            id: stage
            objectName: header.live ? "home-live-" + header.item.id : "home-vod-preview-" + header.item.id
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: info.top
            anchors.bottomMargin: 6

            Rectangle {
                anchors.fill: parent
                radius: 18
                color: Theme.card
                clip: true

                Image {
                    id: backdrop
                    anchors.fill: parent
                    source: {
                        const uri = header.item.backdropUri || header.item.artworkUri
                        return uri && uri.startsWith("http") ? uri : ""
                    }
                    asynchronous: true
                    cache: true
                    sourceSize.width: 1280
                    fillMode: header.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                }

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: parent.height * 0.3
                    color: "#90000000"
                }

                Text {
                    visible: header.live
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    text: "● CANLI • SESSİZ"
                    color: Theme.recording
                    font.pixelSize: Theme.bodySmall
                    font.weight: Theme.weightBold
                }
            }

            // The live preview or the trailer backdrop goes here.
            Loader {
                id: mediaSlot
                objectName: "home-header-media-slot"
                anchors.fill: parent
                active: false
            }
        }

        Column {
            id: info
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 14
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
                visible: !header.live

                VexaButton {
                    id: playButton
                    objectName: "home-vod-play"
                    width: (parent.width - 8) / 2
                    height: 36
                    filled: true
                    glyph: header.item.kind === 2 ? "☰" : "▶"
                    text: header.item.kind === 2 ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                    onPressed: header.item.kind === 2 ? header.home.showItemSeasons(header.item)
                                                      : header.home.playItem(header.item)
                    onActiveFocusChanged: if (activeFocus) header.reveal(header)
                }

                VexaButton {
                    objectName: "home-vod-details"
                    width: (parent.width - 8) / 2
                    height: 36
                    glyph: "ⓘ"
                    text: Texts.qy("Hakkında")
                    onPressed: header.home.showItemDetails(header.item)
                    onActiveFocusChanged: if (activeFocus) header.reveal(header)
                }
            }

            Row {
                spacing: 6
                visible: !header.live

                Text {
                    objectName: "home-header-rating"
                    visible: header.item.rating > 0
                    text: "★ " + header.item.rating.toFixed(1) + " / 10"
                    color: Theme.star
                    font.pixelSize: Theme.bodySmall
                }

                VexaButton {
                    objectName: "watchlist-" + header.item.id
                    height: 32
                    labelSize: Theme.bodySmall
                    visible: !header.item.live
                    text: header.home.collections && header.home.collections.myList.indexOf(header.item.id) >= 0
                          ? "Listemde" : Texts.qy("Listeme ekle")
                    onPressed: header.home.toggleCardList(header.item.id)
                    onActiveFocusChanged: if (activeFocus) header.reveal(header)
                }
            }

            Row {
                spacing: 8
                visible: header.live

                VexaButton {
                    objectName: "home-live-play"
                    height: 36
                    filled: true
                    glyph: "⛶"
                    text: "Tam ekran izle"
                    onPressed: header.home.playItem(header.item)
                    onActiveFocusChanged: if (activeFocus) header.reveal(header)
                }

                VexaButton {
                    objectName: "home-live-multiview"
                    height: 36
                    glyph: "⊞"
                    text: "Çoklu ekran"
                    onPressed: header.home.openLiveMultiView(header.item)
                    onActiveFocusChanged: if (activeFocus) header.reveal(header)
                }
            }
        }
    }
}
