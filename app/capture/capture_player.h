#pragma once

// What the player's capture flow needs of the player screen it belongs to,
// so that it can be driven by a scripted player in tests and by
// PlayerScreenState in the program.

#include "capture/media_relay_session.h"
#include "capture/playback_capture_service.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace vexa {

class CapturePlayer
{
public:
    virtual ~CapturePlayer() = default;

    virtual QString title() const = 0;
    // The item's own address.
    virtual QString address() const = 0;
    virtual bool isLive() const = 0;
    // The item is open in the engine.
    virtual bool opened() const = 0;
    virtual bool closing() const = 0;
    virtual bool parentAllowed() const = 0;
    // Where playback was when the capture flow stopped the engine; stopping
    // for a capture does not move it.
    virtual std::chrono::milliseconds position() const = 0;
    virtual CaptureEngine *captureEngine() = 0;

    // The relay the engine reads through, or null; the player owns it.
    virtual MediaRelaySession *relay() const = 0;
    virtual void setRelay(std::unique_ptr<MediaRelaySession> relay) = 0;
    // Forgets the relay and hands it over for disposal.
    virtual std::unique_ptr<MediaRelaySession> takeRelay() = 0;

    // Holds automatic reconnects and stops the engine.
    virtual QCoro::Task<> stopForCapture() = 0;
    virtual QCoro::Task<> pause() = 0;
    // Forgets that the item was open, lets reconnects run again and opens
    // the item: through the relay while one is held and a recording starts
    // or runs, else from its own address; a non-live item at position().
    virtual QCoro::Task<> reopen(bool play) = 0;

    // The layout's view of the capture flow.
    virtual void setCaptureBusy(bool busy) = 0;
    virtual void setRecordingStarting(bool starting) = 0;
};

} // namespace vexa
