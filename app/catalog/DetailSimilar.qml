import QtQuick
import Vexa

// Up to twenty titles like this one; picking one shows it on this page.
FocusScope {
    id: root

    required property ContentDetailScreenState detail

    implicitHeight: 30 + heading.implicitHeight + 12 + 245

    Text {
        id: heading
        y: 30
        text: "Bunları da sevebilirsin"
        color: Theme.text
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightTitle
    }

    ListView {
        id: list
        objectName: "detail-similar"
        anchors.top: heading.bottom
        anchors.topMargin: 12
        width: parent.width
        height: 245
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        focus: true
        keyNavigationEnabled: true
        model: root.detail.similarModel

        delegate: PreviewFocus {
            required property var item
            required property string title
            objectName: "similar-" + item.id
            width: 145
            height: list.height
            focus: ListView.isCurrentItem
            onPressed: root.detail.pickSimilar(item)

            Rectangle {
                id: poster
                width: parent.width
                height: parent.height - caption.height - 8
                radius: 14
                color: Theme.card

                MediaArtwork {
                    anchors.fill: parent
                    address: item.artworkUri
                    fallbackIcon: "▶"
                    radius: 14
                }
            }

            Text {
                id: caption
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2 * Math.ceil(font.pixelSize * 1.3)
                text: item.displayTitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.text
                font.pixelSize: Theme.body
            }
        }
    }
}
