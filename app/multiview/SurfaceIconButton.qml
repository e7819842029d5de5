import QtQuick
import QtQuick.Controls
import Vexa

// An icon control of the playing surfaces (preview, multi-view): keyboard
// and pointer usable, with its tooltip on hover and focus.
PreviewFocus {
    id: button

    property string icon
    property string tooltip
    property bool filled: false
    property real iconSize: 22
    readonly property bool usable: enabled

    implicitWidth: 40
    implicitHeight: 40
    radius: Math.min(width, height) / 2
    opacity: enabled ? 1 : 0.38
    Accessible.name: tooltip
    Accessible.role: Accessible.Button

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: button.filled ? Theme.accent : (hover.hovered ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(0, 0, 0, 0.35))
    }

    Image {
        x: (button.width - width) / 2
        y: (button.height - height) / 2
        width: button.iconSize
        height: button.iconSize
        sourceSize: Qt.size(48, 48)
        cache: false
        source: button.icon.length > 0 ? "qrc:/qt/qml/Vexa/assets/icons/" + button.icon + ".svg" : ""
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: tooltip.length > 0 && (hover.hovered || button.focused)
    ToolTip.text: tooltip
    ToolTip.delay: 500
}
