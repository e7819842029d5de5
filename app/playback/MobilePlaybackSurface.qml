import QtQuick
import Vexa

// The player's window area: the video at the bottom, an overlay that always
// shows, and over them the controls, which hide 4 seconds after the last
// pointer, hover or key activity but never while a pointer is down.
FocusScope {
    id: surface

    property Component video
    property Component overlay
    property Component topBar
    property Component centerControl
    property Component bottomPanel
    readonly property bool controlsVisible: visibility.controlsVisible
    readonly property real bottomPanelHeight: bottomLoader.item ? bottomLoader.item.height : 0

    function showControls() {
        visibility.showControls()
    }

    MobilePlaybackSurfaceState {
        id: visibility
    }

    Loader {
        anchors.fill: parent
        sourceComponent: surface.video
    }

    Loader {
        anchors.fill: parent
        sourceComponent: surface.overlay
    }

    Rectangle {
        objectName: "player-shade"
        anchors.fill: parent
        visible: visibility.controlsVisible
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.6) }
            GradientStop { position: 0.45; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.8) }
        }
    }

    Item {
        id: controls
        anchors.fill: parent
        visible: visibility.controlsVisible
        onVisibleChanged: if (!visible) surface.forceActiveFocus()

        Loader {
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            sourceComponent: surface.topBar
        }

        Loader {
            anchors.centerIn: parent
            sourceComponent: surface.centerControl
        }

        Loader {
            id: bottomLoader
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width
            sourceComponent: surface.bottomPanel
        }
    }

    // Sees every pointer on the surface, over controls too, without taking it.
    PointHandler {
        property int pointId: -1
        acceptedButtons: Qt.AllButtons
        onActiveChanged: {
            if (active) {
                pointId = point.id
                visibility.pointerDown(pointId)
            } else {
                visibility.pointerEnded(pointId)
            }
        }
    }

    HoverHandler {
        onPointChanged: visibility.showControls()
        onHoveredChanged: if (hovered) visibility.showControls()
    }

    Keys.onPressed: event => {
        visibility.showControls()
        event.accepted = false
    }
    Keys.onReleased: event => {
        visibility.showControls()
        event.accepted = false
    }
}
