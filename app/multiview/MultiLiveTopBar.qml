import QtQuick
import QtQuick.Controls
import Vexa

// The multi-view page's bar: back, the title, the number of screens and
// grid full screen.
Rectangle {
    id: bar

    required property MultiLiveScreenState screenState

    implicitHeight: 72
    color: Theme.surface

    SurfaceIconButton {
        id: back
        objectName: "app-bar-back"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: "back"
        tooltip: Texts.qy("Geri")
        onPressed: Navigator.back()
        KeyNavigation.right: countButton
    }

    Text {
        objectName: "app-bar-title"
        anchors.left: back.right
        anchors.leftMargin: 16
        anchors.right: countButton.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: "Çoklu İzleme"
        color: Theme.text
        font.pixelSize: Theme.titleLarge
        font.weight: Theme.weightTitle
    }

    SurfaceIconButton {
        id: countButton
        objectName: "multi-slot-count"
        anchors.right: fullButton.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        icon: "grid"
        tooltip: "Ekran sayısı"
        onPressed: countMenu.open()
        KeyNavigation.right: fullButton

        Menu {
            id: countMenu
            objectName: "multi-slot-count-menu"
            y: countButton.height + 6

            Repeater {
                model: 4

                MenuItem {
                    required property int index
                    objectName: "multi-slot-count-" + (index + 1)
                    text: (index + 1) + " ekran " + (bar.screenState.slotCount === index + 1 ? "✓" : "")
                    onTriggered: bar.screenState.setSlotCount(index + 1)
                }
            }
        }
    }

    SurfaceIconButton {
        id: fullButton
        objectName: "multi-grid-fullscreen"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: "fullscreen"
        tooltip: "Çoklu ekranı tam ekran yap"
        onPressed: bar.screenState.setGridFullscreen(true)
    }
}
