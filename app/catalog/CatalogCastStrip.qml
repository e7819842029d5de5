import QtQuick
import Vexa

// The first eight cast members as round portraits with their names.
ListView {
    id: strip

    property var cast: []
    property int portrait: 42
    property int nameWidth: 110
    property real nameSize: 12

    orientation: ListView.Horizontal
    spacing: 12
    interactive: contentWidth > width
    clip: true
    model: (cast || []).slice(0, 8)

    delegate: Row {
        required property var modelData
        spacing: strip.portrait > 40 ? 7 : 6
        height: strip.height

        Rectangle {
            width: strip.portrait
            height: strip.portrait
            radius: width / 2
            color: Theme.cardRaised
            clip: true
            anchors.verticalCenter: parent.verticalCenter

            MediaArtwork {
                anchors.fill: parent
                address: modelData.profileUri || ""
                fallbackIcon: "☺"
                radius: width / 2
            }
        }

        Text {
            width: Math.min(strip.nameWidth, implicitWidth)
            anchors.verticalCenter: parent.verticalCenter
            text: modelData.name || ""
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: strip.nameSize
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
    }
}
