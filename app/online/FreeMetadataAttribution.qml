import QtQuick
import Vexa

// Where an item's rating, picture and year come from, as the free sources
// ask to be named.
Column {
    id: root

    property mediaItem item
    readonly property string ratingText: MetadataLinks.ratingText(item)
    readonly property url wikidataUrl: MetadataLinks.wikidataUrl(item)

    topPadding: 10
    bottomPadding: 10
    spacing: 6

    Text {
        objectName: "metadata-rating-source"
        visible: root.ratingText.length > 0
        width: root.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: Texts.qy(MetadataLinks.ratingSource(root.item)) + " · " + Texts.qy("Puan") + ": "
              + root.ratingText + " / 10"
        color: Theme.text
        font.pixelSize: Theme.bodySmall
        font.weight: Theme.weightMedium
    }

    Text {
        objectName: "metadata-no-rating"
        visible: root.ratingText.length === 0
        width: root.width
        wrapMode: Text.Wrap
        text: Texts.qy("Bu içerik için puan bilgisi yok.")
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
    }

    Text {
        objectName: "metadata-no-artwork"
        visible: !MetadataLinks.hasArtwork(root.item)
        width: root.width
        wrapMode: Text.Wrap
        text: Texts.qy("Kaynak bu içerik için afiş sağlamadı.")
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
    }

    AttributionLink {
        objectName: "metadata-wikidata"
        visible: root.wikidataUrl.toString().length > 0
        text: Texts.qy("Yıl / tür: Wikidata · CC0")
        onPressed: Links.openExternal(root.wikidataUrl)
    }
}
