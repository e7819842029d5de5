#pragma once

#include "models/media_item.h"
#include "multiview/surface_engine.h"
#include "playback/playback_clock.h"

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vexa {

class MpvPlayer;

// The inline preview of one live channel: creates its own player only while
// it is shown, the application is in front and the viewer has not stopped
// it; disposes it when covered, stopped, refused or left. Opens are
// debounced by 80 ms and guarded by a generation, so a quick run of channel
// changes opens only the last; a channel without a picture in time is
// retried once in software and otherwise falls back to its artwork.
// Disposals run one after another, so at most one player is alive.
class LiveChannelPreviewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("playback/mpv_player.h")
    Q_PROPERTY(vexa::MediaItem channel READ channel WRITE setChannel NOTIFY channelChanged)
    // Another page covers the preview's page.
    Q_PROPERTY(bool covered READ covered WRITE setCovered NOTIFY coveredChanged)
    // A voice search listens: the preview stays muted.
    Q_PROPERTY(bool voiceSearchActive READ voiceSearchActive WRITE setVoiceSearchActive NOTIFY
            voiceSearchActiveChanged)
    Q_PROPERTY(vexa::MpvPlayer *player READ player NOTIFY stateChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool firstFrame READ firstFrame NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool stopped READ stopped NOTIFY stateChanged)
    Q_PROPERTY(bool softwareDecode READ softwareDecode NOTIFY stateChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool spinning READ spinning NOTIFY stateChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY stateChanged)

public:
    static constexpr int kVideoWidth = 960;
    static constexpr int kVideoHeight = 540;

    using Allows = std::function<bool(const MediaContent &)>;

    explicit LiveChannelPreviewState(QObject *parent = nullptr);
    ~LiveChannelPreviewState() override;

    void setEngineFactory(SurfaceEngineFactory factory) { m_factory = std::move(factory); }
    void setClock(PlaybackClock *clock) { m_clock = clock; }
    void setAllows(Allows allows) { m_allows = std::move(allows); }

    MediaItem channel() const { return m_channel; }
    void setChannel(const MediaItem &channel);
    bool covered() const { return !m_visible; }
    void setCovered(bool covered);
    bool voiceSearchActive() const { return m_voiceSearch; }
    void setVoiceSearchActive(bool active);

    PlaybackEngine *engine() const { return m_engine.get(); }
    MpvPlayer *player() const;
    bool hasPlayer() const { return bool(m_engine); }
    bool firstFrame() const { return m_firstFrame; }
    bool failed() const { return m_failed; }
    bool stopped() const { return m_stopped; }
    bool softwareDecode() const { return m_softwareDecode; }
    bool soundEnabled() const { return m_soundEnabled; }
    bool spinning() const { return !m_firstFrame && !m_failed && !m_stopped; }
    QString badge() const;
    bool parentAllowed() const;

    void classBegin() override { }
    void componentComplete() override;

    // What building the preview does; QML calls it on completion.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleSound();
    Q_INVOKABLE void togglePreview();
    // Stops the picture, runs the handler (it may answer a task or promise)
    // and reopens the preview once that is done.
    Q_INVOKABLE void openWith(const QJSValue &handler);
    Q_INVOKABLE void applicationStateChanged(int state);
    Q_INVOKABLE void parentalChanged();

    using Action = std::function<QCoro::Task<>()>;
    QCoro::Task<> openWithTask(Action action);

Q_SIGNALS:
    void channelChanged();
    void coveredChanged();
    void voiceSearchActiveChanged();
    void stateChanged();

private:
    class DisposeStep;

    void scheduleOpen();
    QCoro::Task<> openAfter(std::shared_ptr<DisposeStep> disposal, quint64 generation);
    QCoro::Task<> open(bool softwareDecode);
    void startFirstFrameWait(PlaybackEngine *engine);
    void onFirstFrame(PlaybackEngine *engine);
    QCoro::Task<> handleMissingVideo(PlaybackEngine *engine);
    void disposePlayer();
    std::shared_ptr<DisposeStep> disposePlayerAsync();
    void cancelOpenTimer();
    void applyVolume();
    bool canRun() const;
    PlaybackClock &clock() const;

    SurfaceEngineFactory m_factory;
    PlaybackClock *m_clock = nullptr;
    Allows m_allows;

    MediaItem m_channel;
    bool m_started = false;
    std::unique_ptr<PlaybackEngine> m_engine;
    std::unique_ptr<PlaybackTimer> m_openTimer;
    std::unique_ptr<PlaybackTimer> m_firstFrameTimer;
    quint64 m_generation = 0;
    std::shared_ptr<DisposeStep> m_disposeChain;
    bool m_firstFrame = false;
    bool m_failed = false;
    bool m_softwareDecode = false;
    bool m_stopped = false;
    bool m_visible = true;
    bool m_foreground = true;
    bool m_soundEnabled = true;
    bool m_voiceSearch = false;
    bool m_wasAllowed = true;
};

} // namespace vexa
