import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// The large banner of one film or series: kind, title, overview and main
// actions on the left, its trailer starting by itself on the right. Holds
// nothing; its parent builds it again when the item or its list membership
// changes.
FocusScope {
    id: hero

    property mediaItem item
    property var playHandler: null
    // The parent's trailer action; the banner plays the trailer itself.
    property var trailerHandler: null
    property var detailsHandler: null
    property var toggleListHandler: null
    property bool inList: false
    // Given for series only.
    property var seasonsHandler: null

    readonly property bool seasons: typeof seasonsHandler === "function"
    readonly property string kindLabel: item.kind === 2 ? Texts.qy("Diziler")
                                      : item.live ? Texts.qy("Canlı TV") : Texts.qy("Filmler")

    function run(handler) {
        if (typeof handler === "function")
            handler()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: facts
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: 24
        width: parent.width * 0.4 - 24
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height

        Column {
            id: column
            width: facts.width - 16
            y: Math.max(0, (facts.height - height) / 2)

            Text {
                objectName: "hero-kind"
                width: parent.width
                // Turkish dotted i keeps its dot in upper case.
                text: AppLanguage.code === "tr" ? hero.kindLabel.replace(/i/g, "İ").toUpperCase()
                                                : hero.kindLabel.toUpperCase()
                color: Theme.accent
                font.pixelSize: Theme.label
                font.weight: Theme.weightBold
                font.letterSpacing: 1.2
            }

            Item { width: 1; height: 8 }

            Text {
                objectName: "hero-title"
                width: parent.width
                text: hero.item.title
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: 32 * Theme.textScale
                font.weight: Theme.weightHeadlineLarge
                lineHeight: 1.05
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            Item { width: 1; height: 10 }

            MetadataText {
                objectName: "hero-overview"
                width: parent.width
                source: hero.item.overview.length > 0 ? hero.item.overview : hero.item.subtitle
                color: Theme.muted
                maximumLineCount: 3
                elide: Text.ElideRight
            }

            Item { width: 1; height: 12 }

            Flow {
                width: parent.width
                spacing: 8

                VexaButton {
                    id: playButton
                    objectName: "hero-play"
                    focus: true
                    filled: true
                    glyph: hero.seasons ? "☰" : "▶"
                    text: hero.seasons ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                    onPressed: hero.run(hero.seasons ? hero.seasonsHandler : hero.playHandler)
                    KeyNavigation.right: detailsButton
                }

                VexaButton {
                    id: detailsButton
                    objectName: "hero-details"
                    glyph: "i"
                    text: Texts.qy("Hakkında")
                    onPressed: hero.run(hero.detailsHandler)
                    KeyNavigation.left: playButton
                    KeyNavigation.right: listButton
                }

                VexaButton {
                    id: listButton
                    objectName: "hero-watchlist"
                    glyph: hero.inList ? "✓" : "+"
                    text: hero.inList ? "Listemde" : Texts.qy("Listeme ekle")
                    labelColor: Theme.accent
                    onPressed: hero.run(hero.toggleListHandler)
                    KeyNavigation.left: detailsButton
                }

                RatingBadge {
                    objectName: "hero-rating"
                    visible: hero.item.rating > 0
                    y: (listButton.height - height) / 2
                    rating: hero.item.rating
                    source: hero.item.metadataSource
                }

                MediaDownloadButton {
                    item: hero.item
                }
            }
        }
    }

    Item {
        id: stage
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.verticalCenter: parent.verticalCenter
        readonly property real room: parent.width * 0.6 - 48
        width: Math.min(room, (parent.height - 32) * 16 / 9)
        height: width * 9 / 16
        layer.enabled: true
        layer.effect: OpacityMask {
            maskSource: Rectangle {
                width: stage.width
                height: stage.height
                radius: 14
            }
        }

        // A new item gets a new backdrop and with it a new player.
        Repeater {
            model: [hero.item.id]

            TrailerBackdrop {
                required property string modelData
                objectName: "hero-preview-" + modelData
                width: stage.width
                height: stage.height
                item: hero.item
                autoplay: true
                wifiOnly: false
                startDelay: 700
            }
        }
    }
}
