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
    // The tile's item (grid tiles): shows the action bar.
    property var item
    property var collections: null
    readonly property bool hasItem: item !== undefined && item !== null && item.valid
    property bool showDetails: false
    property bool showLocation: false

    signal tapped
    signal detailsClicked
    signal locationClicked
    signal gainedFocus
    signal listToggled

    readonly property bool live: kind === 0
    // The action bar keeps the poster's own lettering clear until the
    // viewer points at the tile or moves the focus onto it.
    readonly property bool actionsShown: focused || hover.hovered
                                         || (actionBar.item !== null && actionBar.item.focusInside)

    radius: 12
    longPressEnabled: itemId.length > 0
    onLongPressed: tile.listToggled()
    implicitHeight: card.height + 9 + titleText.height + (subtitleRow.visible ? 5 + subtitleRow.height : 0)
    onPressed: if (!controlDown) tile.tapped()
    // Focus that a pointer tap brings is not the viewer moving the focus:
    // the tap itself decides what happens.
    property bool pointerDown: false
    // A tap on one of the tile's own buttons is not also a tap on the tile.
    property bool controlDown: false

    function holdControl(active) {
        if (active)
            controlDown = true
        else
            Qt.callLater(() => tile.controlDown = false)
    }
    onActiveFocusChanged: if (activeFocus && !pointerDown) tile.gainedFocus()

    HoverHandler {
        id: hover
    }

    PointHandler {
        onActiveChanged: {
            if (active)
                tile.pointerDown = true
            else
                Qt.callLater(() => tile.pointerDown = false)
        }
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

        MediaArtwork {
            anchors.fill: parent
            anchors.margins: tile.live ? 10 : 0
            address: tile.artworkUri
            fillMode: tile.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            fallbackIcon: tile.folder ? "▤" : tile.live ? "◉" : "▶"
        }

        ListStarBadge {
            objectName: tile.itemId.length > 0 ? "list-star-" + tile.itemId : ""
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            collections: tile.collections
            itemId: tile.itemId
        }

        // Made when the viewer first points at or focuses the tile, then kept
        // for its fade: a grid scrolled past makes none.
        Loader {
            id: actionBar
            active: tile.hasItem && (tile.actionsShown || status === Loader.Ready)
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 3
            sourceComponent: Component {
                Rectangle {
                    readonly property bool focusInside: actions.activeFocus || detailsButton.activeFocus
                    visible: actions.offered || tile.showDetails
                    opacity: tile.actionsShown ? 1 : 0
                    // Hidden, it lets a tap reach the tile instead of its buttons.
                    enabled: tile.actionsShown
                    Behavior on opacity { NumberAnimation { duration: Theme.focusAnimationMs } }
                    height: 38
                    radius: height / 2
                    color: "#B3000000"

                    PointHandler {
                        onActiveChanged: tile.holdControl(active)
                    }

                    Row {
                        anchors.centerIn: parent
                        spacing: 6

                        CollectionActions {
                            id: actions
                            anchors.verticalCenter: parent.verticalCenter
                            item: tile.hasItem ? tile.item : undefined
                            collections: tile.collections
                            compact: true
                        }

                        CatalogIconButton {
                            id: detailsButton
                            objectName: visible ? "details-" + tile.itemId : ""
                            visible: tile.showDetails
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "icons/info"
                            iconSize: 17
                            tooltip: Texts.qy("Hakkında")
                            onPressed: tile.detailsClicked()
                        }
                    }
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
            width: parent.width - (locationButton.active ? locationButton.width + 4 : 0)
            text: tile.subtitle
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 12
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        // Made between frames: a search that starts shows it on every tile
        // at once.
        Loader {
            id: locationButton
            active: tile.showLocation
            asynchronous: true
            visible: active
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Component {
                CatalogIconButton {
                    objectName: "location-" + tile.itemId
                    glyph: "➜"
                    glyphColor: Theme.accent
                    iconSize: 17
                    tooltip: "Kategorisine git"
                    onPressed: tile.locationClicked()

                    PointHandler {
                        onActiveChanged: tile.holdControl(active)
                    }
                }
            }
        }
    }
}
