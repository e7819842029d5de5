#pragma once

#include "library/playback_progress_store.h"
#include "library/vault_database.h"

#include <QPointer>

namespace vexa {

// Watch positions in the encrypted library. A position under 10 seconds or
// one that counts as completed is not kept: saving it removes the item's
// stored position instead. A database that has gone fails every call with
// "Veritabanı kapalı.".
class DatabasePlaybackProgressStore final : public PlaybackProgressStore
{
public:
    explicit DatabasePlaybackProgressStore(VaultDatabase *database);

    QCoro::Task<> save(PlaybackProgress progress) override;
    QCoro::Task<> remove(QString contentId) override;
    QCoro::Task<QList<PlaybackProgress>> loadAll() override;

private:
    QPointer<VaultDatabase> m_database;
};

} // namespace vexa
