import QtQuick
import Vexa

// The lowest season of the series with its episode count; opens the
// season dialog.
FocusScope {
    id: root

    property string text

    signal pressed

    implicitHeight: 30 + heading.implicitHeight + 12 + 46 + 12

    Text {
        id: heading
        y: 30
        text: Texts.qy("Bölümler")
        color: Theme.text
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightTitle
    }

    VexaButton {
        objectName: "season-selector"
        anchors.top: heading.bottom
        anchors.topMargin: 12
        height: 46
        focus: true
        glyph: "▤"
        text: root.text
        onPressed: root.pressed()
    }
}
