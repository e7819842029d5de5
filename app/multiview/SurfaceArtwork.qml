import QtQuick
import Vexa

// An item's picture with the fallback icon of its kind (0 live, 1 film,
// 2 series) while there is none or it cannot be loaded.
Item {
    id: artwork

    property string source
    property int kind: 0
    // Fitted whole (live logos) or cropped to fill (posters).
    property bool fit: kind === 0
    property real iconSize: Math.max(24, Math.min(width, height) * 0.28)
    readonly property bool showsImage: picture.status === Image.Ready

    Rectangle {
        anchors.fill: parent
        color: Theme.card
        visible: !artwork.showsImage || artwork.fit
    }

    Image {
        id: picture
        anchors.fill: parent
        anchors.margins: artwork.fit ? Math.min(parent.width, parent.height) * 0.08 : 0
        source: artwork.source
        asynchronous: true
        cache: true
        fillMode: artwork.fit ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        sourceSize.width: Math.max(64, Math.ceil(artwork.width))
        smooth: true
        clip: true
    }

    Image {
        anchors.centerIn: parent
        width: artwork.iconSize
        height: artwork.iconSize
        visible: !artwork.showsImage
        opacity: 0.55
        sourceSize: Qt.size(96, 96)
        cache: false
        source: "qrc:/qt/qml/Vexa/assets/icons/" + (artwork.kind === 1 ? "movie" : artwork.kind === 2 ? "series" : "live-tv") + ".svg"
    }
}
