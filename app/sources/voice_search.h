#pragma once

#include "core/app_error.h"
#include "core/one_shot.h"
#include "platform/voice_capture_client.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace vexa {

// The end of a dictation that was closed before it gave a result.
class VoiceSearchCancelled : public CancelledError
{
public:
    VoiceSearchCancelled();
};

// A dictation that failed; code is the host's ("language", "permission",
// "unavailable") or the application's own ("busy", "timeout", "microphone").
class VoiceSearchFailure : public AppError
{
public:
    explicit VoiceSearchFailure(QString code);
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// Whether a dictation listens now; live previews keep their sound off
// meanwhile. Changes are announced synchronously.
class VoiceSearchActivity : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)

public:
    static VoiceSearchActivity *instance();
    static VoiceSearchActivity *create(QQmlEngine *, QJSEngine *);

    bool active() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void activeChanged();

private:
    explicit VoiceSearchActivity(QObject *parent);
    bool m_active = false;
};

// The time limits of a dictation; tests shorten the poll interval and
// drive the clock.
struct VoiceSearchTiming
{
    std::chrono::milliseconds listenLimit{ 15000 };
    std::chrono::milliseconds finishLimit{ 5000 };
    std::chrono::milliseconds pollInterval{ 80 };
    // Milliseconds on a steady clock; a monotonic clock when empty.
    std::function<qint64()> now;
};

// One dictation over the host's voice channel: start, poll every 80 ms for
// partial texts and the final text, finish on request or after 15 s of
// listening, give up 5 s after the end of speech was asked, and always
// close (cancel on the host) before answering. One dictation at a time in
// the whole program. Interface thread only; hold it in a shared_ptr.
class VoiceSearch : public std::enable_shared_from_this<VoiceSearch>
{
public:
    using Timing = VoiceSearchTiming;
    // Reports a partial transcript (kind -1) or a status word (kind 0):
    // "preparing", "listening", "finishing".
    using Progress = std::function<void(const QString &text, double kind)>;

    explicit VoiceSearch(VoiceCaptureClient client, Timing timing = {});
    ~VoiceSearch();

    // The final text, trimmed. Fails with VoiceSearchCancelled once closed,
    // with VoiceSearchFailure otherwise.
    QCoro::Task<QString> listen(Progress onProgress);
    // Asks for the end of speech; the final text follows.
    void finish();
    // Ends the dictation without a result; every call awaits the same close.
    QCoro::Task<> close();

    static bool active() { return VoiceSearchActivity::instance()->active(); }
    bool isClosed() const { return m_closed; }

private:
    qint64 now() const;
    QCoro::Task<> runClose();

    VoiceCaptureClient m_client;
    Timing m_timing;
    bool m_closed = false;
    bool m_finishing = false;
    bool m_started = false;
    std::optional<OneShot<bool>> m_closing;
    static VoiceSearch *s_current;
};

} // namespace vexa
