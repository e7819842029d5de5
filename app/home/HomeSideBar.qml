import QtQuick
import Vexa

// The wide home's side bar: the five sections.
FocusScope {
    id: bar

    required property HomeScreenState home

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Repeater {
            model: ["Ana sayfa", "Canlı TV", "Kategoriler", "Filmler", "Diziler"]
            PreviewFocus {
                id: entry
                required property string modelData
                required property int index
                objectName: "desktop-section-" + index
                width: parent.width
                height: 46
                onPressed: bar.home.chooseSideSection(index)

                Rectangle {
                    anchors.fill: parent
                    radius: Theme.focusRadius
                    color: bar.home.section === entry.index ? Theme.accentSoft : "transparent"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 14
                    text: Texts.qy(entry.modelData)
                    color: bar.home.section === entry.index ? Theme.accent : Theme.text
                    font.pixelSize: Theme.bodyLarge
                    font.weight: Theme.weightMedium
                }
            }
        }
    }
}
