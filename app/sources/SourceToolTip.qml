import QtQuick
import QtQuick.Controls
import Vexa

// A tooltip in the application's colours, shown over its parent after the
// pointer rests there.
ToolTip {
    id: tip

    delay: 600
    padding: 8

    contentItem: Text {
        text: tip.text
        color: Theme.text
        font.pixelSize: Theme.bodySmall
    }

    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.cardRaised
        border.width: 1
        border.color: Theme.outline
    }
}
