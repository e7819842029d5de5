/*
 * Refreshes the remote sources in the background while the home goes on with its stored lists.
 * refreshCachedSources() takes the sources one after another and reloads the home at the end,
 * waitForCatalogRefresh() limits how long a caller waits for that run, and stopBackgroundRefresh()
 * asks it to stop and waits until it has. They share the cancellation token, the future of the run
 * and m_refreshCommitting, which keeps the latter two from cancelling while a source is being
 * committed.
 */
#include "home/home_screen_state.h"

#include "library/media_library.h"
#include "library/vault_database.h"
#include "online/wait_limit.h"
#include "playlist/import_cancellation.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Gives the wait a value, so the optional from withinLimit() can tell a finished run from one that
// hit the limit.
QCoro::Task<bool> whenSettled(OneShot<void> done)
{
    co_await done;
    co_return true;
}

} // namespace

QCoro::Task<> HomeScreenState::refreshCachedSources()
{
    QPointer<HomeScreenState> self(this);
    co_await waitFrame();
    // The home can be destroyed during a co_await, so self is tested before members are used
    // again.
    if (!self || m_refreshStopped)
        co_return;
    QList<LibrarySource> targets;
    for (const LibrarySource &source : std::as_const(m_sources)) {
        // Without a selected source every remote source is a target, otherwise just the selected
        // one.
        if (source.kind == QStringView(kRemoteSourceKind)
            && (!m_sourceId || source.id == *m_sourceId))
            targets.append(source);
    }
    if (targets.isEmpty())
        co_return;

    const auto token = std::make_shared<ImportCancellation>();
    m_refreshCancellation = token;
    m_refreshingSources = true;
    m_loadProgress = CatalogLoadProgress{};
    Q_EMIT progressChanged();
    Q_EMIT changed();

    bool failed = false;
    bool cancelled = false;
    for (const LibrarySource &target : std::as_const(targets)) {
        if (!self || m_refreshStopped || token->isCancelled()) {
            cancelled = true;
            break;
        }
        MediaLibrary *service = library();
        if (!service) {
            cancelled = true;
            break;
        }
        try {
            QCoro::Task<qint64> refreshing = service->refreshSource(
                target, token, [](qint64) {},
                [self](const CatalogLoadProgress &progress) {
                    if (self)
                        self->onCatalogLoadProgress(progress);
                },
                [self] {
                    if (self)
                        self->m_refreshCommitting = true;
                });
            co_await std::move(refreshing);
        } catch (const ImportCancelled &) {
            cancelled = true;
        } catch (...) {
            // A failed source does not stop the ones after it; the failure is reported once, after
            // the reload.
            failed = true;
        }
        if (self)
            self->m_refreshCommitting = false;
        if (cancelled)
            break;
    }
    // A cancel can arrive while the last source still ends normally. It counts as cancelled too,
    // so no reload follows.
    if (!cancelled && token->isCancelled())
        cancelled = true;
    if (!cancelled && self) {
        co_await load();
        if (self && failed)
            showTransient(u"Liste yenilenemedi. Kayıtlı içeriklerle devam edebilirsiniz."_s);
    }
    if (!self)
        co_return;
    // A later run may have stored its own token, which must stay in place.
    if (m_refreshCancellation == token)
        m_refreshCancellation.reset();
    m_refreshingSources = false;
    Q_EMIT changed();
}

QCoro::Task<> HomeScreenState::waitForCatalogRefresh()
{
    QPointer<HomeScreenState> self(this);
    if (!m_refreshFuture)
        co_return;
    const std::optional<bool> ended
        = co_await withinLimit(whenSettled(*m_refreshFuture), m_timing.refreshLimit);
    if (ended || !self)
        co_return;
    if (!m_refreshCommitting && m_refreshCancellation)
        m_refreshCancellation->cancel();
    showTransient(u"Liste sunucusu geç yanıt veriyor. Kayıtlı listeyle devam ediliyor."_s);
}

QCoro::Task<> HomeScreenState::stopBackgroundRefresh()
{
    m_refreshStopped = true;
    if (!m_refreshCommitting && m_refreshCancellation)
        m_refreshCancellation->cancel();
    if (m_refreshFuture) {
        // The copy lives in this coroutine, so the wait does not depend on the member staying set.
        const OneShot<void> done = *m_refreshFuture;
        co_await done;
    }
}

} // namespace vexa
