#pragma once

#include "capture/playback_capture_service.h"

#include <QPointer>

#include <memory>

struct mpv_handle;

namespace vexa {

class PlaybackEngine;

// The capture service's view of a player's engine: properties through the
// engine's own text properties, commands (screenshots) through the mpv core
// on a worker thread, so a slow encoder never holds the interface thread.
// Without an mpv core, commands fail.
class MpvCaptureEngine final : public CaptureEngine
{
public:
    explicit MpvCaptureEngine(PlaybackEngine *engine);

    QCoro::Task<> setStringProperty(QString name, QString value) override;
    QCoro::Task<QString> stringProperty(QString name) override;
    QCoro::Task<> command(QStringList arguments) override;

private:
    QPointer<PlaybackEngine> m_engine;
};

} // namespace vexa
