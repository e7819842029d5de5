import QtQuick
import QtQuick.Controls
import Vexa

// A round icon button with a tooltip that shows on hover and on keyboard
// focus; the tooltip is also its accessible name.
PreviewFocus {
    id: button

    property string icon
    property string toolTip
    property color iconColor: Theme.text
    property color fillColor: Theme.cardRaised
    property real diameter: 44

    implicitWidth: diameter
    implicitHeight: diameter
    radius: diameter / 2
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: toolTip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: button.fillColor
        border.width: 1
        border.color: Theme.outline
    }

    ShapeIcon {
        anchors.centerIn: parent
        name: button.icon
        color: button.iconColor
        size: button.diameter * 0.5
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: toolTip.length > 0 && (hover.hovered || button.focused)
    ToolTip.text: toolTip
    ToolTip.delay: 400
}
