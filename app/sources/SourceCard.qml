import QtQuick
import Vexa

// One stored source on the sources screen: name, kind and count, guide,
// last refresh, the refresh progress while it runs, and its actions.
Rectangle {
    id: card
    objectName: "source-" + sourceId

    required property SourcesScreenState screenState
    required property string sourceId
    required property string name
    required property bool remote
    required property string summary
    required property string guide
    required property string status
    required property bool failed

    readonly property bool refreshing: screenState.busyId === sourceId

    implicitHeight: body.implicitHeight + 40
    radius: Theme.cardRadius + 4
    color: Theme.card
    border.width: 1
    border.color: refreshing ? Theme.accent : Theme.outline

    Column {
        id: body
        x: 20
        y: 20
        width: parent.width - 40
        spacing: 8

        Text {
            width: parent.width
            elide: Text.ElideRight
            text: card.name
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }

        Text {
            objectName: "source-summary-" + card.sourceId
            text: card.summary
            color: Theme.text
            font.pixelSize: Theme.body
        }

        Text {
            visible: card.remote
            text: card.guide
            color: Theme.muted
            font.pixelSize: Theme.bodySmall
        }

        Text {
            objectName: "source-state-" + card.sourceId
            width: parent.width
            wrapMode: Text.Wrap
            text: card.status
            color: card.failed ? Theme.error : Theme.muted
            font.pixelSize: Theme.bodySmall
        }

        Column {
            visible: card.refreshing
            width: parent.width
            spacing: 6
            topPadding: 4

            VexaProgressBar {
                width: parent.width
                indeterminate: true
            }

            Text {
                objectName: "source-progress-" + card.sourceId
                text: card.screenState.saving ? "Güvenli kayıt tamamlanıyor…"
                                         : card.screenState.readCount + " içerik okundu…"
                color: Theme.accent
                font.pixelSize: Theme.bodySmall
            }
        }

        Flow {
            width: parent.width
            spacing: 10
            topPadding: 8

            VexaButton {
                objectName: "refresh-" + card.sourceId
                glyph: "⟳"
                text: Texts.qy("Yenile")
                dimmed: card.screenState.busy
                onPressed: if (!card.screenState.busy) card.screenState.startRefresh(card.sourceId)
            }
            VexaButton {
                objectName: "rename-" + card.sourceId
                text: "Ad değiştir"
                dimmed: card.screenState.busy
                onPressed: if (!card.screenState.busy) card.screenState.startRename(card.sourceId)
            }
            VexaButton {
                objectName: "edit-" + card.sourceId
                text: Texts.qy("Düzenle")
                dimmed: card.screenState.busy
                onPressed: if (!card.screenState.busy) card.screenState.startEdit(card.sourceId)
            }
            VexaButton {
                objectName: "remove-" + card.sourceId
                text: Texts.qy("Kaldır")
                dimmed: card.screenState.busy
                onPressed: if (!card.screenState.busy) card.screenState.startRemove(card.sourceId)
            }
            VexaButton {
                objectName: "cancel-refresh-" + card.sourceId
                visible: card.refreshing
                text: Texts.qy("İptal")
                dimmed: card.screenState.saving
                onPressed: if (!card.screenState.saving) card.screenState.cancelRefresh()
            }
        }
    }
}
