import QtQuick
import Vexa

// The older name of MediaArtwork that the preview headers still use; it
// loads through the same artwork path.
MediaArtwork {
    property string source
    property string fallbackGlyph: "▶"
    property bool contain: false

    address: source
    fallbackIcon: fallbackGlyph
    fillMode: contain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
}
