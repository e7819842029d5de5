#pragma once

#include "core/json.h"
#include "models/catalog_load_progress.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

struct sqlite3;

namespace vexa {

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
    // the schema. A wrong key fails here and leaves the file untouched.
    void open(const QString &path, const QString &keyHex);
    bool isOpen() const;
    void close();
    // Makes a running statement stop with an error; callable from any thread.
    void interrupt();

    // One request by operation name, as the client sends it.
    Json run(const QString &op, const Json &args);

    StoredCatalog loadCatalog();
    Json load();
    Json sources();
    qint64 merge(const Json &args);
    // Replaces the stored records of items that are already stored and keeps
    // every membership; items not stored are skipped. Answers how many were
    // replaced. For enriched copies, which must not join "legacy".
    qint64 updateItems(const Json &args);
    void sourceEdit(const Json &args);
    void sourceRemove(const Json &args);
    Json progress();
    void saveProgress(const Json &args);
    void removeProgress(const Json &args);
    Json flags();
    void flag(const Json &args);
    Json getSetting(const Json &args);
    void setSetting(const Json &args);
    void migrate(const Json &args);
    bool migrationVerified();

private:
    class Statement;
    class Transaction;
    class LargeCache;

    sqlite3 *db() const;
    void exec(const char *sql);
    std::vector<std::string> upsertItems(const Json &items, const QString &sourceId);

    Clock m_clock;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_handleMutex; // guards m_db against interrupt() from another thread
};

} // namespace vexa
