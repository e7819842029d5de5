#pragma once

#include "models/media_item.h"
#include "multiview/surface_engine.h"
#include "playback/playback_clock.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vexa {

class MpvPlayer;

// One tile of the multi-view grid: owns its player, opens the slot's item,
// keeps it going through slow starts, stalls and buffering by reopening it,
// plays with sound only while it is the active tile and obeys the parental
// decision for its item. The screen decides what the tile shows.
class MultiLiveTileState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("playback/mpv_player.h")
    Q_PROPERTY(vexa::MediaItem item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(int slotIndex READ slotIndex WRITE setSlotIndex NOTIFY slotIndexChanged)
    Q_PROPERTY(bool audible READ audible WRITE setAudible NOTIFY audibleChanged)
    // False while the screen's full player is open: the tile pauses.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(vexa::MpvPlayer *player READ player NOTIFY stateChanged)
    Q_PROPERTY(bool firstFrameSeen READ firstFrameSeen NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool softwareDecode READ softwareDecode NOTIFY stateChanged)
    // The loading view shows: no frame yet, not failed, not stopped.
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool showsVideo READ showsVideo NOTIFY stateChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY itemChanged)
    Q_PROPERTY(QString refreshTooltip READ refreshTooltip NOTIFY itemChanged)

public:
    static constexpr qint64 kBufferBytes = 8'388'608;
    static constexpr int kVideoWidth = 480;
    static constexpr int kVideoHeight = 270;

    using Allows = std::function<bool(const MediaContent &)>;

    explicit MultiLiveTileState(QObject *parent = nullptr);
    ~MultiLiveTileState() override;

    // Injected before start(); the defaults are libmpv, the steady clock and
    // the shared parental controls.
    void setEngineFactory(SurfaceEngineFactory factory) { m_factory = std::move(factory); }
    void setClock(PlaybackClock *clock) { m_clock = clock; }
    void setAllows(Allows allows) { m_allows = std::move(allows); }

    MediaItem item() const { return m_item; }
    void setItem(const MediaItem &item);
    int slotIndex() const { return m_slotIndex; }
    void setSlotIndex(int slot);
    bool audible() const { return m_audible; }
    void setAudible(bool audible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    PlaybackEngine *engine() const { return m_engine.get(); }
    MpvPlayer *player() const;
    bool firstFrameSeen() const { return m_firstFrameSeen; }
    bool failed() const { return m_failed; }
    bool softwareDecode() const { return m_softwareDecode; }
    bool loading() const { return !m_firstFrameSeen && !m_failed && !m_parentStopped; }
    bool showsVideo() const { return m_engine && m_firstFrameSeen && !m_failed; }
    QString loadingText() const;
    QString refreshTooltip() const;
    bool refreshing() const { return m_refreshing; }
    int watchdogRefreshes() const { return m_watchdogRefreshes; }

    void classBegin() override { }
    void componentComplete() override;

    // Opens the item for the first time (what building the tile does).
    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    // The "Tekrar dene" button.
    Q_INVOKABLE void retry();
    // An application lifecycle change (AppLifecycle::State as a number).
    Q_INVOKABLE void applicationStateChanged(int state);
    // Parental controls changed: stops the tile once when its item is now
    // refused.
    Q_INVOKABLE void parentalChanged();

    QCoro::Task<> open(std::optional<milliseconds> resume, bool softwareDecode);
    QCoro::Task<> refreshTask();
    QCoro::Task<> close();
    bool defaultSoftwareDecode() const { return m_slotIndex == 3; }
    bool parentAllowed() const;

Q_SIGNALS:
    void itemChanged();
    void slotIndexChanged();
    void audibleChanged();
    void enabledChanged();
    void stateChanged();

private:
    void attach(PlaybackEngine *engine);
    void onPosition(PlaybackEngine *engine, milliseconds position);
    void onBuffering(PlaybackEngine *engine, bool buffering);
    void onFirstFrame(PlaybackEngine *engine);
    void onFirstFrameLimit(quint64 generation);
    void onWatchdog(PlaybackEngine *engine);
    void startFirstFrameWait();
    void stopByParent();
    void showRefused();
    void applyVolume();
    void play();
    void pause();
    void openDetached(std::optional<milliseconds> resume, bool softwareDecode);
    PlaybackClock &clock() const;

    SurfaceEngineFactory m_factory;
    PlaybackClock *m_clock = nullptr;
    Allows m_allows;

    MediaItem m_item;
    int m_slotIndex = 0;
    bool m_audible = false;
    bool m_enabled = true;
    bool m_started = false;

    std::unique_ptr<PlaybackEngine> m_engine;
    std::unique_ptr<PlaybackTimer> m_bufferingTimer;
    std::unique_ptr<PlaybackTimer> m_watchdog;
    std::unique_ptr<PlaybackTimer> m_firstFrameTimer;
    qint64 m_progressTime = 0;
    milliseconds m_lastPosition{ 0 };
    int m_watchdogRefreshes = 0;
    bool m_refreshing = false;
    quint64 m_generation = 0;
    bool m_firstFrameSeen = false;
    bool m_failed = false;
    bool m_softwareDecode = false;
    bool m_parentStopped = false;
    bool m_wasAllowed = true;
};

} // namespace vexa
