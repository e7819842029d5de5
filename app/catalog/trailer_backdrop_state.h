#pragma once

#include "models/media_item.h"
#include "playback/playback_engine.h"
#include "shell/app_lifecycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickItem;

namespace vexa {

class MpvPlayer;

// A surface that shows a video-site trailer through its embed page.
class TrailerWebSurface
{
public:
    virtual ~TrailerWebSurface() = default;
    virtual QCoro::Task<> load(QUrl url) = 0;
    virtual void runScript(const QString &script) = 0;
    // Loads a blank page and releases everything; no wait.
    virtual void dispose() = 0;
};

// The self-starting trailer over an item's backdrop: after the start delay
// a direct trailer address plays, looping, in a media engine of its own (or
// a video-site key in a web surface). It plays only while its page is the
// current, uncovered one and the application is in front, and optionally
// only on Wi-Fi or Ethernet. Every start attempt carries a generation;
// covering, lifecycle and input changes and a new attempt raise it, and a
// step that finds a stale generation after a wait stops.
class TrailerBackdropState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("playback/mpv_player.h")
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_PROPERTY(vexa::MediaItem item READ item WRITE setItem NOTIFY inputsChanged)
    Q_PROPERTY(bool autoplay READ autoplay WRITE setAutoplay NOTIFY inputsChanged)
    Q_PROPERTY(bool wifiOnly READ wifiOnly WRITE setWifiOnly NOTIFY inputsChanged)
    Q_PROPERTY(int startDelay READ startDelay WRITE setStartDelay NOTIFY inputsChanged)
    // The backdrop's item; its page is looked up among the navigator's.
    Q_PROPERTY(QQuickItem *anchor READ anchor WRITE setAnchor NOTIFY inputsChanged)
    // While a voice search listens the trailer keeps silent, whatever the
    // viewer's sound choice; afterwards that choice applies again.
    Q_PROPERTY(bool voiceSearchActive READ voiceSearchActive WRITE setVoiceSearchActive NOTIFY
            inputsChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(qint64 position READ position NOTIFY stateChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY stateChanged)
    Q_PROPERTY(int volume READ volume NOTIFY stateChanged)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool hasWebSurface READ hasWebSurface NOTIFY stateChanged)
    Q_PROPERTY(vexa::MpvPlayer *mpvPlayer READ mpvPlayer NOTIFY stateChanged)
    Q_PROPERTY(bool active READ active NOTIFY stateChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY stateChanged)

public:
    using EngineFactory = std::function<PlaybackEngine *()>;
    using WebSurfaceFactory = std::function<std::unique_ptr<TrailerWebSurface>()>;

    static constexpr char kMuteScript[] = "document.querySelector('video')?.muted = true;";
    static constexpr char kUnmuteScript[]
        = "const v=document.querySelector('video'); if(v){v.muted=false;v.play();}";

    explicit TrailerBackdropState(QObject *parent = nullptr);
    ~TrailerBackdropState() override;

    // Default: a libmpv player with the engine's defaults.
    static void setEngineFactory(EngineFactory factory);
    // Default: none, since this build has no embedded web view; a key-only
    // trailer then fails and the picture stays.
    static void setWebSurfaceFactory(WebSurfaceFactory factory);
    // The account host of the trailer embed page; configuration.
    static void setEmbedHost(const QString &host);
    QUrl embedUrl() const;

    MediaItem item() const { return m_item; }
    void setItem(const MediaItem &item);
    bool autoplay() const { return m_autoplay; }
    void setAutoplay(bool autoplay);
    bool wifiOnly() const { return m_wifiOnly; }
    void setWifiOnly(bool wifiOnly);
    int startDelay() const { return m_startDelay; }
    void setStartDelay(int milliseconds);
    QQuickItem *anchor() const;
    void setAnchor(QQuickItem *anchor);
    bool voiceSearchActive() const { return m_voiceSearchActive; }
    void setVoiceSearchActive(bool active);

    bool ready() const { return m_ready; }
    bool failed() const { return m_failed; }
    bool muted() const { return m_muted; }
    bool playing() const { return m_playing; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    int volume() const { return m_volume; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool hasWebSurface() const { return m_web != nullptr; }
    PlaybackEngine *player() const { return m_player; }
    TrailerWebSurface *webSurface() const { return m_web.get(); }
    MpvPlayer *mpvPlayer() const;
    bool active() const { return m_active; }
    bool pending() const { return m_startTimer.isActive(); }
    int generation() const { return m_generation; }

    Q_INVOKABLE void toggleSound();
    Q_INVOKABLE void setVolumeLevel(int volume);
    Q_INVOKABLE void seekTo(qint64 milliseconds);
    Q_INVOKABLE void togglePlayback();

    // The route around the backdrop: shown (known, and whether it is the
    // current page), covered by another page, uncovered again.
    void routeShown(bool known, bool current);
    void routeCovered();
    void routeUncovered();
    void lifecycleChanged(AppLifecycle::State state);
    // The backdrop goes away.
    void remove();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void stateChanged();

private:
    friend QCoro::Task<> scheduleTrailer(QPointer<TrailerBackdropState> self);
    friend QCoro::Task<> openTrailer(QPointer<TrailerBackdropState> self);

    void schedule();
    void open();
    void disposePlayer();
    void stopAttempt();
    void inputsMayHaveChanged();
    void findRoute();
    bool shownAndCurrent() const;
    bool isStale(int generation) const;
    int effectiveVolume(int wanted) const;

    MediaItem m_item;
    bool m_autoplay = true;
    bool m_wifiOnly = false;
    int m_startDelay = 1400;
    QPointer<QQuickItem> m_anchor;

    // What the last schedule saw, to tell real input changes.
    QString m_seenId;
    QString m_seenTrailer;
    QString m_seenKey;
    bool m_seenAutoplay = true;
    bool m_seenWifiOnly = false;
    bool m_complete = false;

    bool m_muted = false;
    QPointer<PlaybackEngine> m_player;
    std::unique_ptr<TrailerWebSurface> m_web;
    QList<QMetaObject::Connection> m_subscriptions;
    QTimer m_startTimer;
    bool m_ready = false;
    bool m_failed = false;
    bool m_playing = true;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    int m_volume = 100;
    QPointer<QQuickItem> m_route;
    bool m_routeKnown = false;
    bool m_routeCurrent = false;
    bool m_active = true;
    bool m_removed = false;
    bool m_observing = false;
    bool m_voiceSearchActive = false;
    int m_generation = 0;
};

} // namespace vexa
