#include "multiview/surface_engine.h"

#include "playback/mpv_player.h"

namespace vexa {
namespace {
QString &audioOutput()
{
    static QString output;
    return output;
}
SurfaceEngineFactory &defaultFactory()
{
    static SurfaceEngineFactory factory;
    return factory;
}
} // namespace

void setDefaultSurfaceEngineFactory(SurfaceEngineFactory factory)
{
    defaultFactory() = std::move(factory);
}

std::unique_ptr<PlaybackEngine> createDefaultSurfaceEngine(const SurfaceEngineConfig &config)
{
    return defaultFactory() ? defaultFactory()(config) : createSurfaceEngine(config);
}

std::unique_ptr<PlaybackEngine> createSurfaceEngine(const SurfaceEngineConfig &config)
{
    MpvPlayer::Options options;
    options.audioOutput = audioOutput();
    options.bufferBytes = config.bufferBytes;
    options.logLevel = config.logLevel;
    return std::make_unique<MpvPlayer>(options);
}

void setSurfaceAudioOutput(const QString &output)
{
    audioOutput() = output;
}

QCoro::Task<> releaseSurfaceEngine(std::unique_ptr<PlaybackEngine> engine)
{
    if (!engine)
        co_return;
    try {
        co_await engine->stop();
    } catch (...) {
        // A player that cannot stop is disposed all the same.
    }
    try {
        engine->dispose();
    } catch (...) {
    }
    // The stop may have been answered from inside the player's own event
    // handling: the player goes once that has returned.
    engine.release()->deleteLater();
}

MpvPlayer *asMpvPlayer(PlaybackEngine *engine)
{
    return qobject_cast<MpvPlayer *>(engine);
}

} // namespace vexa
