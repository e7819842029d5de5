#pragma once

#include "playback/playback_engine.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

struct mpv_handle;
struct mpv_event;

namespace vexa {

// One mpv core for one playing surface (player, preview, multi-view tile,
// trailer backdrop). Lives on the interface thread. The core's wake-up
// callback only posts a drain; the drain reads every pending event, mirrors
// the observed properties into members and derives one playback state, so
// nothing here ever blocks on the core. Destruction detaches the callback,
// fails every waiting command and lets the core go; a video item that still
// renders keeps the core alive until its render context is freed.
class MpvPlayer : public PlaybackEngine
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the playing surface")

public:
    struct Options
    {
        // "libmpv" renders into an MpvVideoItem; "null" decodes without a
        // picture (tests, audio only).
        QString videoOutput = QStringLiteral("libmpv");
        QString audioOutput; // the engine's default when empty
        // Forward and backward demuxer limits; the engine's defaults when 0.
        qint64 bufferBytes = 0;
        QString logLevel = QStringLiteral("no");
    };

    explicit MpvPlayer(QObject *parent = nullptr);
    explicit MpvPlayer(Options options, QObject *parent = nullptr);
    ~MpvPlayer() override;

    QCoro::Task<> open(QString address, std::optional<milliseconds> start, bool play) override;
    QCoro::Task<> play() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> seek(milliseconds position) override;
    QCoro::Task<> setRate(double rate) override;
    QCoro::Task<> setVolume(double volume) override;
    QCoro::Task<> selectTrack(TrackKind kind, QString id) override;
    QCoro::Task<> addSubtitleText(QString text, QString title) override;
    QCoro::Task<> setProperty(QString name, QString value) override;
    QCoro::Task<QString> property(QString name) override;
    void dispose() override;

    bool isDisposed() const override { return !m_handle; }
    bool playing() const override { return m_playing; }
    bool buffering() const override { return m_buffering; }
    bool completed() const override { return m_completed; }
    milliseconds position() const override { return m_position; }
    milliseconds duration() const override { return m_duration; }
    double volume() const override { return m_volume; }
    QSize videoSize() const override { return m_videoSize; }
    QList<PlaybackTrack> tracks(TrackKind kind) const override;

    // Crops the picture to fill its view instead of showing bars.
    void setCover(bool cover);

    // A video item shows this core. The engine gives up the picture of a
    // file it starts before the item's render context exists, so open()
    // waits briefly for the item's first frame.
    void attachVideo(bool attached);
    void renderContextReady();

    // The core, shared with the render context of a video item; empty once
    // disposed.
    std::shared_ptr<mpv_handle> handle() const { return m_handle; }

    struct Pending;

private:
    std::shared_ptr<Pending> submit(int kind, const std::vector<QByteArray> &arguments);
    QCoro::Task<std::shared_ptr<Pending>> run(int kind, std::vector<QByteArray> arguments);
    std::shared_ptr<Pending> loadWaiter(qint64 entryId);
    void drain();
    void handleEvent(const mpv_event &event);
    void publish();
    void failAllPending();
    std::shared_ptr<Pending> renderWaiter();
    void settleRenderWaits();

    static void wakeUp(void *context);

    std::shared_ptr<mpv_handle> m_handle;
    std::atomic<bool> m_drainQueued = false;
    quint64 m_nextRequest = 1;
    std::unordered_map<quint64, std::shared_ptr<Pending>> m_pending;
    std::unordered_map<qint64, std::shared_ptr<Pending>> m_loads;
    // How the latest entries ended (0 loaded, else an mpv error code), for a
    // load reply that arrives after its outcome.
    std::unordered_map<qint64, int> m_entryOutcome;
    std::vector<std::shared_ptr<Pending>> m_ready;
    std::vector<std::shared_ptr<Pending>> m_renderWaits;
    int m_videoItems = 0;
    bool m_renderReady = false;

    qint64 m_currentEntry = -1;
    bool m_loaded = false;
    bool m_awaitingFirstFrame = false;
    bool m_pause = true;
    bool m_pausedForCache = false;
    bool m_eofReached = false;
    bool m_firstFrameDue = false;
    std::optional<QString> m_errorDue;

    bool m_playing = false;
    bool m_buffering = false;
    bool m_completed = false;
    milliseconds m_position{ 0 };
    milliseconds m_duration{ 0 };
    double m_volume = 100;
    QSize m_videoSize;
    qint64 m_width = 0;
    qint64 m_height = 0;
    QList<PlaybackTrack> m_tracks;
    // The engine's current "aid" and "sid": a track id, "no" or "auto".
    QString m_audioId;
    QString m_subtitleId;
};

} // namespace vexa
