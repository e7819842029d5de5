#pragma once

#include "models/playback_progress.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace vexa {

// Where watch positions are kept. The player saves and removes positions;
// the home screen reads them for its continue-watching shelf and the resume
// question. Failures are AppErrors with the store's message.
class PlaybackProgressStore
{
public:
    virtual ~PlaybackProgressStore() = default;

    virtual QCoro::Task<> save(PlaybackProgress progress) = 0;
    virtual QCoro::Task<> remove(QString contentId) = 0;
    // The positions that are not completed, newest first.
    virtual QCoro::Task<QList<PlaybackProgress>> loadAll() = 0;
};

} // namespace vexa
