import QtQuick
import QtQuick.Controls
import Vexa

// "Oynatma listeleri": the stored sources with their refresh, rename, edit
// and remove actions, and the encrypted backup.
FocusScope {
    id: root
    objectName: "sources-screen"

    required property VexaPlayerAppState app
    property string initialSourceId
    property string initialAction
    // Called after every change the home shows; may be null.
    property var changedHandler: null

    // Leaving is held back while a refresh or a restore runs.
    readonly property bool refusesPop: screen.busy

    SourcesScreenState {
        id: screen
        initialSourceId: root.initialSourceId
        initialAction: root.initialAction
        app: root.app
        onSourcesChanged: if (root.changedHandler) root.changedHandler()
    }

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root)
                screen.backRefused()
        }
    }

    Keys.onEscapePressed: Navigator.back()
    Keys.onBackPressed: Navigator.back()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: Texts.qy("Oynatma listeleri")
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 56
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(24, (scroller.width - width) / 2)
            y: 28
            width: Math.min(scroller.width - 48, 860)
            spacing: 16

            Text {
                objectName: "sources-intro"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Yeni kaynak eklemek için ana sayfadaki Bağlantı ekle veya Dosya aç düğmesini kullan. Eski sürümde eklenen M3U bağlantısını bir kez yeniden ekleyerek yenilemeyi etkinleştirebilirsin."
                color: Theme.muted
                font.pixelSize: Theme.body
                lineHeight: 1.15
            }

            Rectangle {
                objectName: "backup-panel"
                width: parent.width
                height: backupColumn.implicitHeight + 40
                radius: Theme.cardRadius + 4
                color: Theme.card
                border.width: 1
                border.color: Theme.outline

                Column {
                    id: backupColumn
                    x: 20
                    y: 20
                    width: parent.width - 40
                    spacing: 14

                    Flow {
                        width: parent.width
                        spacing: 12

                        VexaButton {
                            id: exportButton
                            objectName: "backup-export"
                            glyph: "⚷"
                            text: "Şifreli yedek al"
                            dimmed: screen.busy
                            focus: true
                            onPressed: if (!screen.busy) screen.startExportBackup()
                        }

                        VexaButton {
                            objectName: "backup-import"
                            glyph: "↺"
                            text: "Yedeği geri yükle"
                            dimmed: screen.busy
                            onPressed: if (!screen.busy) screen.startImportBackup()
                        }
                    }

                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: "Yedek uzak oynatma listelerini ve tercihleri içerir. Yerel dosyaları başka cihazda yeniden seçmelisiniz."
                        color: Theme.muted
                        font.pixelSize: Theme.bodySmall
                    }

                    VexaProgressBar {
                        objectName: "backup-progress"
                        visible: screen.busyId === "backup"
                        width: parent.width
                        indeterminate: true
                    }

                    Text {
                        objectName: "source-status"
                        visible: screen.message.length > 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: screen.message
                        color: screen.messageFailed ? Theme.error : Theme.accent
                        font.pixelSize: Theme.body
                        font.weight: Theme.weightMedium
                    }
                }
            }

            Text {
                objectName: "sources-empty"
                visible: screen.empty
                width: parent.width
                topPadding: 12
                text: "Henüz kayıtlı liste kaynağı yok."
                color: Theme.muted
                font.pixelSize: Theme.bodyLarge
            }

            Repeater {
                // A few sources at most: one card each.
                model: screen.sources

                SourceCard {
                    width: column.width
                    screenState: screen
                }
            }
        }
    }

    VexaLoading {
        objectName: "sources-loading"
        anchors.fill: parent
        visible: screen.loading
        message: "Yayın kaynakları hazırlanıyor"
    }
}
