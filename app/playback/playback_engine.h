#pragma once

#include "core/app_error.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <chrono>
#include <optional>

namespace vexa {

using std::chrono::milliseconds;

// A failure of the media engine. Its text is the engine's own and is never
// shown: the controllers put their Turkish texts in its place.
class PlaybackEngineError : public AppError
{
public:
    using AppError::AppError;
};

enum class TrackKind { Audio, Subtitle, Video };

struct PlaybackTrack
{
    QString id; // the engine's track id; "no" turns a kind off
    TrackKind kind = TrackKind::Audio;
    QString title;
    QString language;
    bool selected = false;

    bool operator==(const PlaybackTrack &) const = default;
};

// Engine properties that controllers set through the native interface.
namespace engine_property {
inline constexpr char kAudioSpdif[] = "audio-spdif";
inline constexpr char kAudioChannels[] = "audio-channels";
} // namespace engine_property

// What the playback controllers need of a media engine. One object per
// playing surface, on the interface thread. State getters answer from
// mirrored values and never wait; notifications fire once per real change.
// Commands fail with PlaybackEngineError; after dispose() every command
// fails and nothing is notified any more.
class PlaybackEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Loads the address, paused unless play is set, starting at start when
    // given; completes once the engine has accepted the media.
    virtual QCoro::Task<> open(QString address, std::optional<milliseconds> start, bool play) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> seek(milliseconds position) = 0;
    virtual QCoro::Task<> setRate(double rate) = 0;
    // 0 .. 100 is the normal range.
    virtual QCoro::Task<> setVolume(double volume) = 0;
    virtual QCoro::Task<> selectTrack(TrackKind kind, QString id) = 0;
    // Adds a subtitle track made from text, titled title, and selects it.
    virtual QCoro::Task<> addSubtitleText(QString text, QString title) = 0;
    // The native interface: engine properties as text.
    virtual QCoro::Task<> setProperty(QString name, QString value) = 0;
    virtual QCoro::Task<QString> property(QString name) = 0;
    virtual void dispose() = 0;

    virtual bool isDisposed() const = 0;
    virtual bool playing() const = 0;
    virtual bool buffering() const = 0;
    virtual bool completed() const = 0;
    virtual milliseconds position() const = 0;
    virtual milliseconds duration() const = 0;
    virtual double volume() const = 0;
    // Empty until the engine knows the picture's size.
    virtual QSize videoSize() const = 0;
    virtual QList<PlaybackTrack> tracks(TrackKind kind) const = 0;

Q_SIGNALS:
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    // The engine gave up on the media; the text is for diagnostics only.
    void errorOccurred(const QString &message);
    void volumeChanged(double volume);
    void tracksChanged();
    void videoSizeChanged(QSize size);
    // The first picture (or, without video, the first audio) after an open.
    void firstFrame();
};

} // namespace vexa
