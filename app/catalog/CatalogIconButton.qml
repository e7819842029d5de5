import QtQuick
import QtQuick.Controls
import Vexa

// A small round icon control of the catalogue (tile bars, search field),
// usable by keyboard and pointer, with its tooltip on hover and focus.
PreviewFocus {
    id: button

    // An icon file of assets/icons or assets/player ("icons/info"), or a glyph.
    property string icon
    property string glyph
    property string tooltip
    property color glyphColor: Theme.text
    property real iconSize: 18
    // Drawn on artwork: a dark disc keeps the icon readable on any picture.
    property bool onArtwork: false

    implicitWidth: 32
    implicitHeight: 32
    radius: Math.min(width, height) / 2
    Accessible.name: tooltip
    Accessible.role: Accessible.Button

    Rectangle {
        width: button.width
        height: button.height
        radius: button.radius
        color: hover.hovered ? Qt.rgba(1, 1, 1, 0.16) : (button.onArtwork ? Qt.rgba(0, 0, 0, 0.35) : "transparent")
    }

    Image {
        visible: button.icon.length > 0
        x: (button.width - width) / 2
        y: (button.height - height) / 2
        width: button.iconSize
        height: button.iconSize
        sourceSize: Qt.size(48, 48)
        source: visible ? "qrc:/qt/qml/Vexa/assets/" + button.icon + ".svg" : ""
    }

    Text {
        visible: button.icon.length === 0
        anchors.centerIn: parent
        text: button.glyph
        color: button.glyphColor
        font.pixelSize: button.iconSize
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: tooltip.length > 0 && (hover.hovered || button.focused)
    ToolTip.text: tooltip
    ToolTip.delay: 500
}
