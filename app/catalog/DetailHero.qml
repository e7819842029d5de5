import QtQuick
import Vexa

// The information panel: kind, title, labels, overview and the actions.
FocusScope {
    id: root
    objectName: "detail-info-panel"

    required property ContentDetailScreenState detail
    property bool compact: false
    property QtObject collections

    signal openSeasons

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 12

        Text {
            objectName: "detail-kind"
            text: root.detail.upperCased(Texts.qy(root.detail.shownKindLabel), Texts.revision)
            color: Theme.accent
            font.pixelSize: Theme.label
            font.weight: Theme.weightBold
            font.letterSpacing: 1.5
        }

        Text {
            objectName: "detail-title"
            width: parent.width
            text: root.detail.heroTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: root.compact ? 32 : 46
            font.weight: Theme.weightHeadlineLarge
            lineHeight: 1.05
        }

        Flow {
            objectName: "detail-labels"
            width: parent.width
            spacing: 8
            visible: labels.count > 0

            Repeater {
                id: labels
                model: root.detail.labelsFor(root.detail.shownItem, Texts.revision)

                Rectangle {
                    required property string modelData
                    height: chip.implicitHeight + 12
                    width: chip.implicitWidth + 24
                    radius: height / 2
                    color: Theme.cardRaised
                    border.width: 1
                    border.color: Theme.outline

                    Text {
                        id: chip
                        anchors.centerIn: parent
                        text: modelData
                        textFormat: Text.PlainText
                        color: Theme.text
                        font.pixelSize: Theme.bodySmall
                        font.weight: Theme.weightMedium
                    }
                }
            }
        }

        MetadataText {
            objectName: "detail-overview"
            width: Math.min(parent.width, 980)
            source: root.detail.shownItem.overview.length > 0 ? root.detail.shownItem.overview
                                                                : "Bu içerik için açıklama bilgisi yok."
            color: root.detail.shownItem.overview.length > 0 ? Theme.text : Theme.muted
            font.pixelSize: Theme.bodyLarge
            lineHeight: 1.3
        }

        Flow {
            width: parent.width
            spacing: 10
            topPadding: 6

            VexaButton {
                id: main
                objectName: "detail-play"
                filled: true
                focus: true
                glyph: root.detail.seasonsMode ? "▤" : "▶"
                text: root.detail.mainLabelTranslated ? Texts.qy(root.detail.mainLabel)
                                                      : root.detail.mainLabel
                KeyNavigation.right: list
                onPressed: root.detail.seasonsMode ? root.openSeasons() : root.detail.playShown()
            }

            CollectionActions {
                id: list
                item: root.detail.shownItem
                collections: root.collections
                KeyNavigation.left: main
            }

            MediaDownloadButton {
                item: root.detail.shownItem
            }
        }
    }
}
