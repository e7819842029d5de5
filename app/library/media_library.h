#pragma once

#include "models/catalog_load_progress.h"
#include "models/library_source.h"
#include "models/media_content.h"
#include "playlist/import_cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexa {

class VaultDatabase;

// The stored catalogue with every source that lists each item:
// memberships[i] names the sources of items[i], in text order.
struct LoadedCatalog
{
    QList<MediaContent> items;
    std::vector<QStringList> memberships;
};

// The library service: loads the stored catalogue, lists and changes
// playlist sources, stores what an import produced and refreshes a source
// from its address or file. Holds no catalogue of its own; every operation
// is one or a few requests to the store, which serialises them. Interface
// thread only; its tasks never touch this object after their first await,
// so it may go before they end.
class MediaLibrary
{
public:
    explicit MediaLibrary(VaultDatabase *store);

    // The store the library was made with (collections are made over it).
    VaultDatabase *store() const { return m_store; }

    // Every stored item, in order of first storing; decoded off this thread.
    QCoro::Task<QList<MediaContent>> load(CatalogProgressCallback onCatalogProgress = {});
    // The same with the memberships, for whoever shows one source at a time.
    QCoro::Task<LoadedCatalog> loadWithMemberships(CatalogProgressCallback onCatalogProgress = {});
    QCoro::Task<QList<LibrarySource>> sources();

    // Stores items in one transaction. With a source, its membership becomes
    // exactly these items; without, they join the single items ("legacy") and
    // replaceId leaves that group. Answers how many of the source's former
    // items are no longer in it. No items fails before anything is sent.
    QCoro::Task<qint64> importItems(QList<MediaContent> items,
        std::optional<LibrarySource> source = std::nullopt,
        std::optional<QString> replaceId = std::nullopt);

    // Replaces the stored records of items that are already stored (the
    // enriched copies of a metadata look-up) and keeps every membership, so
    // that a copy goes with its source. Items not stored are skipped; answers
    // how many were replaced.
    QCoro::Task<qint64> updateItems(QList<MediaContent> items);

    // Reads the source again (download or file) and imports the result.
    // onCommit runs once reading is done and storing begins; cancelling after
    // it no longer stops the import. A failure records "Yenileme başarısız.
    // Önceki liste korunuyor." as the source's last error and is passed on;
    // after a cancel every failure becomes ImportCancelled and nothing is
    // recorded.
    QCoro::Task<qint64> refreshSource(LibrarySource source,
        std::shared_ptr<ImportCancellation> cancellation, std::function<void(qint64)> onItemCount,
        CatalogProgressCallback onCatalogProgress = {}, std::function<void()> onCommit = {});

    QCoro::Task<> editSource(QString id, QString name, QString address, QString guideAddress);
    QCoro::Task<> editFileSource(QString id, QString name, QString guideAddress);
    QCoro::Task<> renameSource(QString id, QString name);
    // Items stay stored; those no source holds any more are no longer loaded.
    QCoro::Task<> removeSource(QString id);

private:
    QPointer<VaultDatabase> m_store;
};

namespace library_text {
inline constexpr char16_t kNothingPlayable[]
    = u"Kaynakta oynatılabilir içerik bulunamadı. Eski liste korundu.";
inline constexpr char16_t kRefreshFailed[] = u"Yenileme başarısız. Önceki liste korunuyor.";
inline constexpr char16_t kInvalidAddress[] = u"Geçerli bir HTTP/HTTPS adresi girin.";
inline constexpr char16_t kInvalidGuideAddress[] = u"Geçerli bir HTTP/HTTPS XMLTV adresi girin.";
} // namespace library_text

} // namespace vexa
