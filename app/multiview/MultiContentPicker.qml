import QtQuick
import QtQuick.Controls
import Vexa

// Under the grid: the search field, its heading and the suggestion cards.
Column {
    id: picker

    required property MultiLiveScreenState screenState
    property bool wide: true
    readonly property int columns: wide ? 6 : 3
    readonly property real cardAspect: wide ? 1.35 : 0.68

    spacing: 14

    TextField {
        id: search
        objectName: "multi-content-search"
        width: parent.width
        height: 52
        leftPadding: 48
        placeholderText: "Canlı yayın, film veya dizi ara"
        placeholderTextColor: Theme.muted
        color: Theme.text
        font.pixelSize: Theme.bodyLarge
        text: picker.screenState.searchText
        onTextEdited: picker.screenState.searchText = text
        background: Rectangle {
            radius: Theme.fieldRadius
            color: Theme.card
            border.width: search.activeFocus ? 2 : 1
            border.color: search.activeFocus ? Theme.accent : Theme.outline
        }

        Image {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            opacity: 0.7
            sourceSize: Qt.size(48, 48)
            cache: false
            source: "qrc:/qt/qml/Vexa/assets/icons/search.svg"
        }
    }

    Text {
        objectName: "multi-content-heading"
        text: picker.screenState.heading
        color: Theme.text
        font.pixelSize: Theme.titleMedium
        font.weight: Theme.weightTitle
    }

    GridView {
        id: cards
        objectName: "multi-suggestions"
        // One gap wider than the column, so that every row holds all its
        // cells with their trailing gap.
        width: parent.width + columnGap
        interactive: false
        readonly property real columnGap: 12
        readonly property real rowGap: 14
        cellWidth: Math.floor(width / picker.columns)
        cellHeight: (cellWidth - columnGap) / picker.cardAspect + rowGap
        height: Math.ceil(count / picker.columns) * cellHeight
        model: picker.screenState.suggestions
        keyNavigationEnabled: true
        activeFocusOnTab: true

        delegate: MultiSuggestionCard {
            required property var item
            required property string title
            required property string subtitle
            required property string artwork
            required property int kind
            required property string itemId
            objectName: "multi-suggestion-" + itemId
            width: cards.cellWidth - cards.columnGap
            height: cards.cellHeight - cards.rowGap
            cardTitle: title
            cardSubtitle: subtitle
            cardArtwork: artwork
            cardKind: kind
            focus: GridView.isCurrentItem
            onPressed: picker.screenState.assign(item)
        }
    }
}
