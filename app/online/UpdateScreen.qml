import QtQuick
import QtQuick.Controls
import Vexa

// The update page: running version, the signed channel's answer, the
// release on offer with its notes, download progress and installation.
FocusScope {
    id: root
    objectName: "update-screen"

    required property VexaPlayerAppState app
    // Given by the start-up check: its service (std::shared_ptr<UpdateService>)
    // and the release it found; the menu gives neither.
    property var service
    property var release
    property bool prompt: false

    UpdateScreenState {
        id: update
        service: root.service
        release: root.release
        prompt: root.prompt
    }

    // The first control that can be used takes the focus once the page
    // has its first answer.
    property bool focusPlaced: false
    function placeFocus() {
        if (focusPlaced || update.busy)
            return
        focusPlaced = true;
        (update.hasRelease ? install : checkButton).forceActiveFocus()
    }

    Connections {
        target: update
        function onChanged() { Qt.callLater(root.placeFocus) }
    }

    Component.onCompleted: {
        update.start()
        placeFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: Texts.qy("Güncellemeler")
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
            width: Math.min(scroller.width - 48, 760)
            spacing: 18

            Text {
                objectName: "update-version"
                width: parent.width
                wrapMode: Text.Wrap
                text: "VA ZIDA RODAVU " + update.versionText
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightTitle
            }

            Text {
                objectName: "update-prompt"
                visible: update.showPromptText
                width: parent.width
                wrapMode: Text.Wrap
                text: "Yeni güncelleme var. İsterseniz şimdi güncelleyebilir veya daha sonra ayarlardan güncelleyebilirsiniz."
                color: Theme.accent
                font.pixelSize: Theme.bodyLarge
            }

            Row {
                width: parent.width
                spacing: 12

                BusyIndicator {
                    visible: update.busy
                    running: visible
                    width: 28
                    height: 28
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    objectName: "update-status"
                    width: parent.width - (update.busy ? 40 : 0)
                    wrapMode: Text.Wrap
                    text: update.statusText
                    color: Theme.muted
                    font.pixelSize: Theme.bodyLarge
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Row {
                visible: update.progress >= 0
                width: parent.width
                spacing: 14

                VexaProgressBar {
                    id: bar
                    width: parent.width - percent.width - 14
                    height: 8
                    value: Math.max(0, update.progress)
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    id: percent
                    objectName: "update-progress"
                    width: 56
                    horizontalAlignment: Text.AlignRight
                    text: update.progressText
                    color: Theme.text
                    font.pixelSize: Theme.body
                    font.weight: Theme.weightBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Rectangle {
                objectName: "update-release"
                visible: update.hasRelease
                width: parent.width
                height: card.implicitHeight + 48
                radius: Theme.cardRadius
                color: Theme.card
                border.width: 1
                border.color: Theme.outline

                Column {
                    id: card
                    x: 24
                    y: 24
                    width: parent.width - 48
                    spacing: 14

                    Text {
                        objectName: "update-release-title"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: update.releaseTitle
                        color: Theme.text
                        font.pixelSize: Theme.titleLarge
                        font.weight: Theme.weightTitle
                    }

                    Text {
                        objectName: "update-release-notes"
                        visible: text.length > 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        maximumLineCount: 12
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: update.releaseNotes
                        color: Theme.muted
                        font.pixelSize: Theme.body
                        lineHeight: 1.2
                    }

                    IconTextButton {
                        id: install
                        objectName: "update-install"
                        filled: true
                        icon: "update"
                        text: update.actionLabel
                        enabled: !update.busy
                        onPressed: update.act()
                        KeyNavigation.down: update.showLater ? later : checkButton
                    }
                }
            }

            Row {
                spacing: 12

                VexaButton {
                    id: later
                    objectName: "update-later"
                    visible: update.showLater
                    text: Texts.qy("İptal")
                    onPressed: Navigator.back()
                    KeyNavigation.right: checkButton
                    KeyNavigation.up: install
                }

                IconTextButton {
                    id: checkButton
                    objectName: "update-check"
                    icon: "refresh"
                    text: "Şimdi denetle"
                    enabled: !update.busy
                    onPressed: update.check()
                    KeyNavigation.left: later.visible ? later : null
                    KeyNavigation.right: cancelButton.visible ? cancelButton : null
                    KeyNavigation.up: install
                }

                VexaButton {
                    id: cancelButton
                    objectName: "update-cancel"
                    visible: update.canCancel
                    text: Texts.qy("İptal")
                    onPressed: update.cancel()
                    KeyNavigation.left: checkButton
                    KeyNavigation.up: install
                }
            }

            Text {
                objectName: "update-note"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Hesap bağlantısı gerekmez. Güncelleme bildirimi VA ZIDA RODAVU’ın Ed25519 açık anahtarıyla, paket de SHA-256 özetiyle doğrulanmadan kurulmaz."
                color: Theme.muted
                font.pixelSize: Theme.bodySmall
            }
        }
    }
}
