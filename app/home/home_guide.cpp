/*
 * Loads the programme guide of the chosen source and keeps the state around it: the guide, its
 * source id, the loading flag and the message. loadEpg collects the addresses, announces the
 * loading state, gathers channel ids from the index and waits for the service. Changes made here
 * go through updateEpg, which raises the revision once per group. A run takes a new generation at
 * its start and writes after its wait only while that is still the latest.
 */
#include "home/home_screen_state.h"

#include "core/format_error.h"
#include "guide/epg_service.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace vexa {

void HomeScreenState::updateEpg(const std::function<void()> &change)
{
    change();
    ++m_epgRevision;
    Q_EMIT epgRevisionChanged();
}

QCoro::Task<> HomeScreenState::loadEpg(bool refresh)
{
    QPointer<HomeScreenState> self(this);
    const int generation = ++m_epgGeneration;
    // Points into m_sources, which may be replaced during a wait, so it must not be used after the
    // co_await below.
    const LibrarySource *source = nullptr;
    if (m_sourceId) {
        for (const LibrarySource &known : std::as_const(m_sources)) {
            if (known.id == *m_sourceId) {
                source = &known;
                break;
            }
        }
    }
    QList<QUrl> addresses;
    if (source) {
        // An address set on the source is used alone. Otherwise the discovered one comes first and
        // the one derived from the playlist second, giving 0, 1 or 2 addresses.
        if (!source->epgUri.isEmpty()) {
            addresses.append(QUrl(source->epgUri));
        } else {
            if (!source->discoveredEpgUri.isEmpty())
                addresses.append(QUrl(source->discoveredEpgUri));
            const QUrl playlist(source->uri, QUrl::TolerantMode);
            if (playlist.isValid()) {
                if (std::optional<QUrl> provider = xtreamEpgUri(playlist))
                    addresses.append(*provider);
            }
        }
    }
    const std::optional<QString> sourceId
        = source ? std::optional<QString>(source->id) : std::nullopt;
    updateEpg([&] {
        // Reloading the same source keeps its old guide until the new one arrives; the guide of
        // another source is dropped at once.
        if (m_epgSourceId != sourceId || addresses.isEmpty())
            m_epg.reset();
        m_epgSourceId = sourceId;
        m_epgLoading = !addresses.isEmpty();
        if (!addresses.isEmpty())
            m_epgMessage.reset();
        else if (!source)
            m_epgMessage = u"Rehber için bir oynatma listesi seçin."_s;
        else
            m_epgMessage = u"Listede EPG adresi bulunamadı. Oynatma listeleri > Düzenle "
                           u"bölümünden XMLTV adresi ekleyin."_s;
    });
    if (addresses.isEmpty())
        co_return;

    try {
        QSet<QString> channels;
        for (const CatalogEntry *entry : m_index.entriesForKind(MediaKind::Live)) {
            const QString id = entry->content().epgId();
            if (!id.isEmpty())
                channels.insert(id);
        }
        // Thrown as a FormatError so that its own text becomes the message; a missing service ends
        // in the general message instead.
        if (channels.isEmpty())
            throw FormatError(u"Listede EPG kanal kimliği bulunamadı."_s);
        EpgService *service = epgService();
        if (!service)
            throw AppError(QString());
        QCoro::Task<EpgGuide> loading = service->loadFirst(addresses, channels, refresh);
        EpgGuide guide = co_await std::move(loading);
        if (self && generation == m_epgGeneration) {
            updateEpg([&] {
                // Must be read before the guide is moved away.
                const bool empty = !guide.hasProgrammes();
                m_epg = std::move(guide);
                if (empty)
                    m_epgMessage = u"Bu listedeki kanallar için program bilgisi bulunamadı."_s;
            });
        }
    } catch (const FormatError &error) {
        if (self && generation == m_epgGeneration)
            updateEpg([&] { m_epgMessage = error.message(); });
    } catch (...) {
        if (self && generation == m_epgGeneration)
            updateEpg([&] {
                m_epgMessage = u"Program rehberi yüklenemedi. Daha sonra yeniden deneyin."_s;
            });
    }
    // Reached after success and failure alike. An outdated run leaves the flag to the newer one.
    if (self && generation == m_epgGeneration)
        updateEpg([&] { m_epgLoading = false; });
}

void HomeScreenState::refreshGuide()
{
    detach(loadEpg(true));
}

} // namespace vexa
