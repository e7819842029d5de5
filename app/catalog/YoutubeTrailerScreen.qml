import QtQuick
import QtQuick.Controls
import Vexa

// A video-site trailer: no embedded player here, so the page offers the
// watch page in the default browser.
FocusScope {
    id: root
    objectName: "youtube-trailer"

    required property VexaPlayerAppState app
    property string videoKey
    property string title

    YoutubeTrailerScreenState {
        id: page
        videoKey: root.videoKey
        title: root.title
        onNotice: text => noticeComponent.createObject(root, { text: text })
    }

    Component {
        id: noticeComponent
        CatalogNotice {}
    }

    Keys.onEscapePressed: Navigator.back()
    Keys.onBackPressed: Navigator.back()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: bar
        width: parent.width
        height: 72

        VexaButton {
            id: back
            objectName: "app-bar-back"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            glyph: "‹"
            text: Texts.qy("Geri")
            KeyNavigation.right: openBar
            KeyNavigation.down: openButton
            onPressed: Navigator.back()
        }

        Text {
            objectName: "youtube-trailer-title"
            anchors.left: back.right
            anchors.leftMargin: 20
            anchors.right: openBar.left
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: page.barTitle
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        VexaButton {
            id: openBar
            objectName: "youtube-open-bar"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            glyph: "↗"
            KeyNavigation.left: back
            KeyNavigation.down: openButton
            ToolTip.visible: focused || barHover.hovered
            ToolTip.text: "YouTube’da aç"
            onPressed: page.openExternal()

            HoverHandler {
                id: barHover
            }
        }
    }

    Column {
        objectName: "youtube-fallback"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        spacing: 20

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "▶"
            color: Theme.accent
            font.pixelSize: 56
        }

        Text {
            objectName: "youtube-fallback-text"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Bu cihazda gömülü YouTube oynatıcısı kullanılamıyor. Fragmanı tarayıcıda açabilirsiniz."
            color: Theme.text
            font.pixelSize: Theme.bodyLarge
            lineHeight: 1.2
        }

        VexaButton {
            id: openButton
            objectName: "youtube-open"
            anchors.horizontalCenter: parent.horizontalCenter
            filled: true
            glyph: "↗"
            text: "YouTube’da aç"
            focus: true
            KeyNavigation.up: openBar
            onPressed: page.openExternal()
        }
    }
}
