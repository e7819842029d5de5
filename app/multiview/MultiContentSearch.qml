import QtQuick
import QtQuick.Controls
import Vexa

// The full-page search that fills one multi-view slot; closes with the
// chosen item, or with nothing through the back arrow.
FocusScope {
    id: page
    objectName: "multi-content-search-page"

    required property VexaPlayerAppState app
    required property MultiLiveScreenState screenState

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 72
        color: Theme.surface

        SurfaceIconButton {
            id: back
            objectName: "multi-search-back"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: "back"
            tooltip: Texts.qy("Geri")
            onPressed: Navigator.pop()
        }

        TextField {
            id: query
            objectName: "multi-search-query"
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.right: clear.visible ? clear.left : parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            height: 48
            focus: true
            placeholderText: "Canlı yayın, film veya dizi ara"
            placeholderTextColor: Theme.muted
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            background: Rectangle {
                radius: Theme.fieldRadius
                color: Theme.card
                border.width: query.activeFocus ? 2 : 1
                border.color: query.activeFocus ? Theme.accent : Theme.outline
            }
            onTextChanged: page.screenState.searchFor(text)
            Keys.onDownPressed: results.forceActiveFocus()
        }

        SurfaceIconButton {
            id: clear
            objectName: "multi-search-clear"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: query.text.length > 0
            icon: "close"
            tooltip: "Temizle"
            onPressed: query.text = ""
        }
    }

    ListView {
        id: results
        objectName: "multi-search-results"
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: 8
        width: parent.width
        clip: true
        model: page.screenState.searchResults
        keyNavigationEnabled: true
        ScrollBar.vertical: ScrollBar {}
        Keys.onUpPressed: event => {
            if (currentIndex <= 0)
                query.forceActiveFocus()
            else
                decrementCurrentIndex()
        }

        delegate: PreviewFocus {
            id: row
            required property var item
            required property string itemId
            required property string title
            required property string subtitle
            required property string artwork
            required property int kind
            required property int index
            objectName: "multi-search-row-" + itemId
            width: results.width - 32
            x: 16
            height: 72
            focus: ListView.isCurrentItem
            onPressed: Navigator.pop(item)

            Rectangle {
                width: row.width
                height: row.height
                radius: Theme.cardRadius
                color: row.focused ? Theme.cardRaised : "transparent"

                SurfaceArtwork {
                    id: thumb
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    source: row.artwork
                    kind: row.kind
                    iconSize: 24
                }

                Column {
                    anchors.left: thumb.right
                    anchors.leftMargin: 14
                    anchors.right: addIcon.left
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.bodyLarge
                        font.weight: Theme.weightBold
                    }
                    Text {
                        width: parent.width
                        text: row.subtitle
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.muted
                        font.pixelSize: Theme.bodySmall
                    }
                }

                Image {
                    id: addIcon
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    sourceSize: Qt.size(48, 48)
                    cache: false
                    source: "qrc:/qt/qml/Vexa/assets/icons/add.svg"
                }
            }
        }
    }

    Keys.onEscapePressed: Navigator.pop()
    Component.onCompleted: page.screenState.searchFor("")
}
