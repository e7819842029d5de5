import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// One keyboard- and pointer-usable control: takes focus, shows it with an
// accent frame and glow, and presses on the activation keys. Children are
// the control's content.
Item {
    id: root

    default property alias content: holder.data
    property bool longPressEnabled: false
    property bool autofocus: false
    property real radius: Theme.focusRadius
    property real focusScale: 1
    readonly property bool focused: focusState.focused

    signal pressed
    signal longPressed

    activeFocusOnTab: true
    focus: autofocus
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    PreviewFocusState {
        id: focusState
        focused: root.activeFocus
        longPressEnabled: root.longPressEnabled
        onActivated: root.pressed()
        onLongPressed: root.longPressed()
    }

    Keys.onPressed: event => event.accepted = focusState.keyPressed(event.key, event.isAutoRepeat)
    Keys.onReleased: event => event.accepted = focusState.keyReleased(event.key, event.isAutoRepeat)

    // Made on the first focus and kept for its fade: long grids scrolled
    // past never pay for a glow each.
    Loader {
        anchors.fill: frame
        active: root.focused || status === Loader.Ready
        sourceComponent: Component {
            RectangularGlow {
                glowRadius: Theme.focusGlowRadius / 2
                spread: 0.1
                cornerRadius: root.radius + glowRadius
                color: Theme.accent
                opacity: root.focused ? 0.25 : 0
                Behavior on opacity { NumberAnimation { duration: Theme.focusAnimationMs } }
            }
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        scale: root.focused ? root.focusScale : 1
        Behavior on scale { NumberAnimation { duration: Theme.focusAnimationMs } }
    }

    Rectangle {
        id: frame
        anchors.fill: holder
        anchors.margins: -Theme.focusBorder
        scale: holder.scale
        radius: root.radius + Theme.focusBorder
        color: "transparent"
        border.width: Theme.focusBorder
        border.color: root.focused ? Theme.accent : "transparent"
        Behavior on border.color { ColorAnimation { duration: Theme.focusAnimationMs } }
    }

    // Grabs the press for itself: a press on a dialog's button must not also
    // tap whatever lies beneath the dialog.
    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: {
            root.forceActiveFocus()
            root.pressed()
        }
        onLongPressed: if (root.longPressEnabled) root.longPressed()
    }
}
