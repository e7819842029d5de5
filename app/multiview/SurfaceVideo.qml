import QtQuick
import Vexa

// The picture of one surface player, drawn at a fixed output size and
// scaled to fit the area whole, centred on black. A new player gets a new
// video item: the render context binds to one player for its life.
Item {
    id: surface

    property MpvPlayer player: null
    property int outputWidth: 960
    property int outputHeight: 540
    readonly property int renderedFrames: loader.item ? loader.item.renderedFrames : 0

    clip: true

    Rectangle {
        anchors.fill: parent
        color: "black"
    }

    Loader {
        id: loader
        active: surface.player !== null
        sourceComponent: Component {
            MpvVideoItem {
                readonly property real fitScale: Math.min(surface.width / surface.outputWidth, surface.height / surface.outputHeight)
                player: surface.player
                width: surface.outputWidth
                height: surface.outputHeight
                x: (surface.width - width) / 2
                y: (surface.height - height) / 2
                scale: fitScale > 0 ? fitScale : 1
            }
        }
    }

    // A different player (not only none) also needs a fresh item.
    onPlayerChanged: {
        loader.active = false
        loader.active = Qt.binding(() => surface.player !== null)
    }
}
