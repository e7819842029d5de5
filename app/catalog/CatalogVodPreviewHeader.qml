import QtQuick
import QtQuick.Controls
import Vexa

// The selected film or series above the catalogue: a wide banner with
// artwork, facts, overview, main actions and cast, or on narrow windows the
// compact preview.
Item {
    id: header

    property var item
    property var collections: null
    property var cast: []
    property bool compact: false
    property bool narrow: false
    property bool loading: false
    property bool seasons: false
    property bool inList: false

    signal play
    signal details
    signal openSeasons
    signal listToggled

    readonly property string backdrop: item.backdropUri.length > 0 ? item.backdropUri : item.artworkUri

    Rectangle {
        objectName: "catalog-vod-preview-surface"
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        radius: 18
        color: Theme.card
        clip: true

        Loader {
            anchors.fill: parent
            sourceComponent: header.narrow ? compactPreview : widePreview
        }

        Rectangle {
            objectName: "catalog-vod-preview-loading"
            anchors.fill: parent
            visible: header.loading
            color: "#E6000000"

            Column {
                anchors.centerIn: parent
                spacing: 14

                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 38
                    height: 38
                    running: header.loading
                }

                Text {
                    text: "Fragman ve yapım bilgileri hazırlanıyor…"
                    color: Theme.text
                    font.pixelSize: Theme.body
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

    Component {
        id: widePreview

        Item {
            objectName: "catalog-featured-" + header.item.id

            CatalogTileArtwork {
                id: backdropImage
                anchors.right: parent.right
                width: parent.width * 0.62
                height: parent.height
                source: header.backdrop
                fallbackGlyph: ""
                opacity: 0.55
            }

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.35; color: Theme.card }
                    GradientStop { position: 0.75; color: "#5517161D" }
                    GradientStop { position: 1.0; color: "#0017161D" }
                }
            }

            Rectangle {
                id: poster
                x: 24
                y: 24
                height: (header.cast || []).length > 0 ? parent.height - 48 - 61 : parent.height - 48
                width: height / 1.5
                radius: 12
                color: Theme.cardRaised
                clip: true

                CatalogTileArtwork {
                    anchors.fill: parent
                    source: header.item.artworkUri
                }
            }

            Column {
                id: facts
                anchors.left: poster.right
                anchors.leftMargin: 28
                anchors.right: parent.right
                anchors.rightMargin: 28
                y: 28
                spacing: 10

                Text {
                    width: parent.width
                    text: header.item.displayTitle
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.headlineLarge
                    font.weight: Theme.weightHeadlineLarge
                    elide: Text.ElideRight
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                }

                Row {
                    spacing: 10

                    Rectangle {
                        visible: header.item.rating > 0
                        height: 26
                        width: ratingText.implicitWidth + 20
                        radius: 13
                        color: "#33FFC107"
                        Text {
                            id: ratingText
                            anchors.centerIn: parent
                            text: "★ " + header.item.rating.toFixed(1) + " / 10"
                            color: Theme.star
                            font.pixelSize: Theme.bodySmall
                            font.weight: Theme.weightBold
                        }
                    }

                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: [header.item.releaseYear > 0 ? header.item.releaseYear : "",
                               header.item.genres.slice(0, 3).map(g => Texts.genre(g)).join(" · ")]
                              .filter(t => String(t).length > 0).join("   ")
                        color: Theme.muted
                        font.pixelSize: Theme.body
                    }
                }

                Text {
                    width: parent.width
                    text: header.item.overview.length > 0 ? header.item.overview : header.item.subtitle
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: Theme.body
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                }

                Row {
                    spacing: 10
                    topPadding: 6

                    VexaButton {
                        objectName: "catalog-preview-play"
                        filled: true
                        glyph: header.seasons ? "▤" : "▶"
                        text: header.seasons ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                        onPressed: header.seasons ? header.openSeasons() : header.play()
                    }

                    VexaButton {
                        objectName: "catalog-preview-details"
                        glyph: "i"
                        text: Texts.qy("Hakkında")
                        onPressed: header.details()
                    }

                    VexaButton {
                        objectName: "watchlist-" + header.item.id
                        glyph: header.inList ? "✓" : "+"
                        text: header.inList ? "Listemde" : Texts.qy("Listeme ekle")
                        onPressed: header.listToggled()
                    }
                }
            }

            CatalogCastStrip {
                anchors.left: poster.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 14
                height: 54
                visible: (header.cast || []).length > 0
                cast: header.cast
            }
        }
    }

    Component {
        id: compactPreview

        Column {
            objectName: "catalog-compact-preview-" + header.item.id
            spacing: 0

            Rectangle {
                width: parent.width
                height: parent.height - details.height
                radius: 18
                color: Theme.cardRaised
                clip: true

                CatalogTileArtwork {
                    anchors.fill: parent
                    source: header.backdrop
                }
            }

            Column {
                id: details
                width: parent.width
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                spacing: 2

                Text {
                    width: parent.width - 20
                    text: header.item.displayTitle
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: 17
                    font.weight: Theme.weightHeadlineLarge
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Text {
                    width: parent.width - 20
                    visible: header.item.overview.length > 0
                    text: header.item.overview
                    textFormat: Text.PlainText
                    color: Theme.muted
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Row {
                    spacing: 8
                    topPadding: 3
                    height: 41

                    VexaButton {
                        objectName: "compact-preview-play"
                        height: 38
                        filled: true
                        glyph: header.seasons ? "▤" : "▶"
                        text: header.seasons ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                        onPressed: header.seasons ? header.openSeasons() : header.play()
                    }

                    VexaButton {
                        objectName: "compact-preview-details"
                        height: 38
                        glyph: "i"
                        text: Texts.qy("Hakkında")
                        onPressed: header.details()
                    }

                    Text {
                        visible: header.item.rating > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "★ " + header.item.rating.toFixed(1) + " / 10"
                        color: Theme.star
                        font.pixelSize: Theme.bodySmall
                        font.weight: Theme.weightBold
                    }
                }

                Text {
                    objectName: "watchlist-" + header.item.id
                    topPadding: 2
                    text: (header.inList ? "✓ Listemde" : "+ " + Texts.qy("Listeme ekle"))
                    color: Theme.accent
                    font.pixelSize: Theme.bodySmall
                    TapHandler { onTapped: header.listToggled() }
                }

                CatalogCastStrip {
                    width: parent.width - 20
                    height: 42
                    visible: (header.cast || []).length > 0
                    cast: header.cast
                    portrait: 34
                    nameWidth: 96
                    nameSize: 11
                }
            }
        }
    }
}
