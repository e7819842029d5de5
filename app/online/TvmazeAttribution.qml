import QtQuick
import Vexa

// The series source and its licence, as TVmaze asks to be named.
Item {
    id: root

    property var tvmazeId: null

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 24

    Row {
        id: row
        y: 12
        spacing: 12

        AttributionLink {
            objectName: "tvmaze-source"
            text: Texts.qy("Dizi bilgileri: TVmaze")
            KeyNavigation.right: licence
            onPressed: Links.openExternal(MetadataLinks.tvmazeUrl(root.tvmazeId))
        }

        AttributionLink {
            id: licence
            objectName: "tvmaze-licence"
            text: "CC BY-SA 4.0 · HTML açıklamaları düz metne dönüştürüldü"
            onPressed: Links.openExternal(MetadataLinks.licenceUrl())
        }
    }
}
