import QtQuick
import Vexa

// The add-source dialog: an address, an optional name, whether it is an M3U
// channel list (then an optional guide address) or a single live stream.
// Closes with the add-source record, or with nothing.
SourceDialogFrame {
    id: dialog
    objectName: "source-dialog"

    property VexaPlayerAppState app: null

    title: "Kaynak ekle"

    SourceDialogState {
        id: state
    }

    SourceTextField {
        id: nameField
        objectName: "source-name"
        width: parent.width
        label: "Kaynak adı (isteğe bağlı)"
        maximumLength: 80
        showCounter: true
        field.onTextChanged: state.name = field.text
    }

    SourceTextField {
        id: addressField
        objectName: "source-url"
        width: parent.width
        label: "Video veya liste adresi"
        placeholder: "https://… veya http://192.168.1.10/video.mkv"
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        field.focus: true
        field.onTextChanged: state.url = field.text
        onAccepted: dialog.add()
    }

    SourceCheckBox {
        id: playlistBox
        objectName: "source-playlist"
        text: "M3U kanal listesi"
        checked: state.playlist
        onCheckedChanged: state.playlist = checked
    }

    SourceTextField {
        id: guideField
        objectName: "source-epg"
        visible: state.playlist
        width: parent.width
        label: "XMLTV / EPG adresi (isteğe bağlı)"
        placeholder: "https://.../guide.xml.gz"
        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        field.onTextChanged: state.epgUrl = field.text
        onAccepted: dialog.add()
    }

    SourceCheckBox {
        id: liveBox
        objectName: "source-live"
        visible: !state.playlist
        text: "Canlı yayın"
        checked: state.live
        onCheckedChanged: state.live = checked
    }

    Text {
        objectName: "source-help"
        width: parent.width
        wrapMode: Text.Wrap
        text: "Yerel ağdaki HTTP/WebDAV video adresini de açabilirsin. SMB3 paylaşımında klasör gezmek için menüden “Yerel ağdan video aç”ı seç. Windows’ta bağlanmış ağ paylaşımındaki dosyaları “Cihazdan video aç” ile de seçebilirsin. HTTP şifresizdir; hassas bağlantılarda HTTPS kullan. Kaynak adresleri yalnız bu cihazda saklanır."
        color: Theme.muted
        font.pixelSize: Theme.bodySmall
        lineHeight: 1.15
    }

    function add() {
        Navigator.closeDialog(dialog, state.result())
    }

    actions: [
        VexaButton {
            objectName: "source-cancel"
            text: "Vazgeç"
            onPressed: Navigator.closeDialog(dialog, undefined)
        },
        VexaButton {
            objectName: "source-add"
            text: "Ekle"
            filled: true
            onPressed: dialog.add()
        }
    ]
}
