import QtQuick
import QtQuick.Controls
import Vexa

// "Oynatma ve fragman": automatic next episode and the trailer preview.
Popup {
    id: dialog
    objectName: "home-settings-dialog"

    required property VexaPlayerAppState app
    property var collections: app.services.collections

    modal: true
    focus: true
    anchors.centerIn: parent
    width: Math.min(560, parent.width - 48)
    padding: 24
    closePolicy: Popup.CloseOnEscape

    MainMenuState {
        id: settings
        collections: dialog.collections
        onNotice: text => notice.text = text
    }

    Overlay.modal: Rectangle { color: Theme.scrim }
    background: Rectangle {
        radius: Theme.cardRadius + 6
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }

    Column {
        width: parent.width
        spacing: 10
        Text {
            text: Texts.qy("Oynatma ve fragman")
            color: Theme.text
            font.pixelSize: Theme.titleLarge
            font.weight: Theme.weightTitle
        }
        VexaButton {
            objectName: "settings-usage-guide"
            glyph: "?"
            text: Texts.qy("Kullanım kılavuzu")
            onPressed: dialog.app.openUsageGuide()
        }
        VexaButton {
            objectName: "settings-legal"
            glyph: "§"
            text: "Destek, kurulum ve yasal bilgiler"
            onPressed: Navigator.dialog("VexaLegalMenu", {})
        }
        HomeSwitchRow {
            objectName: "settings-auto-next"
            width: parent.width
            title: Texts.qy("Sonraki bölümü otomatik aç")
            subtitle: "Bölüm bitince 10 saniyelik iptal edilebilir geri sayım."
            checked: dialog.collections ? dialog.collections.autoNext : false
            onToggled: value => settings.setAutoNext(value)
        }
        HomeSwitchRow {
            objectName: "settings-auto-preview"
            width: parent.width
            title: Texts.qy("Sessiz fragman önizlemesi")
            subtitle: "Ana sayfadaki seçili içeriğin fragmanı gecikmeli ve sessiz başlar."
            checked: dialog.collections ? dialog.collections.autoPreview : false
            onToggled: value => settings.setAutoPreview(value)
        }
        HomeSwitchRow {
            objectName: "settings-wifi-only"
            width: parent.width
            enabled: dialog.collections ? dialog.collections.autoPreview : false
            title: Texts.qy("Yalnız Wi‑Fi / Ethernet")
            subtitle: "Mobil veri kullanılırken otomatik fragman oynatılmaz."
            checked: dialog.collections ? dialog.collections.previewWifiOnly : false
            onToggled: value => settings.setPreviewWifiOnly(value)
        }
        Text {
            id: notice
            objectName: "settings-notice"
            visible: text.length > 0
            color: Theme.error
            font.pixelSize: Theme.body
            Timer {
                running: notice.text.length > 0
                interval: 4000
                onTriggered: notice.text = ""
            }
        }
        VexaButton {
            objectName: "settings-close"
            anchors.right: parent.right
            text: Texts.qy("Kapat")
            onPressed: Navigator.closeDialog(dialog, null)
        }
    }
}
