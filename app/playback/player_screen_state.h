#pragma once

#include "guide/epg_guide.h"
#include "models/media_content.h"
#include "playback/mpv_player.h"
#include "playback/next_episode.h"
#include "playback/playback_audio_output.h"
#include "playback/playback_channel_panel_state.h"
#include "playback/playback_clock.h"
#include "playback/playback_engine.h"
#include "playback/playback_retry_budget.h"
#include "playlist/source_diagnosis.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexa {

class PlaybackProgressStore;
class PlaybackRecorder;
class PlaybackRelay;
class PlayerWindow;
class PreferenceStore;
class UserCollections;

// One playback of the player screen: opens the item in the engine, follows
// the engine, saves the watch position, recovers from stalls and failures,
// applies the viewer's choices from the dialogs and leaves with a result
// for the home screen. Knows neither mpv nor QML: the engine comes in
// through PlaybackEngine, time through PlaybackClock. Interface thread only.
// Every operation re-checks, after each wait, that the state still exists,
// that it was not disposed and that leaving has not started.
class PlayerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the home screen for one playback")

    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool live READ isLive CONSTANT)
    Q_PROPERTY(bool opened READ opened NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool opening READ opening NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool windowFullscreen READ windowFullscreen NOTIFY changed)
    Q_PROPERTY(bool cover READ cover NOTIFY changed)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY changed)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(bool seekable READ seekable NOTIFY changed)
    Q_PROPERTY(bool showNextEpisode READ showNextEpisode NOTIFY changed)
    Q_PROPERTY(bool hasFollowingEpisode READ hasFollowingEpisode CONSTANT)
    Q_PROPERTY(QString followingEpisodeTitle READ followingEpisodeTitle CONSTANT)
    Q_PROPERTY(bool autoAdvance READ autoAdvance CONSTANT)
    Q_PROPERTY(double rate READ rate NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(
        vexa::NextEpisodePromptState *nextEpisodePrompt READ nextEpisodePrompt NOTIFY changed)
    Q_PROPERTY(QVariantList actions READ actionList NOTIFY changed)
    Q_PROPERTY(bool recording READ recordingRuns NOTIFY changed)
    Q_PROPERTY(bool recordingStarting READ recordingStarting NOTIFY changed)
    Q_PROPERTY(bool captureBusy READ captureBusy NOTIFY changed)
    // The engine for the video item; null when the engine is not libmpv.
    Q_PROPERTY(vexa::MpvPlayer *player READ mpvPlayer CONSTANT)

public:
    struct Inputs
    {
        MediaContent item;
        milliseconds startPosition{ 0 };
        PlaybackProgressStore *progressStore = nullptr;
        std::optional<MediaContent> followingEpisode;
        bool autoAdvance = false;
        bool savesProgress = true;
        QList<MediaContent> liveItems;
        std::optional<EpgGuide> guide;
        UserCollections *collections = nullptr;
    };

    using Diagnose = std::function<QCoro::Task<SourceDiagnosis>(QString address)>;

    struct Services
    {
        PlaybackClock *clock = nullptr; // the system clock when null
        PlayerWindow *window = nullptr; // full screen unavailable when null
        PreferenceStore *preferences = nullptr; // audio output; required
        PlaybackRecorder *recorder = nullptr; // no recording when null
        // Parental decision for an item; everything allowed when empty.
        std::function<bool(const MediaContent &)> allows;
        // The source check; diagnoseSource when empty.
        Diagnose diagnose;
        // Called once the engine has been let go after dispose(): at once,
        // or after a running recording has stopped. The recorder must stay
        // alive until then.
        std::function<void()> released;
    };

    enum class LifecycleState { Resumed, Inactive, Hidden, Paused, Detached };

    // Owns engine (made a child of this object) and disposes it last.
    PlayerScreenState(
        Inputs inputs, PlaybackEngine *engine, Services services, QObject *parent = nullptr);
    ~PlayerScreenState() override;

    static constexpr milliseconds kSaveInterval{ 5000 };
    static constexpr milliseconds kWatchdogInterval{ 1000 };
    static constexpr milliseconds kStallLimit{ 5000 };
    static constexpr milliseconds kBufferingStallLimit{ 30000 };
    static constexpr milliseconds kDiagnosisLimit{ 25000 };
    static constexpr milliseconds kCaptureMessageTime{ 2000 };
    static constexpr milliseconds kNoticeTime{ 4000 };
    static constexpr qint64 kSubtitleFileLimit = 4 * 1024 * 1024;

    // Starts the playback: timers, engine notifications and the first open.
    void start();

    // Session.
    QCoro::Task<> open(
        std::optional<milliseconds> resumePosition = std::nullopt, bool playWhenReady = true);
    QCoro::Task<> parentPlay();
    QCoro::Task<> togglePlayback();
    QCoro::Task<> seek(int seconds);
    QCoro::Task<> seekTo(milliseconds target);
    QCoro::Task<> save();
    QCoro::Task<> close(std::optional<MediaContent> next = std::nullopt);
    QCoro::Task<> handleBack();
    QCoro::Task<> switchLiveChannel(int delta);
    QCoro::Task<> toggleTvFullscreen();
    QCoro::Task<> exitFullscreen();
    bool parentAllowed() const;
    QCoro::Task<> parentRevoked();
    QCoro::Task<> stopForCapture();
    // The capture flow's reopen: forgets that the item was open or had
    // ended and lets reconnects run again before it opens the item.
    QCoro::Task<> reopenAfterCapture(std::optional<milliseconds> resumePosition, bool play);
    void applicationStateChanged(LifecycleState state);
    // Completes when the exit may proceed.
    QCoro::Task<> requestAppExit();
    // Ends the playback and frees the engine; called once the route is gone.
    void dispose();
    static QString formatPosition(milliseconds position);
    Q_INVOKABLE QString formatMs(qint64 positionMs) const
    {
        return formatPosition(milliseconds(positionMs));
    }

    // Recovery.
    void checkPlaybackWatchdog();
    QCoro::Task<> refreshPlayback(bool automatic = false);
    void scheduleLiveReconnect();
    QCoro::Task<> handlePlaybackError();
    void showRetryLimit();
    QCoro::Task<> retryManually();
    bool isHttpSource() const;
    // The diagnosis dialog's text for a diagnosis message, or for none while
    // the check runs.
    QString diagnosisText(const std::optional<QString> &diagnosis) const;
    // Runs the check for the dialog; none when it failed, so the dialog
    // keeps its waiting line.
    QCoro::Task<std::optional<QString>> diagnoseForDialog();

    // Audio output.
    QCoro::Task<> repairWindowsAudio(bool compatible = true);
    PlaybackAudioOutput::Mode audioOutputMode() const;
    // After the chooser closed with a mode (none when dismissed).
    QCoro::Task<> chooseAudioOutput(std::optional<PlaybackAudioOutput::Mode> chosen);

    // Dialogs.
    struct TrackEntry
    {
        enum class Action { Repair, ChooseOutput, LoadFile, SubtitlesOff, Track };
        Action action;
        QString label;
        QString trackId;
        bool operator==(const TrackEntry &) const = default;
    };
    QString tracksTitle(bool subtitles) const;
    QList<TrackEntry> trackEntries(bool subtitles) const;
    // The follow-up of a chosen entry; LoadFile needs the picked path, so it
    // is started with loadExternalSubtitle().
    QCoro::Task<> chooseTrackEntry(bool subtitles, TrackEntry entry);
    QCoro::Task<> loadExternalSubtitle(QString path);
    struct SpeedEntry
    {
        double speed;
        QString label;
        bool checked;
    };
    QList<SpeedEntry> speedEntries() const;
    QCoro::Task<> setPlaybackSpeed(double speed);
    // The engine's volume clamped to 0 .. 100, for the volume sheet.
    double volumeForSheet() const;
    QCoro::Task<> setVolume(double volume);
    Q_INVOKABLE void toggleVideoFit();

    // Next episode. The card lives while it is offered, whether or not the
    // controls show, so that the countdown can finish for a viewer who is
    // not touching anything.
    QCoro::Task<> finishEpisode();
    QCoro::Task<> playFollowingEpisode();
    NextEpisodePromptState *nextEpisodePrompt() const { return m_prompt; }

    // Channel list.
    bool canShowLiveChannels() const { return !m_inputs.liveItems.isEmpty(); }
    // Leaves full screen before the list opens; false when there is none.
    QCoro::Task<bool> showLiveChannels();
    QList<PlaybackChannelEntry> channelEntries(const QDateTime &now) const;
    // A row was picked; true when the list closes. Another channel than the
    // playing one closes the player with it as the result.
    bool channelSelected(const QString &id);

    // Controls.
    struct Action
    {
        QString key; // the control's interface key
        QString tooltip;
        bool enabled = true;
        bool operator==(const Action &) const = default;
    };
    // The action grid, present actions only, in their order.
    QList<Action> actions() const;
    QVariantList actionList() const;
    // Runs an action of the grid; actions that need a dialog come back as
    // dialogRequested with their key.
    Q_INVOKABLE void trigger(const QString &key);
    // A key with its modifiers; true when a binding acted.
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A navigation request to leave the screen: true lets it through, false
    // refuses it and goes back through handleBack instead.
    Q_INVOKABLE bool requestPop();

    // State.
    const Inputs &inputs() const { return m_inputs; }
    QString title() const { return m_inputs.item.title(); }
    bool isLive() const { return m_live; }
    bool opened() const { return m_opened; }
    bool playing() const { return m_playing; }
    bool buffering() const { return m_buffering; }
    bool opening() const { return m_opening; }
    bool closing() const { return m_closing; }
    bool closed() const { return m_closed; }
    bool completed() const { return m_completed; }
    QString error() const { return m_error; }
    bool accessRefused() const { return m_accessRefused; }
    bool reconnectHeld() const { return m_reconnectHeld; }
    bool reconnectPending() const;
    bool refreshing() const { return m_refreshing; }
    bool diagnosing() const { return m_diagnosing; }
    bool windowFullscreen() const { return m_windowFullscreen; }
    bool cover() const { return m_cover; }
    bool compatibleAudio() const { return m_compatibleAudio; }
    milliseconds position() const { return m_position; }
    milliseconds shownPosition() const { return m_shownPosition; }
    milliseconds duration() const { return m_duration; }
    qint64 positionMs() const { return m_position.count(); }
    qint64 durationMs() const { return m_duration.count(); }
    QString timeText() const;
    bool seekable() const { return m_opened && m_duration.count() > 0; }
    bool showNextEpisode() const { return m_showNextEpisode; }
    bool hasFollowingEpisode() const { return m_inputs.followingEpisode.has_value(); }
    QString followingEpisodeTitle() const;
    bool autoAdvance() const { return m_inputs.autoAdvance; }
    double rate() const { return m_rate; }
    QString message() const { return m_message; }
    const PlaybackRetryBudget &retryBudget() const { return m_retryBudget; }
    bool watchdogActive() const;
    std::optional<MediaContent> result() const { return m_result; }
    PlaybackEngine *engine() const { return m_engine; }
    MpvPlayer *mpvPlayer() const { return qobject_cast<MpvPlayer *>(m_engine.data()); }
    bool recordingRuns() const;

    // Capture side (recording and screenshots set these).
    void setRelay(std::shared_ptr<PlaybackRelay> relay);
    std::shared_ptr<PlaybackRelay> relay() const { return m_relay; }
    void setCaptureBusy(bool busy);
    void setRecordingStarting(bool starting);
    bool captureBusy() const { return m_captureBusy; }
    bool recordingStarting() const { return m_recordingStarting; }
    // The message bar: replaces the earlier message, stays for duration.
    void showMessage(const QString &text, milliseconds duration = kCaptureMessageTime);
    void clearMessage();

    // Drives an operation from the view or a key without awaiting it: every
    // failure ends here, so nothing reaches the event loop.
    void detach(QCoro::Task<> task);

Q_SIGNALS:
    // The session state that the layout reads changed.
    void changed();
    void messageChanged();
    // The route may go now, with result() as its result.
    void closeRequested();
    void dialogRequested(const QString &key);
    // The rows of an open channel list need rebuilding.
    void channelsChanged();

private:
    bool gone() const { return m_disposed; }
    void redraw();
    void updatePrompt();
    void cancelReconnect();
    QString playbackAddress();
    QCoro::Task<std::optional<SourceDiagnosis>> diagnoseWithin(milliseconds limit);

    void onPosition(milliseconds position);
    void onDuration(milliseconds duration);
    void onPlaying(bool playing);
    void onBuffering(bool buffering);
    void onCompleted(bool completed);

    Inputs m_inputs;
    QPointer<PlaybackEngine> m_engine;
    PlaybackClock *m_clock;
    PlayerWindow *m_window;
    PlaybackAudioOutput m_audioOutput;
    PlaybackRecorder *m_recorder;
    std::function<bool(const MediaContent &)> m_allows;
    Diagnose m_diagnose;
    std::function<void()> m_released;
    bool m_live;

    std::unique_ptr<PlaybackTimer> m_saveTimer;
    std::unique_ptr<PlaybackTimer> m_watchdogTimer;
    std::unique_ptr<PlaybackTimer> m_reconnectTimer;
    std::unique_ptr<PlaybackTimer> m_messageTimer;
    QList<QMetaObject::Connection> m_subscriptions;
    PlaybackRetryBudget m_retryBudget;
    std::shared_ptr<PlaybackRelay> m_relay;

    bool m_compatibleAudio = false;
    bool m_audioRepairing = false;
    milliseconds m_position{ 0 };
    milliseconds m_shownPosition{ 0 };
    milliseconds m_duration{ 0 };
    double m_rate = 1.0;
    bool m_opened = false;
    bool m_playing = false;
    bool m_buffering = true;
    bool m_closing = false;
    bool m_closed = false;
    bool m_completed = false;
    bool m_showNextEpisode = false;
    bool m_opening = false;
    bool m_reconnectHeld = false;
    bool m_accessRefused = false;
    bool m_diagnosing = false;
    bool m_windowFullscreen = false;
    bool m_cover = false;
    bool m_captureBusy = false;
    bool m_recordingStarting = false;
    bool m_stoppedForCapture = false;
    bool m_refreshing = false;
    bool m_disposed = false;
    bool m_started = false;
    qint64 m_lastProgressAt = 0;
    milliseconds m_lastProgressPosition{ 0 };
    QString m_error;
    QString m_message;
    std::optional<MediaContent> m_result;
    NextEpisodePromptState *m_prompt = nullptr;
};

} // namespace vexa
