import QtQuick
import Vexa

// Live TV, films and series with their sizes; each opens its section.
Row {
    id: row

    required property HomeScreenState home

    signal reveal(Item item)

    spacing: 10
    height: 120

    Repeater {
        model: [
            { icon: "◉", label: "Canlı TV", section: 1, key: "quick-live" },
            { icon: "◧", label: "Filmler", section: 3, key: "quick-movies" },
            { icon: "▣", label: "Diziler", section: 4, key: "quick-series" }
        ]

        PreviewFocus {
            id: quick
            required property var modelData
            objectName: modelData.key
            width: (row.width - 20) / 3
            height: row.height
            radius: 16
            onPressed: row.home.selectSection(modelData.section)
            onActiveFocusChanged: if (activeFocus) row.reveal(quick)

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: quick.focused ? Qt.rgba(0.35, 0.85, 0.97, 0.2) : Theme.card
                clip: true

                Rectangle {
                    width: parent.width
                    height: 58
                    radius: 16
                    color: Theme.surface
                    Text {
                        anchors.centerIn: parent
                        text: quick.modelData.icon
                        font.pixelSize: 30
                        color: Theme.text
                    }
                }

                Column {
                    x: 12
                    y: 58 + 9
                    width: parent.width - 24
                    Text {
                        width: parent.width
                        text: Texts.qy(quick.modelData.label)
                        elide: Text.ElideRight
                        color: Theme.text
                        font.pixelSize: Theme.body
                        font.weight: Theme.weightBold
                    }
                    Text {
                        text: quick.modelData.section === 1 ? row.home.liveCount
                              : quick.modelData.section === 3 ? row.home.movieCount : row.home.seriesCount
                        color: Theme.muted
                        font.pixelSize: Theme.bodySmall
                    }
                }
            }
        }
    }
}
