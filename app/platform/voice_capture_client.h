#pragma once

#include "platform/host_channel.h"

#include <QList>
#include <QString>

namespace vexa {

// One event of a dictation as the host queued it. A member the host did not
// send is empty; `hasCode` tells an "error" without a code apart.
struct VoiceCaptureEvent
{
    QString state;
    QString text;
    QString code;
    bool hasCode = false;

    friend bool operator==(const VoiceCaptureEvent &, const VoiceCaptureEvent &) = default;
};

// The host's dictation through "qy.player/voice_capture": one capture at a
// time, started, polled for events and then finished or cancelled. Every call
// throws HostChannelError when it does not succeed, with the code
// "unavailable" when no host serves dictation.
class VoiceCaptureClient
{
public:
    static constexpr const char *kChannelName = "qy.player/voice_capture";

    explicit VoiceCaptureClient(HostChannel::Sender sender);

    // Ends any running capture and starts a new one; its events follow.
    QCoro::Task<void> start() const;
    // The events queued since the last poll, oldest first.
    QCoro::Task<QList<VoiceCaptureEvent>> poll() const;
    // Ends listening; a "final" event follows.
    QCoro::Task<void> finish() const;
    // Ends the capture without a result.
    QCoro::Task<void> cancel() const;

    // A "poll" result as events; null counts as no events, and entries that
    // are not maps are left out.
    static QList<VoiceCaptureEvent> readEvents(const channel::Value &result);

private:
    HostChannel m_channel;
};

} // namespace vexa
