#pragma once

#include "playback/playback_engine.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace vexa {

class MpvPlayer;

// How a preview or a multi-view tile wants its engine player made.
struct SurfaceEngineConfig
{
    qint64 bufferBytes = 0; // the engine's default when 0
    QString logLevel = QStringLiteral("no");
};

using SurfaceEngineFactory
    = std::function<std::unique_ptr<PlaybackEngine>(const SurfaceEngineConfig &)>;

// The libmpv player that draws into an MpvVideoItem.
std::unique_ptr<PlaybackEngine> createSurfaceEngine(const SurfaceEngineConfig &config);

// What surfaces without a factory of their own use from now on (views
// under test); libmpv again when empty.
void setDefaultSurfaceEngineFactory(SurfaceEngineFactory factory);
std::unique_ptr<PlaybackEngine> createDefaultSurfaceEngine(const SurfaceEngineConfig &config);

// The audio output of every surface player made from now on ("null" for
// tests and benchmarks that must stay silent); the engine's default when
// empty.
void setSurfaceAudioOutput(const QString &output);

// Stops and disposes a player that is no longer shown, ignoring its
// failures, then deletes it. Touches nothing but the player.
QCoro::Task<> releaseSurfaceEngine(std::unique_ptr<PlaybackEngine> engine);

// The player as the video item needs it; nullptr for other engines.
MpvPlayer *asMpvPlayer(PlaybackEngine *engine);

} // namespace vexa
