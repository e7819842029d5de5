import QtQuick
import QtQuick.Controls
import Vexa

// Choose or manage the shown source.
FocusScope {
    id: page

    required property HomeScreenState home

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 64
        color: Theme.surface
        Text {
            objectName: "playlists-title"
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            text: Texts.qy("Oynatma listeleri")
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Repeater {
                model: [
                    { glyph: "▣", tip: "Telefon veya PC ile liste ekle", value: "pair-tv", key: "playlists-pair" },
                    { glyph: "▤", tip: "Video veya liste dosyası ekle", value: "open-file", key: "playlists-file" },
                    { glyph: "⎘", tip: Texts.qy("Bağlantı ekle"), value: "add-url", key: "playlists-link" },
                    { glyph: "⌂", tip: "Yerel ağdan video aç", value: "open-smb", key: "playlists-smb" }
                ]
                VexaButton {
                    required property var modelData
                    objectName: modelData.key
                    width: 48
                    height: 44
                    text: modelData.glyph
                    ToolTip.text: modelData.tip
                    ToolTip.visible: focused
                    onPressed: page.home.runAction(modelData.value)
                }
            }
        }
    }

    Flickable {
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(20, (parent.width - width) / 2)
            y: 24
            width: Math.min(page.width - 40, 760)
            spacing: 10

            Text {
                text: "İzlemek istediğin listeyi seç"
                color: Theme.text
                font.pixelSize: 26 * Theme.textScale
                font.weight: Theme.weightHeadlineLarge
            }
            Text {
                width: parent.width
                bottomPadding: 10
                wrapMode: Text.Wrap
                text: "Her kaynak ayrı tutulur. Menüden dilediğin zaman kaynak değiştirebilir veya yeni liste ekleyebilirsin."
                color: Theme.muted
                font.pixelSize: Theme.body
            }

            HomeSourceCard {
                objectName: "playlists-all"
                width: parent.width
                focus: true
                glyph: "▦"
                title: "Tüm listeler"
                subtitle: page.home.allVisibleCount + " içerik"
                onPressed: page.home.showSource("")
            }

            Repeater {
                model: page.home.playlistSources
                Column {
                    required property var modelData
                    width: column.width
                    spacing: 4
                    HomeSourceCard {
                        objectName: "playlist-" + modelData.id
                        width: parent.width
                        glyph: "☰"
                        title: modelData.name
                        subtitle: modelData.status
                        onPressed: page.home.showSource(modelData.id)
                    }
                    Flow {
                        width: parent.width
                        spacing: 4
                        Repeater {
                            model: [
                                { text: Texts.qy("Yenile"), op: "refresh" },
                                { text: "Ad değiştir", op: "rename" },
                                { text: Texts.qy("Düzenle"), op: "edit" },
                                { text: Texts.qy("Kaldır"), op: "remove" }
                            ]
                            VexaButton {
                                required property var modelData
                                objectName: "playlist-" + modelData.op
                                height: 38
                                labelSize: Theme.bodySmall
                                text: modelData.text
                                onPressed: page.home.manage(parent.parent.modelData.id, modelData.op)
                            }
                        }
                    }
                }
            }

            Item { width: 1; height: 8 }

            VexaButton {
                objectName: "playlists-add"
                filled: true
                glyph: "+"
                text: Texts.qy("Yeni oynatma listesi ekle")
                onPressed: page.home.runAction("add-url")
            }
            VexaButton {
                objectName: "playlists-pair-button"
                glyph: "▣"
                text: Texts.qy("Telefon / PC ile ekle")
                onPressed: page.home.runAction("pair-tv")
            }
        }
    }
}
