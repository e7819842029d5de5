import QtQuick
import Vexa

// A microphone drawn from rectangles: filled or outlined.
Item {
    id: glyph

    property bool filled: false
    property color color: Theme.text

    width: 24
    height: 24

    Rectangle {
        x: 7
        y: 1
        width: 10
        height: 14
        radius: 5
        color: glyph.filled ? glyph.color : "transparent"
        border.width: 2
        border.color: glyph.color
    }
    // The cup: the lower half of a ring.
    Item {
        x: 3
        y: 10
        width: 18
        height: 10
        clip: true

        Rectangle {
            y: -10
            width: 18
            height: 20
            radius: 9
            color: "transparent"
            border.width: 2
            border.color: glyph.color
        }
    }
    Rectangle {
        x: 11
        y: 19
        width: 2
        height: 3
        color: glyph.color
    }
    Rectangle {
        x: 7
        y: 21
        width: 10
        height: 2
        radius: 1
        color: glyph.color
    }
}
