import QtQuick
import QtQuick.Controls
import Vexa

// The page of one film or series: trailer header, information panel,
// credits, attributions, similar titles and the season summary.
FocusScope {
    id: root
    objectName: "content-detail"

    required property VexaPlayerAppState app
    property mediaItem item
    // The catalogue (a LibraryCatalog or a MediaItemListModel); the run's
    // shown catalogue when not given.
    property QtObject allItems: null
    property QtObject collections: app.services.collections
    property var playHandler: null
    property var trailerHandler: null

    readonly property bool compact: width < 900
    readonly property real headerMax: compact ? 300 : 430
    readonly property real headerMin: compact ? 205 : 260

    function openSeasons() {
        if (detail.episodeModel.count === 0)
            return
        SeasonChoice.show(root.collections, detail.episodeModel,
                          episode => detail.selectEpisode(episode),
                          episode => detail.playSelected(episode),
                          detail.subject.displayTitle)
    }

    ContentDetailScreenState {
        id: detail
        item: root.item
        allItems: root.allItems ? root.allItems : root.app.services.catalog
        collections: root.collections
        onPlayRequested: item => {
            if (root.playHandler)
                root.playHandler(item)
        }
    }

    Keys.onEscapePressed: Navigator.back()
    Keys.onBackPressed: Navigator.back()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: body
        objectName: "detail-body"
        anchors.fill: parent
        topMargin: root.headerMax
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        DetailBody {
            id: content
            x: root.compact ? 20 : 48
            width: body.width - 2 * x
            detail: detail
            focus: true
            compact: root.compact
            collections: root.collections
            onOpenSeasons: root.openSeasons()
            onFocusChanged: if (activeFocus) body.contentY = Math.max(-root.headerMax, body.contentY)
        }
    }

    Item {
        id: header
        objectName: "detail-preview-header"
        width: parent.width
        height: Math.max(root.headerMin, Math.min(root.headerMax, -body.contentY))
        clip: true

        Rectangle {
            anchors.fill: parent
            color: Theme.background
        }

        Loader {
            id: preview
            anchors.fill: parent
            // A new backdrop for another shown item, start rule or layout.
            property string key: "detail-preview-player-" + detail.shownItem.id + "-"
                                 + (root.collections.autoPreview && detail.trailerAutoplay) + "-" + root.compact
            onKeyChanged: { active = false; active = true }
            sourceComponent: TrailerBackdrop {
                objectName: "detail-preview"
                item: detail.shownItem
                autoplay: root.collections.autoPreview && detail.trailerAutoplay
                wifiOnly: root.collections.previewWifiOnly
                startDelay: 1400
                voiceSearchActive: VoiceSearchActivity.active
                badgeTopMargin: 84
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height * 0.45
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Theme.background }
            }
        }

        DetailAppBar {
            width: parent.width
            title: Texts.qy(detail.kindLabel)
            subject: detail.subject
            app: root.app
            KeyNavigation.down: content
        }
    }
}
