import QtQuick
import QtQuick.Controls
import Vexa

// How far the catalogue has been read: the large count, a bar and the
// counts of live channels, films and series episodes.
Item {
    id: root
    objectName: "catalog-loading-progress"

    property var progress: null
    property bool compact: false

    implicitWidth: 440
    implicitHeight: column.implicitHeight

    CatalogLoadingProgressState {
        id: panel
        progress: root.progress
        compact: root.compact
    }

    Column {
        id: column
        readonly property real panelWidth: Math.min(root.width, 440)
        x: (root.width - panelWidth) / 2 + 24
        width: panelWidth - 48
        topPadding: root.compact ? 10 : 20

        Text {
            objectName: "catalog-loading-count"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.countText
            color: Theme.text
            font.pixelSize: 24
            font.weight: Font.ExtraBold
        }

        Item { width: 1; height: 10 }

        VexaProgressBar {
            objectName: "catalog-loading-bar"
            width: parent.width
            value: Math.max(0, panel.ratio)
            indeterminate: panel.ratio < 0
        }

        Item { width: 1; height: 14 }

        Repeater {
            model: [
                { key: "live", label: "Canlı yayınlar", translated: false },
                { key: "movies", label: "Filmler", translated: true },
                { key: "series", label: "Diziler · bölümler", translated: false }
            ]

            Item {
                required property var modelData
                width: column.width
                height: rowLabel.implicitHeight + 8

                Text {
                    id: rowLabel
                    y: 4
                    text: modelData.translated ? Texts.qy(modelData.label) : modelData.label
                    color: Theme.muted
                    font.pixelSize: Theme.body
                }

                Text {
                    objectName: "catalog-loading-" + modelData.key
                    y: 4
                    anchors.right: parent.right
                    text: modelData.key === "live" ? panel.liveText
                          : modelData.key === "movies" ? panel.moviesText : panel.seriesText
                    color: Theme.text
                    font.pixelSize: Theme.body
                    font.weight: Theme.weightBold
                }
            }
        }

        Item { width: 1; height: 8 }

        Text {
            objectName: "catalog-loading-status"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: panel.statusText
            color: Theme.muted
            font.pixelSize: 12
        }
    }
}
