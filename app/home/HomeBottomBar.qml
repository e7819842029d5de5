import QtQuick
import Vexa

// The narrow home's bottom navigation.
FocusScope {
    id: bar

    required property HomeScreenState home

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Row {
        anchors.fill: parent
        Repeater {
            model: [
                { label: "Ana sayfa", key: "nav-home", icon: "⌂" },
                { label: "Canlı TV", key: "nav-live", icon: "◉" },
                { label: "Kategoriler", key: "nav-categories", icon: "▦" },
                { label: "Filmler", key: "nav-movies", icon: "◧" },
                { label: "Diziler", key: "nav-series", icon: "▣" }
            ]
            PreviewFocus {
                id: destination
                required property var modelData
                required property int index
                objectName: modelData.key
                width: bar.width / 5
                height: bar.height
                onPressed: bar.home.selectSection(index)
                Column {
                    anchors.centerIn: parent
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: destination.modelData.icon
                        font.pixelSize: 18
                        color: bar.home.section === destination.index ? Theme.accent : Theme.muted
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: Texts.qy(destination.modelData.label)
                        font.pixelSize: Theme.bodySmall
                        color: bar.home.section === destination.index ? Theme.accent : Theme.muted
                    }
                }
            }
        }
    }
}
