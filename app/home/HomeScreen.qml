import QtQuick
import Vexa

FocusScope {
    id: root
    objectName: "home-screen"

    required property VexaPlayerAppState app

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Text {
        objectName: "home-title"
        anchors.centerIn: parent
        text: Texts.qy("Ana Sayfa")
        color: Theme.text
        font.pixelSize: Theme.headlineLarge
        font.weight: Theme.weightHeadlineLarge
    }
}
