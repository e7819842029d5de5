import QtQuick
import Vexa

// One catalogue card: artwork, title and, for continue watching, the watch
// state with its options. Choosing runs choose(); gaining focus runs
// gotFocus().
PreviewFocus {
    id: card

    property var item
    property string title
    property string artworkUri
    // Shown instead of the artwork on continue-watching cards when given.
    property string backdropUri
    property bool live: false
    property bool withProgress: false
    property real ratio: 0
    property string watchState
    property string location
    // The list star follows the collections when given, else this flag.
    property QtObject collections: null
    property bool inList: false
    // The height of the row the card sits in: a row lower than its poster
    // (the live shelf) keeps the title visible.
    property real rowHeight: Infinity

    readonly property string itemId: item ? item.id : ""
    readonly property string shownArtwork: withProgress && backdropUri.length > 0 ? backdropUri
                                                                                   : artworkUri

    signal choose
    signal gotFocus
    signal restart
    signal removeEntry
    signal goToCategory

    radius: 10
    focusScale: 1.04
    longPressEnabled: true
    implicitWidth: 150
    implicitHeight: art.height + 9 + titleText.implicitHeight + (footer.visible ? 4 + footer.height : 0)

    onPressed: card.choose()
    onActiveFocusChanged: if (activeFocus) card.gotFocus()

    Rectangle {
        id: art
        width: card.width
        readonly property real room: card.rowHeight - 9 - titleText.implicitHeight
        height: card.withProgress ? width * 9 / 16 : Math.min(width * 3 / 2, room)
        radius: 10
        color: Theme.card

        MediaArtwork {
            objectName: "card-artwork"
            anchors.fill: parent
            anchors.margins: card.live ? 12 : 0
            address: card.shownArtwork
            radius: card.live ? 0 : 10
            fallbackIcon: card.live ? "▣" : "▶"
            fillMode: card.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        }

        Rectangle {
            visible: card.withProgress
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            height: 4
            radius: 2
            color: Theme.scrim

            Rectangle {
                objectName: "card-progress"
                width: parent.width * Math.max(0, Math.min(1, card.ratio))
                height: parent.height
                radius: 2
                color: Theme.secondary
            }
        }

        ListStarBadge {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            collections: card.collections
            itemId: card.itemId
        }

        Rectangle {
            visible: card.collections === null && card.inList
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 26
            height: 26
            radius: 13
            color: Theme.scrim
            Text {
                anchors.centerIn: parent
                text: "★"
                color: Theme.star
                font.pixelSize: 16
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Theme.secondary
            opacity: card.focused ? 0.22 : 0
        }
    }

    Text {
        id: titleText
        objectName: "card-title"
        anchors.top: art.bottom
        anchors.topMargin: 9
        width: card.width
        text: card.title.length > 0 ? card.title : (card.item ? card.item.title : "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.text
        font.pixelSize: 14 * Theme.textScale
        font.weight: Theme.weightMedium
    }

    Row {
        id: footer
        visible: card.withProgress || card.location.length > 0
        anchors.top: titleText.bottom
        anchors.topMargin: 4
        width: card.width
        spacing: 4
        height: 20

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (optionsButton.visible ? optionsButton.width + 4 : 0)
            text: card.withProgress ? card.watchState : card.location
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: 12 * Theme.textScale
        }

        Text {
            id: optionsButton
            objectName: card.withProgress ? "continue-options-" + card.itemId : "category-link"
            anchors.verticalCenter: parent.verticalCenter
            visible: card.withProgress || card.location.length > 0
            text: card.withProgress ? "⋮" : "↗"
            color: Theme.muted
            font.pixelSize: 16
            TapHandler {
                onTapped: card.withProgress ? card.openOptions() : card.goToCategory()
            }
            CatalogToolTip {
                text: card.withProgress ? "İzleme seçenekleri" : "Kategorisine git"
            }
        }
    }

    // Built on first use: most cards never open it.
    Loader {
        id: menuLoader
        active: false
        sourceComponent: HomeCardMenu {
            onRestart: card.restart()
            onRemoveEntry: card.removeEntry()
        }
        onLoaded: item.open()
    }

    function openOptions() {
        if (menuLoader.active)
            menuLoader.item.open()
        else
            menuLoader.active = true
    }

    Keys.onMenuPressed: if (card.withProgress) card.openOptions()
}
