#pragma once

// What the player needs of its neighbours, kept small so that the window
// channel, the recording service and the loopback relays plug in without the
// player knowing their classes.

#include <QCoroTask>
#include <QString>

namespace vexa {

// Window full screen through the host's window channel. A failure is an
// AppError.
class PlayerWindow
{
public:
    virtual ~PlayerWindow() = default;
    virtual QCoro::Task<> setFullscreen(bool fullscreen) = 0;
};

// The loopback relay that playback runs through while a recording reads
// from it.
class PlaybackRelay
{
public:
    virtual ~PlaybackRelay() = default;
    // The loopback address the engine opens in place of the source's.
    virtual QString playbackAddress() const = 0;
    virtual void dispose() = 0;
};

// The player's recording, as far as playback policy must know it.
class PlaybackRecorder
{
public:
    virtual ~PlaybackRecorder() = default;
    virtual bool isRecording() const = 0;
    // Completes when the recording has stopped; failures are AppErrors.
    virtual QCoro::Task<> stopRecording() = 0;
};

} // namespace vexa
