#pragma once

#include "capture/capture_player.h"
#include "capture/mpv_capture_engine.h"

#include <QPointer>

namespace vexa {

class PlayerScreenState;

// The capture flow's view of the player screen's state. The relay lives in
// the screen's state, which disposes it when it leaves the relay behind.
// Once the state is gone every question answers "closing" and every
// operation fails with a cancellation.
class PlayerScreenCapturePlayer final : public CapturePlayer
{
public:
    explicit PlayerScreenCapturePlayer(PlayerScreenState *screen);

    QString title() const override;
    QString address() const override;
    bool isLive() const override;
    bool opened() const override;
    bool closing() const override;
    bool parentAllowed() const override;
    std::chrono::milliseconds position() const override;
    CaptureEngine *captureEngine() override { return &m_engine; }
    MediaRelaySession *relay() const override;
    void setRelay(std::unique_ptr<MediaRelaySession> relay) override;
    std::unique_ptr<MediaRelaySession> takeRelay() override;
    QCoro::Task<> stopForCapture() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> reopen(bool play) override;
    void setCaptureBusy(bool busy) override;
    void setRecordingStarting(bool starting) override;

private:
    QPointer<PlayerScreenState> m_screen;
    MpvCaptureEngine m_engine;
};

} // namespace vexa
