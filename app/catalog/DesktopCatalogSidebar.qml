import QtQuick
import QtQuick.Controls
import Vexa

// The wide layout's left column: the five sections and the categories of
// the current one.
FocusScope {
    id: root
    objectName: "desktop-catalog-sidebar"

    required property VexaPlayerAppState app
    property var catalog: app.services.catalog
    property var collections: app.services.collections
    property int section: 0
    property var category: null
    property var homeShelf: null
    property var sectionHandler: null
    property var categoryHandler: null
    property var homeShelfHandler: null

    width: 248

    DesktopCatalogSidebarState {
        id: sidebar
        catalog: root.catalog
        collections: root.collections
        section: root.section
        category: root.category
        homeShelf: root.homeShelf
        onCategoryChosen: category => {
            if (typeof root.categoryHandler === "function")
                root.categoryHandler(category)
        }
        onHomeShelfChosen: shelf => {
            if (typeof root.homeShelfHandler === "function")
                root.homeShelfHandler(shelf)
        }
        onNotice: (text, durationMs) => notice.show(text, durationMs)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.surface
    }

    Column {
        id: sections
        x: 10
        y: 14
        width: parent.width - 20
        spacing: 2

        Repeater {
            model: [
                { glyph: "⌂", label: "Ana sayfa" },
                { glyph: "◉", label: "Canlı TV" },
                { glyph: "▦", label: "Kategoriler" },
                { glyph: "▶", label: "Filmler" },
                { glyph: "▤", label: "Diziler" }
            ]

            PreviewFocus {
                id: sectionRow
                required property int index
                required property var modelData
                readonly property bool chosen: root.section === index

                objectName: "desktop-section-" + index
                width: sections.width
                height: 44
                radius: 10
                onPressed: if (typeof root.sectionHandler === "function") root.sectionHandler(index)

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: sectionRow.chosen ? Theme.accentSoft : "transparent"
                }

                Row {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14

                    Text {
                        width: 22
                        horizontalAlignment: Text.AlignHCenter
                        text: sectionRow.modelData.glyph
                        color: sectionRow.chosen ? Theme.accent : Theme.muted
                        font.pixelSize: 18
                    }

                    Text {
                        text: sectionRow.modelData.label
                        color: sectionRow.chosen ? Theme.accent : Theme.text
                        font.pixelSize: Theme.body
                        font.weight: sectionRow.chosen ? Theme.weightBold : Theme.weightMedium
                    }
                }
            }
        }
    }

    Rectangle {
        id: divider
        visible: sidebar.hasList
        anchors.top: sections.bottom
        anchors.topMargin: 12
        x: 14
        width: parent.width - 28
        height: 1
        color: Theme.outline
    }

    Text {
        id: heading
        visible: sidebar.hasList
        anchors.top: divider.bottom
        anchors.topMargin: 14
        x: 24
        text: sidebar.headingTranslated ? Texts.qy(sidebar.heading) : sidebar.heading
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
        font.weight: Theme.weightBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.8
    }

    ListView {
        id: list
        objectName: sidebar.listKey
        visible: sidebar.hasList
        anchors.top: heading.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        x: 10
        width: parent.width - 20
        clip: true
        spacing: 2
        bottomMargin: 20
        model: sidebar.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: PreviewFocus {
            id: row
            required property int index
            required property var model

            objectName: model.objectKey
            width: list.width
            height: Math.max(38, rowLabel.implicitHeight + 14)
            radius: 8
            onPressed: sidebar.choose(index)

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: row.model.isChosen ? Theme.accentSoft : "transparent"
            }

            Text {
                id: rowLabel
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: trailing.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                // Rows being replaced briefly answer no text.
                readonly property string plain: row.model.rowText ?? ""
                text: row.index === 0 ? Texts.qy(plain) : plain
                textFormat: Text.PlainText
                color: row.model.isChosen ? Theme.accent : Theme.text
                font.pixelSize: Theme.bodySmall
                font.weight: row.model.isChosen ? Theme.weightBold : Theme.weightMedium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.index > 0
                width: visible ? implicitWidth : 0

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.model.entryCount
                    color: Theme.muted
                    font.pixelSize: 10
                }

                PreviewFocus {
                    objectName: "desktop-sidebar-eye-" + row.model.categoryKey
                    width: 32
                    height: 30
                    radius: 8
                    onPressed: sidebar.hide(row.index)
                    Text {
                        anchors.centerIn: parent
                        text: "◉"
                        color: Theme.muted
                        font.pixelSize: 14
                    }
                    CatalogToolTip { text: "Kategoriyi gizle; Kategoriler ekranından tekrar gösterebilirsiniz" }
                }
            }
        }
    }

    CatalogFloatingNotice {
        id: notice
    }
}
