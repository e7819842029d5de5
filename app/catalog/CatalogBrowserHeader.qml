import QtQuick
import QtQuick.Controls
import Vexa

// Back button, breadcrumb, title with sort and edit, counts, search field
// and result line of the catalogue browser.
FocusScope {
    id: block

    required property VexaPlayerAppState app
    property var controller
    property real inset: 20

    signal down

    implicitHeight: column.implicitHeight + 12 + 16

    Column {
        id: column
        x: block.inset
        y: 12
        width: block.width - 2 * block.inset
        spacing: 10

        VexaButton {
            objectName: "catalog-back"
            visible: block.controller.category !== null && block.controller.category !== undefined
            glyph: "←"
            text: Texts.qy("Geri")
            height: 40
            fillColor: Theme.cardRaised
            onPressed: block.controller.back()
        }

        Row {
            spacing: 4
            visible: !block.controller.savedOnly

            PreviewFocus {
                objectName: "catalog-crumb-section"
                width: sectionCrumb.implicitWidth + 12
                height: 28
                radius: 6
                onPressed: block.controller.openSectionCrumb()
                Text {
                    id: sectionCrumb
                    anchors.centerIn: parent
                    text: block.controller.sectionLabel
                    color: Theme.accent
                    font.pixelSize: Theme.bodySmall
                    font.weight: Theme.weightMedium
                }
            }

            Text {
                visible: categoryCrumb.visible
                anchors.verticalCenter: parent.verticalCenter
                text: "›"
                color: Theme.muted
                font.pixelSize: Theme.body
            }

            PreviewFocus {
                id: categoryCrumb
                objectName: "catalog-crumb-category"
                visible: block.controller.category !== null && block.controller.category !== undefined
                width: categoryCrumbText.implicitWidth + 12
                height: 28
                radius: 6
                onPressed: block.controller.openCategoryCrumb()
                Text {
                    id: categoryCrumbText
                    anchors.centerIn: parent
                    text: categoryCrumb.visible ? (block.controller.category ?? "") : ""
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.bodySmall
                }
            }
        }

        Item {
            width: parent.width
            height: Math.max(titleText.implicitHeight, 48)

            Text {
                id: titleText
                objectName: "catalog-title"
                anchors.left: parent.left
                anchors.right: actions.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: block.controller.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightHeadlineLarge
                elide: Text.ElideRight
            }

            Row {
                id: actions
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                PreviewFocus {
                    id: sortButton
                    objectName: "rating-sort"
                    visible: block.controller.showSort
                    width: 48
                    height: 48
                    radius: 24
                    onPressed: sortMenu.open()

                    Rectangle {
                        anchors.fill: parent
                        radius: 24
                        color: block.controller.ratingSort === 0 ? Theme.card : Theme.accentSoft
                        border.color: Theme.outline
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "⇅"
                        color: Theme.text
                        font.pixelSize: 20
                    }
                    HoverHandler {
                        id: sortHover
                    }
                    ToolTip.visible: sortHover.hovered || sortButton.focused
                    ToolTip.delay: 500
                    ToolTip.text: ["Varsayılan", "Puan: yüksekten düşüğe", "Puan: düşükten yükseğe"][block.controller.ratingSort]

                    LazyMenu {
                        id: sortMenu
                        y: sortButton.height
                        sourceComponent: Menu {
                            Repeater {
                                model: ["Varsayılan", "Puan: yüksekten düşüğe", "Puan: düşükten yükseğe"]
                                MenuItem {
                                    required property int index
                                    required property string modelData
                                    objectName: "rating-sort-" + index
                                    height: 48
                                    text: modelData
                                    checkable: true
                                    checked: block.controller.ratingSort === index
                                    onTriggered: block.controller.ratingSort = index
                                }
                            }
                        }
                    }
                }

                VexaButton {
                    objectName: "catalog-edit-categories"
                    visible: block.controller.showEdit
                    glyph: "⇵"
                    text: Texts.qy("Düzenle")
                    onPressed: block.controller.editCategories()
                }
            }
        }

        Text {
            objectName: "catalog-count"
            width: parent.width
            text: block.controller.countLine
            color: Theme.muted
            font.pixelSize: Theme.body
            elide: Text.ElideRight
        }

        Rectangle {
            width: parent.width
            height: 52
            radius: Theme.fieldRadius
            color: Theme.card
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? Theme.accent : Theme.outline

            Text {
                id: searchGlyph
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                text: "⌕"
                color: Theme.muted
                font.pixelSize: 22
            }

            TextField {
                id: field
                objectName: "catalog-search"
                anchors.left: searchGlyph.right
                anchors.leftMargin: 8
                anchors.right: fieldButtons.left
                anchors.verticalCenter: parent.verticalCenter
                focus: true
                text: block.controller.searchText
                placeholderText: block.controller.searchLabelTranslated ? Texts.qy(block.controller.searchLabel)
                                                                     : block.controller.searchLabel
                placeholderTextColor: Theme.muted
                color: Theme.text
                font.pixelSize: Theme.bodyLarge
                background: null
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: block.controller.searchText = text
                onAccepted: block.controller.applySearch()
                Keys.onDownPressed: block.down()
            }

            Row {
                id: fieldButtons
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                VoiceSearchButton {
                    objectName: "catalog-voice-search"
                    width: 40
                    height: 40
                    app: block.app
                    resultHandler: text => block.controller.voiceResult(text)
                }

                CatalogIconButton {
                    objectName: "catalog-search-clear"
                    width: 40
                    height: 40
                    glyph: "✕"
                    glyphColor: Theme.muted
                    iconSize: 16
                    tooltip: "Aramayı temizle"
                    onPressed: block.controller.clearSearch()
                }

                CatalogIconButton {
                    objectName: "catalog-search-apply"
                    width: 40
                    height: 40
                    glyph: "→"
                    glyphColor: Theme.accent
                    iconSize: 18
                    tooltip: "Kategori içinde ara"
                    onPressed: block.controller.applySearch()
                }
            }
        }

        Text {
            objectName: "catalog-results"
            visible: text.length > 0
            text: block.controller.resultLine
            color: Theme.text
            font.pixelSize: Theme.body
            font.weight: Theme.weightBold
        }

        Text {
            objectName: "catalog-empty"
            visible: text.length > 0
            width: parent.width
            text: block.controller.emptyText
            color: Theme.muted
            font.pixelSize: Theme.body
            wrapMode: Text.Wrap
        }
    }
}
