import QtQuick
import Vexa

// The screen that replaces an empty home while the first playlist is
// imported: how far reading has come, then the saving phase.
FocusScope {
    id: root
    objectName: "mobile-playlist-setup"

    property VexaPlayerAppState app: null
    // The import's progress: live, movies, series, total (absent while
    // unknown), finishedReading and ratio (absent without a total).
    property var progress: ({})
    property bool saving: false
    // Cancels the running import; without it no cancel is offered.
    property var cancelHandler: null

    readonly property int readCount: (progress.live || 0) + (progress.movies || 0) + (progress.series || 0)
    readonly property bool hasTotal: progress.total !== undefined && progress.total !== null

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 72
        color: Theme.surface

        Text {
            x: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "VA ZIDA RODAVU"
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
            font.letterSpacing: 2
        }
    }

    Flickable {
        id: scroller
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: Math.max(height, panel.height + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Rectangle {
            id: panel
            objectName: "mobile-import-progress"
            width: Math.min(scroller.width - 48, 520)
            height: content.implicitHeight + 64
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.height - height) / 2)
            radius: 18
            color: Theme.card
            border.width: 1
            border.color: Theme.outline

            Column {
                id: content
                x: 32
                y: 32
                width: parent.width - 64
                spacing: 16

                Text {
                    objectName: "import-icon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.saving ? "☑" : "⬇"
                    color: Theme.accent
                    font.pixelSize: 44
                }

                Text {
                    objectName: "import-heading"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.saving ? "İçerikler hazırlanıyor" : "Oynatma listesi yükleniyor"
                    color: Theme.text
                    font.pixelSize: Theme.headlineMedium
                    font.weight: Theme.weightTitle
                }

                Column {
                    objectName: "import-counts"
                    width: Math.min(parent.width, 440)
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10

                    Text {
                        objectName: "import-headline"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.hasTotal ? root.readCount.toLocaleString(Qt.locale(AppLanguage.code), "f", 0) + " / "
                                              + Number(root.progress.total).toLocaleString(Qt.locale(AppLanguage.code), "f", 0)
                                            : root.readCount.toLocaleString(Qt.locale(AppLanguage.code), "f", 0) + " içerik okundu"
                        color: Theme.accent
                        font.pixelSize: Theme.titleMedium
                        font.weight: Theme.weightBold
                    }

                    VexaProgressBar {
                        objectName: "import-bar"
                        width: parent.width
                        indeterminate: root.progress.ratio === undefined
                        value: root.progress.ratio || 0
                    }

                    ImportCountRow {
                        width: parent.width
                        label: "Canlı yayınlar"
                        count: root.progress.live || 0
                    }
                    ImportCountRow {
                        width: parent.width
                        label: Texts.qy("Filmler")
                        count: root.progress.movies || 0
                    }
                    ImportCountRow {
                        width: parent.width
                        label: "Diziler · bölümler"
                        count: root.progress.series || 0
                    }

                    Text {
                        objectName: "import-status"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.progress.finishedReading ? "Liste hazırlanıyor…"
                                                            : "Liste okunuyor. Toplam, okuma bitince belli olur."
                        color: Theme.muted
                        font.pixelSize: Theme.bodySmall
                    }
                }

                VexaButton {
                    objectName: "import-cancel"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !root.saving && root.cancelHandler !== null && root.cancelHandler !== undefined
                    text: Texts.qy("İçe aktarmayı iptal et")
                    focus: true
                    onPressed: if (root.cancelHandler) root.cancelHandler()
                }
            }
        }
    }
}
