import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Vexa

// One item over the whole window: the picture, and over it controls that
// hide while the viewer does nothing. Everything it decides lives in the
// session's state; the page hands the viewer's actions to it and opens the
// dialogs it asks for. Leaves with the item to play next, or none.
FocusScope {
    id: root
    objectName: "player-screen"

    required property VexaPlayerAppState app
    property mediaItem item
    // Milliseconds; zero starts at the beginning.
    property real startPosition: 0
    // The progress store; the run's own when not given.
    property var progressStore
    property mediaItem followingEpisode
    property bool autoAdvance: false
    property bool savesProgress: true
    // Live channels for switching and the channel list: a list of items or
    // an item list model; when not given, the shown catalogue's live
    // channels for a live item.
    property var liveItems
    // The loaded guide (an EpgGuide value), or none.
    property var guide
    // The viewer's collections; the run's own when not given, none for null.
    property var collections
    // Recording and screenshots of this playback.
    readonly property PlayerCaptureState captureActions: session.capture

    readonly property PlayerScreenState state: session.state
    readonly property bool refusesPop: !(state && state.closed)
    // What the bottom controls cover; subtitles stay above it.
    readonly property real subtitleLift: surface.controlsVisible ? surface.bottomPanelHeight : 0
    onSubtitleLiftChanged: session.liftSubtitles(subtitleLift, height)
    onHeightChanged: session.liftSubtitles(subtitleLift, height)

    function iconFor(key) {
        switch (key) {
        case "windows-screenshot-button": return "camera"
        case "player-previous-channel": return "skip-previous"
        case "player-live-channels": return "live-tv"
        case "player-next-channel": return "skip-next"
        case "player-seek-back": return "replay-10"
        case "player-seek-forward": return "forward-10"
        case "player-refresh": return "refresh"
        case "player-subtitles": return "subtitles"
        case "player-audio-tracks": return "audio-track"
        case "player-volume": return "volume"
        case "player-video-fit": return "fit-screen"
        case "player-fullscreen": return state && state.windowFullscreen ? "fullscreen-exit" : "fullscreen"
        case "player-speed": return "speed"
        case "player-next-episode": return "skip-next"
        }
        return ""
    }

    // Tooltips that follow the interface language; the others stay Turkish.
    function tooltipFor(action) {
        const translated = ["Ekran görüntüsü al", "Altyazı", "Tam ekran", "Kaydı durdur"]
        return translated.indexOf(action.tooltip) >= 0 ? Texts.qy(action.tooltip) : action.tooltip
    }

    function act(key) {
        surface.showControls()
        if (state)
            state.trigger(key)
    }

    // A closed dialog gives the keys back to the page.
    function dialog(name, properties, done) {
        Navigator.dialog(name, properties).then(result => {
            if (!root.holdsFocus(root.Window.activeFocusItem))
                surface.forceActiveFocus()
            if (done)
                done(result)
        })
    }

    function openTracks(subtitles) {
        const entries = session.trackEntries(subtitles).map(entry => ({
            label: entry.label,
            selected: entry.selected,
            mark: entry.selected ? "check" : ""
        }))
        root.dialog("PlayerChoiceDialog", {
            title: subtitles ? Texts.qy("Altyazı") : "Ses parçası",
            entries: entries,
            keyPrefix: subtitles ? "player-subtitle-entry" : "player-audio-entry"
        }, index => {
            if (index === undefined || index === null || !root.state)
                return
            const chosen = session.trackEntries(subtitles)[index]
            if (!chosen)
                return
            // The fixed entries first: repair, output, file, off.
            if (chosen.action === 1)
                root.openAudioOutput()
            else if (chosen.action === 2)
                subtitlePicker.open()
            else
                session.tracksChosen(subtitles, index)
        })
    }

    function openAudioOutput() {
        const entries = session.audioOutputEntries().map(entry => ({
            label: entry.label,
            description: entry.description,
            mode: entry.mode,
            mark: entry.current ? "radio-on" : "radio-off"
        }))
        root.dialog("PlayerChoiceDialog", {
            title: "Ses çıkışı",
            entries: entries,
            note: "Değişiklik bu oynatmaya uygulanır.",
            keyPrefix: "player-output-entry"
        }, index => {
            if (index !== undefined && index !== null && root.state)
                session.audioOutputChosen(entries[index].mode)
        })
    }

    function openSpeed() {
        const entries = session.speedEntries()
        root.dialog("PlayerChoiceDialog", {
            title: "Oynatma hızı",
            entries: entries.map(entry => ({
                label: entry.label,
                selected: entry.checked,
                mark: entry.checked ? "check" : ""
            })),
            keyPrefix: "player-speed-entry"
        }, index => {
            if (index !== undefined && index !== null && root.state)
                session.speedChosen(entries[index].speed)
        })
    }

    function openVolume() {
        root.dialog("PlayerVolumeSheet", {
            session: session,
            volume: session.volumeForSheet()
        })
    }

    function openDiagnosis() {
        root.dialog("PlayerDiagnosisDialog", { session: session })
    }

    function openChannels() {
        root.dialog("PlaybackChannelSheet", { session: session })
    }

    PlayerSession {
        id: session
        app: root.app
        item: root.item
        startPosition: root.startPosition
        progressStore: root.progressStore
        followingEpisode: root.followingEpisode
        autoAdvance: root.autoAdvance
        savesProgress: root.savesProgress
        liveItems: root.liveItems
        guide: root.guide
        collections: root.collections
        onLiveChannelsReady: root.openChannels()
    }

    Connections {
        target: root.state
        function onCloseRequested() {
            // Removed once the last state has been drawn.
            Qt.callLater(() => {
                const next = session.resultItem()
                Navigator.pop(next.valid ? next : undefined)
            })
        }
        function onDialogRequested(key) {
            switch (key) {
            case "windows-screenshot-button":
                if (root.captureActions)
                    root.captureActions.takeScreenshot()
                break
            case "windows-recording-button":
                if (root.captureActions)
                    root.captureActions.toggleRecording()
                break
            case "player-live-channels":
                session.showLiveChannels()
                break
            case "player-subtitles":
                root.openTracks(true)
                break
            case "player-audio-tracks":
                root.openTracks(false)
                break
            case "player-volume":
                root.openVolume()
                break
            case "player-speed":
                root.openSpeed()
                break
            }
        }
    }

    // The capture flow's dialogs give the keys back to the page too.
    Connections {
        target: root.captureActions
        function onDialogClosed() {
            if (!root.holdsFocus(root.Window.activeFocusItem))
                surface.forceActiveFocus()
        }
    }

    Connections {
        target: Navigator
        function onPopRefused(page) {
            if (page === root && root.state)
                root.state.requestPop()
        }
    }

    // An exit request waits for the watch position to be saved.
    Connections {
        target: root.Window.window
        function onClosing(close) {
            close.accepted = session.allowWindowClose(root.Window.window)
        }
    }

    FileDialog {
        id: subtitlePicker
        title: Texts.qy("Altyazı")
        nameFilters: [Texts.qy("Altyazı") + " (*.srt *.vtt *.ass *.ssa)"]
        onAccepted: session.loadSubtitleFile(selectedFile)
    }

    ParentalLeaveGuard {
        active: subtitlePicker.visible
    }

    function holdsFocus(item) {
        for (let inside = item; inside; inside = inside.parent) {
            if (inside === root)
                return true
        }
        return false
    }

    // Space plays and pauses even while a button of the page has the focus;
    // Enter still presses the button.
    Shortcut {
        sequences: ["Space"]
        enabled: root.holdsFocus(root.Window.activeFocusItem)
        onActivated: {
            surface.showControls()
            if (root.state)
                root.state.handleKey(Qt.Key_Space, 0)
        }
    }

    Keys.onPressed: event => {
        surface.showControls()
        event.accepted = root.state ? root.state.handleKey(event.key, event.modifiers) : false
    }

    Component.onCompleted: {
        session.start()
        session.liftSubtitles(subtitleLift, height)
        forceActiveFocus()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    MobilePlaybackSurface {
        id: surface
        anchors.fill: parent
        focus: true

        video: Item {
            Loader {
                anchors.fill: parent
                active: root.state !== null && root.state.player !== null
                sourceComponent: MpvVideoItem {
                    objectName: "player-video"
                    player: root.state.player
                    cover: root.state.cover
                    keepDisplayAwake: true
                }
            }
        }

        overlay: Item {
            Rectangle {
                objectName: "player-error"
                visible: root.state !== null && root.state.error.length > 0
                anchors.centerIn: parent
                width: Math.min(parent.width - 48, 560)
                height: errorColumn.implicitHeight + 48
                radius: Theme.cardRadius + 6
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, 0.88)
                border.width: 1
                border.color: Theme.outline

                Column {
                    id: errorColumn
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 20

                    Text {
                        objectName: "player-error-text"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: root.state ? root.state.error : ""
                        color: Theme.text
                        font.pixelSize: Theme.bodyLarge
                    }

                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 12

                        VexaButton {
                            objectName: "player-retry"
                            filled: true
                            text: "Yeniden dene"
                            onPressed: session.retryManually()
                        }

                        VexaButton {
                            objectName: "player-diagnose"
                            text: "Sorunu incele"
                            onPressed: root.openDiagnosis()
                        }
                    }
                }
            }

            BusyIndicator {
                objectName: "player-busy"
                anchors.centerIn: parent
                width: 64
                height: 64
                running: visible
                visible: root.state !== null && root.state.error.length === 0 && root.state.buffering
            }

            Loader {
                anchors.fill: parent
                active: root.captureActions !== null
                sourceComponent: PlayerCaptureOverlay {
                    capture: root.captureActions
                    playerMessage: root.state ? root.state.message : ""
                }
            }
        }

        topBar: Item {
            height: 64

            Row {
                x: 12
                width: parent.width - 24
                height: parent.height
                spacing: 8

                PlayerIconButton {
                    id: back
                    objectName: "player-back"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "back"
                    tooltip: Texts.qy("Geri")
                    onActivated: session.handleBack()
                }

                Text {
                    objectName: "player-title"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - back.width - recordingIndicator.width - captures.width - 3 * parent.spacing
                    text: root.state ? root.state.title : root.item.title
                    color: Theme.text
                    font.pixelSize: Theme.titleLarge
                    font.weight: Theme.weightTitle
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Row {
                    id: recordingIndicator
                    readonly property bool starting: root.captureActions !== null && root.captureActions.starting
                    readonly property string elapsed: root.captureActions ? root.captureActions.elapsedText : ""
                    visible: root.captureActions !== null && (root.captureActions.recording || starting)
                    width: visible ? implicitWidth : 0
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Accessible.name: starting ? "Kayıt başlatılıyor" : "Kayıt süresi " + elapsed

                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        radius: 6
                        color: Theme.recording
                    }

                    Text {
                        objectName: "recording-elapsed"
                        anchors.verticalCenter: parent.verticalCenter
                        text: recordingIndicator.starting ? "…" : recordingIndicator.elapsed
                        color: Theme.recording
                        font.pixelSize: 12
                        font.weight: Theme.weightBold
                    }
                }

                PlayerIconButton {
                    id: captures
                    objectName: "player-captures"
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "captures"
                    tooltip: "Kayıtlar ve ekran görüntüleri"
                    available: root.captureActions !== null
                    onActivated: root.captureActions.showCaptures()
                }
            }
        }

        centerControl: PlayerIconButton {
            objectName: "player-play-pause"
            visible: root.state !== null && !root.state.buffering && root.state.error.length === 0
            size: 88
            iconSize: 64
            icon: root.state && root.state.playing ? "pause" : "play"
            tooltip: root.state && root.state.playing ? Texts.qy("Duraklat") : Texts.qy("Oynat")
            onActivated: session.togglePlayback()
        }

        bottomPanel: Item {
            height: bottomColumn.implicitHeight + 8

            Column {
                id: bottomColumn
                x: 12
                width: parent.width - 24
                spacing: 2

                Slider {
                    id: slider
                    objectName: "player-position-slider"
                    property real dragged: -1
                    visible: root.state !== null && root.state.seekable
                    width: parent.width
                    from: 0
                    to: root.state ? Math.max(1, root.state.durationMs) : 1
                    value: root.state ? Math.min(Math.max(0, root.state.positionMs), to) : 0
                    focusPolicy: Qt.NoFocus
                    onMoved: dragged = Math.round(value)
                    onPressedChanged: {
                        if (!pressed && dragged >= 0) {
                            session.seekTo(dragged)
                            dragged = -1
                        }
                    }
                }

                Text {
                    objectName: "player-time"
                    width: parent.width
                    text: {
                        if (!root.state)
                            return ""
                        if (slider.dragged >= 0 && slider.pressed)
                            return root.state.formatMs(slider.dragged) + " / " + root.state.formatMs(root.state.durationMs)
                        return root.state.timeText
                    }
                    color: Theme.text
                    font.pixelSize: 12
                }

                MobilePlayerActions {
                    width: parent.width
                    actions: root.state ? root.state.actions.map(action => ({
                        key: action.key,
                        tooltip: root.tooltipFor(action),
                        enabled: action.enabled
                    })) : []
                    iconFor: key => root.iconFor(key)
                    controlFor: key => key === "windows-recording-button" && root.captureActions ? recordControl : null
                    onTriggered: key => root.act(key)
                }
            }
        }
    }

    Component {
        id: recordControl

        PlaybackRecordingButton {
            objectName: "windows-recording-button"
            recording: root.captureActions.recording
            busy: root.captureActions.busy
            available: root.captureActions.available
            onActivated: root.act("windows-recording-button")
        }
    }

    // The next-episode card belongs to the session, not to the controls, so
    // its countdown goes on for a viewer who touches nothing.
    Loader {
        objectName: "player-next-episode-card"
        active: root.state !== null && root.state.nextEpisodePrompt !== null
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: surface.controlsVisible ? surface.bottomPanelHeight + 12 : 24
        width: Math.min(parent.width - 24, 460)
        sourceComponent: NextEpisodePrompt {
            prompt: root.state.nextEpisodePrompt
        }
    }
}
