import QtQuick
import Vexa

// A provider or program text in the current interface language; follows a
// language change at once. Always plain text.
Text {
    property string source

    text: Texts.qy(source)
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    color: Theme.text
    font.pixelSize: Theme.body
}
