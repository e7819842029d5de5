import QtQuick
import Vexa

// One catalogue card: artwork, title and, for continue watching, the watch
// state with its options. Choosing runs choose(); gaining focus runs
// focused().
PreviewFocus {
    id: card

    property var item
    property string title
    property string artworkUri
    property bool live: false
    property bool withProgress: false
    property real ratio: 0
    property string watchState
    property string location
    property bool inList: false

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
        height: card.withProgress ? width * 9 / 16 : width * 3 / 2
        radius: 10
        color: Theme.card
        clip: true

        Image {
            id: picture
            anchors.fill: parent
            source: card.artworkUri.startsWith("http") ? card.artworkUri : ""
            asynchronous: true
            cache: true
            sourceSize.width: 384
            sourceSize.height: 384
            fillMode: card.live ? Image.PreserveAspectFit : Image.PreserveAspectCrop
            anchors.margins: card.live ? 14 : 0
        }

        Column {
            anchors.centerIn: parent
            spacing: 4
            visible: picture.status !== Image.Ready
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.live ? "▣" : "▶"
                color: Theme.muted
                font.pixelSize: 30
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Görsel yok"
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }

        Rectangle {
            visible: card.withProgress
            anchors.bottom: parent.bottom
            width: parent.width
            height: 4
            color: "#80000000"
            Rectangle {
                width: parent.width * Math.max(0, Math.min(1, card.ratio))
                height: parent.height
                color: Theme.secondary
            }
        }

        Rectangle {
            visible: card.inList
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            width: 22
            height: 22
            radius: 11
            color: "#cc000000"
            Text {
                anchors.centerIn: parent
                text: "★"
                color: Theme.star
                font.pixelSize: 13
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
        anchors.top: art.bottom
        anchors.topMargin: 9
        width: card.width
        text: card.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.text
        font.pixelSize: Theme.body
        font.weight: Theme.weightMedium
    }

    Row {
        id: footer
        visible: card.withProgress || card.location.length > 0
        anchors.top: titleText.bottom
        anchors.topMargin: 4
        width: card.width
        spacing: 4
        height: 18

        Text {
            width: parent.width - (optionsButton.visible ? optionsButton.width + 4 : 0)
            text: card.withProgress ? card.watchState : card.location
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }

        Text {
            id: optionsButton
            objectName: card.withProgress ? "continue-options-" + (card.item ? card.item.id : "") : "category-link"
            visible: card.withProgress || card.location.length > 0
            text: card.withProgress ? "⋮" : "↗"
            color: Theme.muted
            font.pixelSize: 16
            TapHandler {
                onTapped: card.withProgress ? menu.open() : card.goToCategory()
            }
        }
    }

    HomeCardMenu {
        id: menu
        onRestart: card.restart()
        onRemoveEntry: card.removeEntry()
    }

    Keys.onMenuPressed: if (card.withProgress) menu.open()
}
