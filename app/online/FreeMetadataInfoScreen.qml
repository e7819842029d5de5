import QtQuick
import QtQuick.Controls
import Vexa

// What the free metadata sources give and what is sent to them.
FocusScope {
    id: root
    objectName: "free-metadata-info"

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    ShellAppBar {
        id: appBar
        width: parent.width
        title: "Film ve dizi bilgileri"
        focus: true
    }

    Flickable {
        id: scroller
        objectName: "free-metadata-body"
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
            spacing: 16

            Text {
                objectName: "free-metadata-heading"
                width: parent.width
                wrapMode: Text.Wrap
                bottomPadding: 4
                text: "Ücretsiz bilgi kaynakları"
                color: Theme.text
                font.pixelSize: Theme.headlineMedium
                font.weight: Theme.weightTitle
            }

            Repeater {
                model: [
                    "Afiş ve puan: eklediğin kaynağın sağladığı bilgiler kullanılır. Kaynakta olmayan puanlar gösterilmez.",
                    "Film yılı ve türü: doğru eşleşme bulunursa Wikidata ile tamamlanır. Wikidata verileri CC0 kapsamındadır.",
                    "Diziler: TVmaze bilgileri kullanılır. Kaynak ve CC BY-SA bağlantıları dizi ayrıntısında gösterilir.",
                    "Bilgi araması için yalnız yapım adı, yıl ve eşleştirme kimlikleri kullanılır; yayın adresi ve sağlayıcı giriş bilgileri genel bilgi servislerine gönderilmez."
                ]

                Rectangle {
                    required property string modelData
                    required property int index
                    width: column.width
                    height: paragraph.implicitHeight + 32
                    radius: Theme.cardRadius
                    color: Theme.card
                    border.width: 1
                    border.color: Theme.outline

                    Rectangle {
                        x: 16
                        y: 20
                        width: 6
                        height: 6
                        radius: 3
                        color: Theme.accent
                    }

                    Text {
                        id: paragraph
                        objectName: "free-metadata-paragraph-" + index
                        x: 34
                        y: 16
                        width: parent.width - 50
                        wrapMode: Text.Wrap
                        text: modelData
                        color: Theme.text
                        font.pixelSize: Theme.bodyLarge
                        lineHeight: 1.25
                    }
                }
            }
        }
    }
}
