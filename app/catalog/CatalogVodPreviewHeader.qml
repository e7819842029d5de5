import QtQuick
import Qt5Compat.GraphicalEffects
import Vexa

// The selected film or series above the catalogue: the hero banner with its
// trailer and the cast, or on narrow windows the compact preview whose
// backdrop plays the trailer.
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

    readonly property bool hasCast: (header.cast || []).length > 0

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

                Item {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 38
                    height: 38

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 3
                        border.color: Theme.outline
                    }

                    Item {
                        anchors.fill: parent
                        RotationAnimator on rotation {
                            from: 0
                            to: 360
                            duration: 900
                            loops: Animation.Infinite
                            running: header.loading
                        }

                        Rectangle {
                            x: (parent.width - width) / 2
                            width: 9
                            height: 9
                            radius: 4.5
                            color: Theme.accent
                        }
                    }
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

        Column {
            spacing: 7

            VexaHero {
                objectName: "catalog-featured-" + header.item.id
                width: parent.width
                height: parent.height - (header.hasCast ? 7 + 54 : 0)
                focus: true
                item: header.item
                inList: header.inList
                playHandler: function() { header.play() }
                detailsHandler: function() { header.details() }
                toggleListHandler: function() { header.listToggled() }
                seasonsHandler: header.seasons ? function() { header.openSeasons() } : null
            }

            CatalogCastStrip {
                x: 24
                width: parent.width - 48
                height: 54
                visible: header.hasCast
                cast: header.cast
            }
        }
    }

    Component {
        id: compactPreview

        Column {
            objectName: "catalog-compact-preview"
            spacing: 0

            Item {
                id: compactStage
                width: parent.width
                height: Math.max(0, parent.height - details.height)
                layer.enabled: true
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: compactStage.width
                        height: compactStage.height
                        radius: 18
                    }
                }

                Repeater {
                    model: [header.item.id]

                    TrailerBackdrop {
                        required property string modelData
                        objectName: "catalog-compact-preview-" + modelData
                        width: compactStage.width
                        height: compactStage.height
                        item: header.item
                        autoplay: true
                        wifiOnly: false
                        startDelay: 500
                    }
                }
            }

            Column {
                id: details
                width: parent.width
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4

                Text {
                    width: parent.width - 20
                    text: header.item.title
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

                Item { width: 1; height: 3 }

                Row {
                    spacing: 8
                    height: 38

                    VexaButton {
                        id: compactPlay
                        objectName: "compact-preview-play"
                        height: 38
                        focus: true
                        filled: true
                        glyph: header.seasons ? "☰" : "▶"
                        text: header.seasons ? Texts.qy("Sezonlar") : Texts.qy("Oynat")
                        onPressed: header.seasons ? header.openSeasons() : header.play()
                        KeyNavigation.right: compactDetails
                    }

                    VexaButton {
                        id: compactDetails
                        objectName: "compact-preview-details"
                        height: 38
                        glyph: "i"
                        text: Texts.qy("Hakkında")
                        onPressed: header.details()
                        KeyNavigation.left: compactPlay
                    }

                    RatingBadge {
                        objectName: "compact-preview-rating"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: header.item.rating > 0
                        rating: header.item.rating
                        compact: true
                    }

                    MediaDownloadButton {
                        item: header.item
                    }
                }

                Item { width: 1; height: 2 }

                CollectionActions {
                    item: header.item
                    collections: header.collections
                }

                CatalogCastStrip {
                    width: parent.width - 20
                    height: 42
                    visible: header.hasCast
                    cast: header.cast
                    portrait: 34
                    nameWidth: 96
                    nameSize: 11
                }
            }
        }
    }
}
