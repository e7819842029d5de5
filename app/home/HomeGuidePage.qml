import QtQuick
import Vexa

// The menu's guide page: the guide screen over the home's live channels,
// built again whenever the home's guide, its loading flag or its message
// change.
FocusScope {
    id: root
    objectName: "home-guide-page"

    required property VexaPlayerAppState app
    required property HomeScreenState home
    property MediaItemListModel channels: null
    property var refreshHandler: null
    property var playHandler: null

    EpgGuideScreen {
        anchors.fill: parent
        focus: true
        app: root.app
        channels: root.channels
        guide: root.home.guide
        loading: root.home.epgLoading
        message: root.home.epgMessage
        refreshHandler: root.refreshHandler
        playHandler: root.playHandler
    }
}
