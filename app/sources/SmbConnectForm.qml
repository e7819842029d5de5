import QtQuick
import QtQuick.Controls
import Vexa

// The share browser's connection form.
FocusScope {
    id: form

    required property SmbBrowserScreenState browser

    function focusFirst() {
        serverField.field.forceActiveFocus()
    }

    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 16

        Text {
            objectName: "smb-intro"
            width: parent.width
            wrapMode: Text.Wrap
            text: "NAS veya bilgisayar paylaşımına bağlan. SMB3 şifrelemesi ve imzalama gerekir; parola saklanmaz."
            color: Theme.muted
            font.pixelSize: Theme.bodyLarge
            lineHeight: 1.15
            bottomPadding: 4
        }

        Row {
            width: parent.width
            spacing: 16

            LabelledField {
                id: serverField
                width: (parent.width - parent.spacing) / 2
                label: "Sunucu adı veya IP"
                fieldKey: "smb-server"
                text: form.browser.server
                onTextChanged: form.browser.server = text
                onAccepted: shareField.field.forceActiveFocus()
            }

            LabelledField {
                id: shareField
                width: (parent.width - parent.spacing) / 2
                label: "Paylaşım adı"
                fieldKey: "smb-share"
                text: form.browser.share
                onTextChanged: form.browser.share = text
                onAccepted: userField.field.forceActiveFocus()
            }
        }

        Row {
            width: parent.width
            spacing: 16

            LabelledField {
                id: userField
                width: (parent.width - parent.spacing) / 2
                label: Texts.qy("Kullanıcı adı")
                fieldKey: "smb-user"
                text: form.browser.user
                onTextChanged: form.browser.user = text
                onAccepted: passwordField.field.forceActiveFocus()
            }

            LabelledField {
                id: passwordField
                width: (parent.width - parent.spacing) / 2
                label: "Parola"
                fieldKey: "smb-password"
                echoMode: TextInput.Password
                text: form.browser.password
                onTextChanged: form.browser.password = text
                onAccepted: form.browser.connectToShare()
            }
        }

        VexaButton {
            objectName: "smb-connect"
            filled: true
            glyph: "⇄"
            text: Texts.qy("Bağlan")
            dimmed: form.browser.busy
            onPressed: if (!form.browser.busy) form.browser.connectToShare()
        }
    }

    // The form's texts follow the state (the password empties itself).
    Connections {
        target: form.browser
        function onFieldsChanged() {
            if (passwordField.text !== form.browser.password)
                passwordField.text = form.browser.password
        }
    }
}
