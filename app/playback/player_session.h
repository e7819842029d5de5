#pragma once

#include "capture/player_capture_state.h"
#include "library/playback_progress_store.h"
#include "models/media_item.h"
#include "playback/player_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace vexa {

class ParentalPlaybackBinding;
class PlaybackChannelPanelState;
class PlaybackProgressStore;
class UserCollections;
class VexaPlayerAppState;

// Builds one playback for the player page from the opener's inputs and the
// run's services: the engine, the window's full screen, parental decisions,
// the application lifecycle and exit requests. The page binds to `state`;
// everything it decides lives there.
class PlayerSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("shell/vexa_player_app_state.h")
    Q_MOC_INCLUDE("catalog/user_collections.h")
    Q_MOC_INCLUDE("playback/playback_channel_panel_state.h")
    Q_PROPERTY(vexa::VexaPlayerAppState *app MEMBER m_app)
    Q_PROPERTY(vexa::MediaItem item MEMBER m_item)
    Q_PROPERTY(qint64 startPosition MEMBER m_startPosition)
    Q_PROPERTY(QVariant progressStore MEMBER m_progressStore)
    Q_PROPERTY(vexa::MediaItem followingEpisode MEMBER m_followingEpisode)
    Q_PROPERTY(bool autoAdvance MEMBER m_autoAdvance)
    Q_PROPERTY(bool savesProgress MEMBER m_savesProgress)
    Q_PROPERTY(QVariant liveItems MEMBER m_liveItems)
    Q_PROPERTY(QVariant guide MEMBER m_guide)
    Q_PROPERTY(QVariant collections MEMBER m_collections)
    Q_PROPERTY(vexa::PlayerScreenState *state READ state NOTIFY started)
    // Recording and screenshots of this playback.
    Q_PROPERTY(vexa::PlayerCaptureState *capture READ capture NOTIFY started)

public:
    explicit PlayerSession(QObject *parent = nullptr);
    ~PlayerSession() override;

    // Tests put a scripted engine and a hand-moved clock in place of libmpv
    // and the system clock; empty restores both.
    struct TestHooks
    {
        std::function<PlaybackEngine *()> engine;
        PlaybackClock *clock = nullptr;
        PlayerScreenState::Diagnose diagnose;
        PlayerWindow *window = nullptr;
        // The capture flow's folders, converter and file manager.
        std::optional<PlayerCaptureState::Options> capture;
    };
    static void setTestHooks(TestHooks hooks);

    PlayerScreenState *state() const { return m_state; }
    PlayerCaptureState *capture() const { return m_capture; }

    // Builds the playback and starts it; once.
    Q_INVOKABLE void start();
    // The item the page hands back to its opener; invalid for none.
    Q_INVOKABLE vexa::MediaItem resultItem() const;
    // Fills the channel list with rows made now.
    Q_INVOKABLE void fillChannels(vexa::PlaybackChannelPanelState *panel) const;
    // A row of the channel list was picked; true when the list closes.
    Q_INVOKABLE bool channelSelected(const QString &id);
    // The parental binding's way in: access to the item was withdrawn.
    Q_INVOKABLE void parentRevoked();
    // The window asks to close: false holds the close until the watch
    // position is saved (and a recording stopped), then closes it again.
    Q_INVOKABLE bool allowWindowClose(QObject *window);

    // Runs an asynchronous step of the state from a view without waiting.
    Q_INVOKABLE void tracksChosen(bool subtitles, int entry);
    Q_INVOKABLE void loadSubtitleFile(const QUrl &file);
    Q_INVOKABLE void audioOutputChosen(int mode);
    Q_INVOKABLE void speedChosen(double speed);
    Q_INVOKABLE void volumeChosen(double volume);
    Q_INVOKABLE void seekTo(qint64 positionMs);
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void retryManually();
    Q_INVOKABLE void handleBack();
    Q_INVOKABLE void showLiveChannels();
    // The track dialog's entries: {label, kind} maps in order.
    Q_INVOKABLE QVariantList trackEntries(bool subtitles) const;
    Q_INVOKABLE QVariantList speedEntries() const;
    Q_INVOKABLE double volumeForSheet() const { return m_state ? m_state->volumeForSheet() : 0; }
    // The audio output chooser: {label, description, current} maps.
    Q_INVOKABLE QVariantList audioOutputEntries() const;
    Q_INVOKABLE QString diagnosisText(const QVariant &diagnosis) const;
    // Keeps subtitles above the controls: bottom is the height the bottom
    // panel covers (zero while the controls hide), height the view's.
    Q_INVOKABLE void liftSubtitles(double bottom, double height);
    // Runs the source check; `checked` comes with the message, or with
    // nothing when the check failed.
    Q_INVOKABLE void diagnose();

Q_SIGNALS:
    void started();
    // The channel list opens once full screen was left.
    void liveChannelsReady();
    // The channel list's rows must be made again.
    void channelsChanged();
    void checked(const QVariant &diagnosis);

private:
    QList<MediaContent> liveItemList() const;
    static QCoro::Task<> saveBeforeExit(QPointer<PlayerSession> self, QPointer<QObject> window);
    static QCoro::Task<> openLiveChannels(QPointer<PlayerSession> self);
    static QCoro::Task<> runDiagnosis(QPointer<PlayerSession> self);

    QPointer<VexaPlayerAppState> m_app;
    MediaItem m_item;
    qint64 m_startPosition = 0;
    QVariant m_progressStore;
    MediaItem m_followingEpisode;
    bool m_autoAdvance = false;
    bool m_savesProgress = true;
    QVariant m_liveItems;
    QVariant m_guide;
    QVariant m_collections;

    std::unique_ptr<PlayerWindow> m_window;
    PlayerScreenState *m_state = nullptr;
    // Outlives the session while the state stops a recording on its way out.
    QPointer<PlayerCaptureState> m_capture;
    ParentalPlaybackBinding *m_binding = nullptr;
    int m_subtitleMargin = -1;
    bool m_exitSaved = false;
    bool m_exitRunning = false;
};

} // namespace vexa
