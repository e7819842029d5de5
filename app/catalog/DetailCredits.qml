import QtQuick
import Vexa

// The cast with portraits and the director.
FocusScope {
    id: root

    required property ContentDetailScreenState detail
    property bool compact: false

    implicitHeight: column.implicitHeight + 28

    Column {
        id: column
        y: 28
        width: parent.width
        spacing: 12

        Text {
            visible: castList.count > 0
            text: Texts.qy("Oyuncular")
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        ListView {
            id: castList
            objectName: "detail-cast"
            visible: count > 0
            width: parent.width
            height: root.compact ? 166 : 190
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            focus: true
            keyNavigationEnabled: true
            model: root.detail.cast

            delegate: PreviewFocus {
                id: member
                required property var modelData
                width: root.compact ? 108 : 132
                height: castList.height
                focus: ListView.isCurrentItem

                Rectangle {
                    id: portrait
                    width: parent.width
                    // The names keep their room whatever the text size; the
                    // picture takes what is left.
                    height: Math.max(40, member.height - 7 - name.implicitHeight - 2 - role.implicitHeight - 4)
                    radius: 12
                    color: Theme.card

                    MediaArtwork {
                        anchors.fill: parent
                        address: member.modelData.profileUri
                        fallbackIcon: "☺"
                        radius: 12
                    }
                }

                Text {
                    id: name
                    anchors.top: portrait.bottom
                    anchors.topMargin: 7
                    width: parent.width
                    text: member.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.text
                    font.pixelSize: Theme.body
                    font.weight: Theme.weightMedium
                }

                Text {
                    id: role
                    anchors.top: name.bottom
                    anchors.topMargin: 2
                    width: parent.width
                    // Keeps its line even when empty, so portraits align.
                    text: member.modelData.role.length > 0 ? member.modelData.role : " "
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.muted
                    font.pixelSize: Theme.bodySmall
                }
            }
        }

        Item {
            width: 1
            height: 6
            visible: root.detail.director.length > 0 && castList.count > 0
        }

        Row {
            objectName: "detail-director"
            visible: root.detail.director.length > 0
            spacing: 0

            Text {
                text: "Yönetmen: "
                color: Theme.muted
                font.pixelSize: 17
            }

            Text {
                text: root.detail.director
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 17
                font.weight: Theme.weightBold
            }
        }
    }
}
