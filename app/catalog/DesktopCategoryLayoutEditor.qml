import QtQuick
import QtQuick.Controls
import Vexa

// Reorder, hide and show the categories of each tab and save the layout
// that every screen with categories follows.
FocusScope {
    id: root
    objectName: "desktop-category-layout-editor"

    required property VexaPlayerAppState app
    property var catalog: app.services.catalog
    property var collections: app.services.collections
    // 0 live, 1 films, 2 series; -1 opens the home tab.
    property int onlyKind: -1
    property var closeHandler: null

    readonly property alias editorState: editor

    DesktopCategoryLayoutEditorState {
        id: editor
        catalog: root.catalog
        collections: root.collections
        onlyKind: root.onlyKind
        onCloseRequested: if (typeof root.closeHandler === "function") root.closeHandler()
        onNotice: (text, durationMs) => notice.show(text, durationMs)
    }

    Component.onCompleted: editor.start()

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Text {
        id: title
        x: 24
        y: 24
        text: Texts.qy("Kategorileri düzenle")
        color: Theme.text
        font.pixelSize: 24
        font.weight: Theme.weightBold
    }

    Row {
        id: tabs
        anchors.top: title.bottom
        anchors.topMargin: 14
        x: 24
        spacing: 6

        Repeater {
            model: ["Ana sayfa", "Canlı TV", "Filmler", "Diziler"]

            PreviewFocus {
                id: tabButton
                required property int index
                required property string modelData
                readonly property bool chosen: editor.tab === index

                objectName: "desktop-layout-tab-" + index
                width: Math.max(110, tabLabel.implicitWidth + 32)
                height: 40
                radius: 10
                enabled: !editor.saving
                onPressed: editor.tab = index

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: tabButton.chosen ? Theme.accentSoft : Theme.card
                    border.color: tabButton.chosen ? Theme.accent : Theme.outline
                }

                Text {
                    id: tabLabel
                    anchors.centerIn: parent
                    text: Texts.qy(tabButton.modelData)
                    color: tabButton.chosen ? Theme.accent : Theme.text
                    font.pixelSize: Theme.body
                    font.weight: tabButton.chosen ? Theme.weightBold : Theme.weightMedium
                }
            }
        }
    }

    Text {
        id: help
        anchors.top: tabs.bottom
        anchors.topMargin: 12
        x: 24
        width: parent.width - 48
        text: "Sürükleyerek veya oklarla sırala. Göz simgesiyle göster/gizle. Kaydedilen düzen bütün ilgili ekranlarda aynıdır."
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
        wrapMode: Text.Wrap
    }

    ListView {
        id: list
        objectName: "desktop-layout-list-" + editor.tab
        anchors.top: help.bottom
        anchors.topMargin: 12
        anchors.bottom: buttons.top
        anchors.bottomMargin: 12
        x: 24
        width: parent.width - 48
        clip: true
        spacing: 4
        model: editor.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: row
            required property int index
            required property var model

            objectName: "desktop-layout-" + model.categoryKey
            width: list.width - 12
            height: 56
            radius: 10
            color: Theme.card

            Text {
                id: handle
                objectName: "desktop-layout-handle-" + row.model.categoryKey
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: "⠿"
                color: editor.saving ? Theme.outline : Theme.muted
                font.pixelSize: 20

                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    enabled: !editor.saving
                    cursorShape: Qt.SizeVerCursor
                    preventStealing: true
                    onReleased: mouse => {
                        const point = mapToItem(list.contentItem, mouse.x, mouse.y)
                        const target = list.indexAt(10, point.y)
                        if (target >= 0 && target !== row.index)
                            editor.reorder(row.index, target)
                    }
                }
            }

            Column {
                anchors.left: handle.right
                anchors.leftMargin: 14
                anchors.right: trailing.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    width: parent.width
                    text: row.model.rowText ?? ""
                    textFormat: Text.PlainText
                    color: row.model.isHidden ? Theme.muted : Theme.text
                    opacity: row.model.isHidden ? 0.6 : 1
                    font.pixelSize: Theme.body
                    font.weight: Theme.weightMedium
                    elide: Text.ElideRight
                }

                Text {
                    visible: row.model.isHidden
                    text: "Gizli"
                    color: Theme.error
                    font.pixelSize: 12
                }
            }

            Row {
                id: trailing
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                ParentalCategoryButton {
                    anchors.verticalCenter: parent.verticalCenter
                    app: root.app
                    category: row.model.categoryTitle ?? ""
                    kind: row.model.kindName ?? ""
                }

                Repeater {
                    model: [
                        { name: "eye", glyph: row.model.isHidden ? "◌" : "◉",
                          tip: row.model.isHidden ? "Kategoriyi göster" : "Kategoriyi gizle", on: true },
                        { name: "up", glyph: "↑", tip: "Yukarı taşı", on: !row.model.isFirst },
                        { name: "down", glyph: "↓", tip: "Aşağı taşı", on: !row.model.isLast }
                    ]

                    PreviewFocus {
                        id: rowButton
                        required property var modelData
                        objectName: "desktop-layout-" + modelData.name + "-" + row.model.categoryKey
                        width: 40
                        height: 40
                        radius: 20
                        enabled: modelData.on && !editor.saving
                        onPressed: {
                            if (modelData.name === "eye")
                                editor.toggleHidden(row.index)
                            else if (modelData.name === "up")
                                editor.moveUp(row.index)
                            else
                                editor.moveDown(row.index)
                        }

                        Text {
                            anchors.centerIn: parent
                            text: rowButton.modelData.glyph
                            color: rowButton.enabled ? Theme.text : Theme.outline
                            font.pixelSize: 18
                        }
                        CatalogToolTip { text: rowButton.modelData.tip }
                    }
                }
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 12

        VexaButton {
            objectName: "desktop-layout-cancel"
            text: "Vazgeç"
            enabled: !editor.saving
            dimmed: editor.saving
            onPressed: editor.cancel()
        }

        VexaButton {
            objectName: "desktop-layout-save"
            filled: true
            glyph: editor.saving ? "" : "✓"
            text: editor.saving ? "Kaydediliyor…" : Texts.qy("Kaydet")
            enabled: !editor.saving
            dimmed: editor.saving
            onPressed: editor.save()
        }
    }

    CatalogFloatingNotice {
        id: notice
    }
}
