import QtQuick
import QtQuick.Controls

// A tooltip for the item it is placed in, shown while the pointer rests on it.
HoverHandler {
    id: hover

    property string text

    readonly property ToolTip tip: ToolTip {
        parent: hover.parent
        visible: hover.hovered && hover.text.length > 0
        delay: 600
        text: hover.text
    }
}
