import QtQuick
import QtQuick.Controls
import Vexa

// A round icon button of the player with a tooltip on hover. A button that
// is not available is drawn greyed and ignores presses.
PreviewFocus {
    id: button

    property string icon
    property string tooltip
    property bool available: true
    property real size: 48
    property real iconSize: 24
    property string accessibleName: tooltip

    signal activated

    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    onPressed: if (available) activated()

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: Theme.text
        opacity: hover.hovered && button.available ? 0.14 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.focusAnimationMs } }
    }

    Image {
        x: (button.width - width) / 2
        y: (button.height - height) / 2
        width: button.iconSize
        height: button.iconSize
        sourceSize: Qt.size(button.iconSize * 2, button.iconSize * 2)
        source: button.icon.length > 0 ? "assets/player/" + button.icon + ".svg" : ""
        opacity: button.available ? 1 : 0.38
        smooth: true
        cache: false
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: hover.hovered && tooltip.length > 0
    ToolTip.text: tooltip
    ToolTip.delay: 400
}
