import QtQuick
import QtQuick.Controls
import Vexa

// The voluntary support page: support is optional and buys nothing, and
// payments are not open yet, so the tiers are shown disabled. Only the title
// follows the interface language.
FocusScope {
    id: root
    objectName: "voluntary-support"

    required property VexaPlayerAppState app

    VoluntarySupportScreenState {
        id: page
    }

    readonly property var tiers: [
        { name: "Küçük destek", key: "vexa_support_small" },
        { name: "Orta destek", key: "vexa_support_medium" },
        { name: "Büyük destek", key: "vexa_support_large" }
    ]

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: Texts.qy("Gönüllü destek")
    }

    Flickable {
        id: scroller
        anchors.top: appBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: Math.max(24, (scroller.width - width) / 2)
            y: 32
            width: Math.min(scroller.width - 48, 680)
            spacing: 18

            ShapeIcon {
                name: "heart-outline"
                color: Theme.accent
                size: 48
            }

            Text {
                objectName: "support-heading"
                width: parent.width
                wrapMode: Text.Wrap
                text: "VA ZIDA RODAVU’ın geliştirilmesine destek olun"
                color: Theme.text
                font.pixelSize: 24 * Theme.textScale
                font.weight: 700
            }

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Destek tamamen isteğe bağlıdır. Uygulamayı destek vermeden kullanabilirsiniz. Destek; kanal, film, dizi, oynatma listesi, reklamsız kullanım veya başka bir ayrıcalık sağlamaz. Bu bir abonelik ya da hayır kurumuna yapılan bağış değildir."
                color: Theme.text
                font.pixelSize: Theme.bodyLarge
                lineHeight: 1.25
            }

            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: "Ödeme yalnız Microsoft Store üzerinden yapılır. Kart bilgileri VA ZIDA RODAVU’a verilmez. Fiyat ve para birimi mağazadan gelir; vergiler ve mağaza kesintileri uygulanabilir. Sipariş ve iade işlemlerini ilgili mağazadan yönetebilirsiniz."
                color: Theme.muted
                font.pixelSize: Theme.body
                lineHeight: 1.25
            }

            Rectangle {
                visible: page.support.message.length > 0
                width: parent.width
                height: notice.implicitHeight + 32
                radius: Theme.cardRadius
                color: Theme.accentSoft
                border.width: 1
                border.color: Theme.accent

                Text {
                    id: notice
                    objectName: "support-message"
                    x: 16
                    y: 16
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    text: page.support.message
                    color: Theme.text
                    font.pixelSize: Theme.body
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }

            Column {
                width: parent.width
                spacing: 10

                Repeater {
                    model: root.tiers

                    IconTextButton {
                        required property var modelData
                        objectName: modelData.key
                        width: column.width
                        outlined: true
                        enabled: false
                        icon: "heart-outline"
                        text: modelData.name + " · Henüz kullanılamıyor"
                    }
                }
            }

            IconTextButton {
                id: leave
                objectName: "support-continue"
                focus: true
                filled: true
                text: "Destek vermeden devam et"
                onPressed: Navigator.back()
            }
        }
    }

    Component.onCompleted: leave.forceActiveFocus()
}
