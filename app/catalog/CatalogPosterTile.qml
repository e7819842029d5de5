import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// One poster of a shelf or grid: artwork card, title and subtitle. What it
// shows and does is decided by the browser.
PreviewFocus {
    id: tile

    property string title
    property string subtitle
    property string artworkUri
    property int kind: 1
    property bool folder: false
    property string itemId
    property var collections: null
    // Shows the list toggle and, with showDetails, the details button.
    property bool hasItem: false
    property bool showDetails: false
    property bool showLocation: false

    signal tapped
    signal detailsClicked
    signal locationClicked
    signal gainedFocus
    signal listToggled

    readonly property bool live: kind === 0
    readonly property bool inList: collections !== null && itemId.length > 0
        && collections.myList.length >= 0 && collections.isInList(itemId)

    radius: 12
    longPressEnabled: itemId.length > 0
    onLongPressed: tile.listToggled()
    implicitHeight: card.height + 9 + titleText.height + (subtitleRow.visible ? 5 + subtitleRow.height : 0)
    onPressed: tile.tapped()
    // Focus that a pointer tap brings is not the viewer moving the focus:
    // the tap itself decides what happens.
    property bool pointerDown: false
    onActiveFocusChanged: if (activeFocus && !pointerDown) tile.gainedFocus()

    PointHandler {
        onActiveChanged: {
            if (active)
                tile.pointerDown = true
            else
                Qt.callLater(() => tile.pointerDown = false)
        }
    }

    RectangularGlow {
        anchors.fill: card
        anchors.topMargin: 4
        glowRadius: 6
        cornerRadius: 11 + glowRadius
        color: "#000000"
        opacity: 0.55
    }

    Rectangle {
        id: card
        width: tile.width
        height: tile.live ? width / 1.6 : width * 1.5
        radius: 11
        color: Theme.card
        clip: true
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: card.width
                height: card.height
                radius: 11
            }
        }

        CatalogTileArtwork {
            anchors.fill: parent
            anchors.margins: tile.live ? 10 : 0
            source: tile.artworkUri
            contain: tile.live
            fallbackGlyph: tile.folder ? "▤" : tile.live ? "◉" : "▶"
        }

        Rectangle {
            objectName: tile.itemId.length > 0 ? "list-star-" + tile.itemId : ""
            visible: tile.inList
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 26
            height: 26
            radius: 13
            color: "#99000000"
            Text {
                anchors.centerIn: parent
                text: "★"
                color: Theme.star
                font.pixelSize: 16
            }
        }

        Rectangle {
            id: actionBar
            visible: tile.hasItem && !tile.live
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 3
            height: 30
            radius: 15
            color: "#B3000000"

            Row {
                anchors.centerIn: parent
                spacing: 14

                Text {
                    objectName: "watchlist-" + tile.itemId
                    text: tile.inList ? "✓" : "+"
                    color: Theme.text
                    font.pixelSize: 17
                    font.weight: Theme.weightBold
                    anchors.verticalCenter: parent.verticalCenter
                    TapHandler {
                        onTapped: tile.listToggled()
                    }
                }

                Text {
                    objectName: tile.showDetails ? "details-" + tile.itemId : ""
                    visible: tile.showDetails
                    text: "i"
                    color: Theme.text
                    font.pixelSize: 17
                    anchors.verticalCenter: parent.verticalCenter
                    CatalogToolTip { text: Texts.qy("Hakkında") }
                    TapHandler { onTapped: tile.detailsClicked() }
                }
            }
        }
    }

    Text {
        id: titleText
        y: card.height + 9
        width: tile.width
        text: tile.title
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.body
        font.weight: Theme.weightBold
        lineHeight: 1.2
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
    }

    Row {
        id: subtitleRow
        visible: tile.subtitle.length > 0
        y: titleText.y + titleText.height + 5
        width: tile.width
        spacing: 4

        Text {
            width: parent.width - (locationButton.visible ? locationButton.width + 4 : 0)
            text: tile.subtitle
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: locationButton
            objectName: tile.showLocation ? "location-" + tile.itemId : ""
            visible: tile.showLocation
            text: "➜"
            color: Theme.accent
            font.pixelSize: 15
            CatalogToolTip { text: "Kategorisine git" }
            TapHandler { onTapped: tile.locationClicked() }
        }
    }
}
