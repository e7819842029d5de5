import QtQuick
import Vexa

// The set-up card above an empty visible catalogue: add a link, open a
// file, pair a phone, and the usage guide until it has been seen.
FocusScope {
    id: block

    required property HomeScreenState home
    readonly property bool shown: home.itemCount === 0 && !home.initialLoading

    visible: shown
    height: shown ? card.implicitHeight + 10 : 0

    MobilePlaylistSetupCard {
        id: card
        width: parent.width
        focus: true
        app: block.home.app
        addLinkHandler: () => block.home.runAction("add-url")
        openFileHandler: () => block.home.runAction("open-file")
        scanQrHandler: () => block.home.runAction("pair-tv")
        guideHandler: block.home.usageGuideSeen ? null : () => block.home.runAction("usage-guide")
    }
}
