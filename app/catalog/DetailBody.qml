import QtQuick
import Vexa

// Everything of the detail page below its header.
FocusScope {
    id: root

    required property ContentDetailScreenState detail
    property bool compact: false
    property QtObject collections

    signal openSeasons

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 0

        DetailHero {
            id: hero
            width: parent.width
            detail: root.detail
            compact: root.compact
            collections: root.collections
            focus: true
            onOpenSeasons: root.openSeasons()
            KeyNavigation.down: credits.visible ? credits : attribution
        }

        DetailCredits {
            id: credits
            width: parent.width
            visible: root.detail.cast.length > 0 || root.detail.director.length > 0
            detail: root.detail
            compact: root.compact
            KeyNavigation.down: attribution
        }

        FreeMetadataAttribution {
            id: attribution
            objectName: "detail-attribution"
            width: parent.width
            topPadding: 22
            item: root.detail.subject
        }

        TvmazeAttribution {
            id: tvmaze
            objectName: "detail-tvmaze-attribution"
            visible: root.detail.tvmazeAttribution
            tvmazeId: root.detail.tvmazeId
        }

        DetailSimilar {
            id: similar
            width: parent.width
            visible: root.detail.similarModel.count > 0
            detail: root.detail
            KeyNavigation.down: summary
        }

        DetailSeasonSummary {
            id: summary
            width: parent.width
            visible: root.detail.seasonSummary.length > 0
            text: root.detail.seasonSummary
            onPressed: root.openSeasons()
        }
    }
}
