#pragma once

#include "core/json.h"
#include "models/catalog_load_progress.h"
#include "models/library_source.h"
#include "models/playback_progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace vexa {

class MediaContent;

// The stored catalogue as the database holds it, ready for decodeCatalogRows
// off the interface thread.
struct StoredCatalog
{
    // In catalogue order (first storing); each row's sourceId is the first of
    // its memberships in text order, so a real source wins over "legacy".
    std::vector<StoredCatalogRow> rows;
    // memberships[i]: every source id that lists rows[i], in text order. An
    // item that two playlists share belongs to both, and filtering by source
    // must use this, not the single sourceId.
    std::vector<QStringList> memberships;
};

// A failure inside the worker. Its text is for diagnostics only and never
// reaches the viewer; the client answers with its own message.
class VaultWorkerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char16_t kLegacySourceId[] = u"legacy";

// 64 lower-case hexadecimal digits: the form of the database key.
bool isDatabaseKey(const QString &key);

// One catalogue item as the items table stores it: its id and its JSON
// record, encoded once by the caller.
struct EncodedItem
{
    std::string id;
    QByteArray payload;
};
using EncodedItems = std::vector<EncodedItem>;

// The stored form of one item. Heavy over a whole playlist, so importers run
// it off the interface thread.
EncodedItem encodeItem(const MediaContent &item);

// What an import stores (see VaultDatabaseWorker::merge).
struct MergeRequest
{
    EncodedItems items;
    // With a source, its membership becomes exactly these items; without,
    // they join the single items of "legacy".
    std::optional<LibrarySource> source;
    // Leaves "legacy" (a single item replaced by a source of its address).
    std::optional<QString> replaceId;
};

// The fields of a stored source to change; absent fields stay as stored.
struct SourceEdit
{
    QString id;
    std::optional<QString> name;
    // A different address also drops the guide address found in the old list.
    std::optional<QString> uri;
    std::optional<QString> epgUri;
    // Stored as the source's last error.
    std::optional<QString> error;
};

enum class FlagKind {
    Favorite,
    Watchlist,
    // On or off the watch list, and no longer a favourite.
    List,
};

struct FlagRow
{
    QString id;
    bool favorite = false;
    bool watchlist = false;

    bool operator==(const FlagRow &) const = default;
};

// The library of the old preference keys, as the texts they held.
struct LegacyLibrary
{
    std::optional<QString> items; // JSON list of item records
    std::optional<QString> progress; // JSON map of content id to watch position
};

// The one connection to the encrypted library file and every operation on
// it, as plain synchronous calls. VaultDatabase runs one of these on its
// worker thread; tests call it directly. Not thread-safe, except interrupt().
class VaultDatabaseWorker
{
public:
    using Clock = std::function<QDateTime()>;

    // clock gives the "updatedAt" written by merge; local time by default.
    explicit VaultDatabaseWorker(Clock clock = {});
    ~VaultDatabaseWorker();
    VaultDatabaseWorker(const VaultDatabaseWorker &) = delete;
    VaultDatabaseWorker &operator=(const VaultDatabaseWorker &) = delete;

    // Opens or creates the file, checks that the engine encrypts, sets the
    // 256-bit raw key (64 lower-case hex digits), applies the pragmas and
    // the schema. A new file gets 4,096-byte pages; a file written with the
    // engine's former default of 1,024 keeps it. A wrong key fails here and
    // leaves the file untouched.
    void open(const QString &path, const QString &keyHex);
    bool isOpen() const;
    void close();
    // Makes a running statement stop with an error; callable from any thread.
    void interrupt();

    // Every stored item that some source lists, in catalogue order.
    StoredCatalog loadCatalog();
    // The stored source records, in the order they were first stored.
    std::vector<QByteArray> sources();
    // In one transaction: stores the items (a stored item keeps its place in
    // the catalogue), sets the memberships and, with a source, writes its
    // record with the clock's time, its distinct item count and no error.
    // Answers how many items that the source listed before have left it.
    // The items are the program's own encoding and are not checked again.
    qint64 merge(const MergeRequest &request);
    // Replaces the stored records of items that are already stored and keeps
    // every membership; items not stored are skipped. Answers how many were
    // replaced. For enriched copies, which must not join "legacy".
    qint64 updateItems(const EncodedItems &items);
    void sourceEdit(const SourceEdit &edit);
    void sourceRemove(const QString &id);
    // The stored watch position records, in table order.
    std::vector<QByteArray> progress();
    void saveProgress(const PlaybackProgress &position);
    void removeProgress(const QString &id);
    std::vector<FlagRow> flags();
    void flag(const QString &id, FlagKind kind, bool value);
    std::optional<QString> setting(const QString &key);
    void setSetting(const QString &key, const QString &value);
    // Moves the old library in once, checking every record, since the texts
    // come from outside the database; does nothing once the marker exists.
    void migrate(const LegacyLibrary &legacy);
    bool migrationVerified();

private:
    class Statement;
    class Transaction;
    class LargeCache;
    class Reader;

    void connect(const QString &path, const QString &keyHex, int pageSize);
    sqlite3 *db() const;
    void exec(const char *sql);
    // Stores the items and adds them to the source; a real source takes each
    // out of "legacy". Answers how many distinct ids were written.
    qint64 upsertItems(const EncodedItems &items, const QString &sourceId);

    Clock m_clock;
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3 *> m_readers; // connections of a large read in progress
    mutable std::mutex m_handleMutex; // guards m_db and m_readers against interrupt()
    // What further connections to the open file need.
    QString m_path;
    QString m_keyHex;
    int m_pageSize = 0;
};

} // namespace vexa
