#include "library/vault_database_worker.h"

#include "models/library_source.h"
#include "models/media_content.h"
#include "models/playback_progress.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <iterator>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

[[noreturn]] void fail(const std::string &what)
{
    throw VaultWorkerError(what);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// Checks one item record from outside the database the way every stored
// item must read, and answers its id.
const std::string &checkedItemId(const Json &item)
{
    if (!item.is_object())
        fail("item is not a map");
    (void)MediaContent::fromJson(item);
    for (const char *key : { "id", "uri", "title" }) {
        const auto it = item.find(key);
        if (it == item.end() || !it->is_string())
            fail(std::string("item without text ") + key);
    }
    return item.find("id")->get_ref<const std::string &>();
}

// The statements that make a connection read the file: the raw key, then
// the page size it was written with.
std::array<QByteArray, 2> keyStatements(const QString &keyHex, int pageSize)
{
    return { "PRAGMA key = \"x'" + utf8(keyHex) + "'\"",
        "PRAGMA cipher_page_size=" + QByteArray::number(pageSize) };
}

// Pages written before the page size was set: the engine's default.
constexpr int kFormerPageSize = 1024;
constexpr int kPageSize = 4096;

const QString kLegacy = QStringView(kLegacySourceId).toString();

} // namespace

EncodedItem encodeItem(const MediaContent &item)
{
    return EncodedItem{ toStd(item.id()), json::dump(item.toJson()) };
}

bool isDatabaseKey(const QString &key)
{
    if (key.size() != 64)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

// One prepared statement; every value goes in through a bound parameter.
class VaultDatabaseWorker::Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            fail(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, const QByteArray &text)
    {
        check(sqlite3_bind_text(
            m_statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement &bind(int index, const QString &text) { return bind(index, utf8(text)); }
    Statement &bind(int index, std::string_view text)
    {
        check(
            sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // Binds without a copy: the text must stay as it is until the
    // statement is reset. For the large writes, where copying every item
    // is measurable.
    Statement &bindKept(int index, std::string_view text)
    {
        check(sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_STATIC));
        return *this;
    }
    Statement &bindKept(int index, const QByteArray &text)
    {
        return bindKept(index, std::string_view(text.constData(), size_t(text.size())));
    }
    Statement &bindKept(int, QByteArray &&) = delete;
    Statement &bind(int index, qint64 value)
    {
        check(sqlite3_bind_int64(m_statement, index, value));
        return *this;
    }

    // True while a row is there to read.
    bool step()
    {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(std::string("step failed: ") + sqlite3_errmsg(m_db));
    }
    // Runs a statement without rows and readies it for the next values.
    void run()
    {
        while (step()) { }
        reset();
    }
    void reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    QByteArray bytes(int column) const
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data, sqlite3_column_bytes(m_statement, column));
    }
    std::string stdText(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return std::string(data ? data : "", size_t(sqlite3_column_bytes(m_statement, column)));
    }
    QString text(int column) const { return QString::fromUtf8(bytes(column)); }
    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    sqlite3_stmt *raw() const { return m_statement; }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(std::string("bind failed: ") + sqlite3_errmsg(m_db));
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

// BEGIN IMMEDIATE now, ROLLBACK unless committed.
class VaultDatabaseWorker::Transaction
{
public:
    explicit Transaction(VaultDatabaseWorker &worker)
        : m_worker(worker)
    {
        m_worker.exec("BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        // The rollback's own error is ignored: an interrupted statement may
        // already have ended the transaction.
        if (!m_committed)
            sqlite3_exec(m_worker.db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit()
    {
        m_worker.exec("COMMIT");
        m_committed = true;
    }

private:
    VaultDatabaseWorker &m_worker;
    bool m_committed = false;
};

// A large import touches the three id indexes at random places; with the
// normal page cache most pages would be decrypted and evicted again and
// again. For the length of one large write the cache grows to 128 MiB.
class VaultDatabaseWorker::LargeCache
{
public:
    LargeCache(VaultDatabaseWorker &worker, size_t items)
        : m_worker(worker)
        , m_active(items >= 5000)
    {
        if (m_active)
            m_worker.exec("PRAGMA cache_size=-131072");
    }
    ~LargeCache()
    {
        if (m_active)
            sqlite3_exec(m_worker.db(), "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    }

private:
    VaultDatabaseWorker &m_worker;
    bool m_active;
};

VaultDatabaseWorker::VaultDatabaseWorker(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

VaultDatabaseWorker::~VaultDatabaseWorker()
{
    close();
}

void VaultDatabaseWorker::open(const QString &path, const QString &keyHex)
{
    // The key becomes part of a statement's text, so its form is checked
    // here as well as by the client.
    if (!isDatabaseKey(keyHex))
        fail("malformed key");
    if (isOpen())
        fail("already open");
    // The page size is not stored in the clear, and this engine does not
    // find it out: a file must be read with the size it was written with.
    // Files from before the larger page are tried with their size when the
    // current one does not decrypt the first page.
    if (QFileInfo(path).size() > 0) {
        try {
            connect(path, keyHex, kPageSize);
        } catch (const VaultWorkerError &) {
            connect(path, keyHex, kFormerPageSize);
        }
    } else {
        connect(path, keyHex, kPageSize);
    }
}

void VaultDatabaseWorker::connect(const QString &path, const QString &keyHex, int pageSize)
{
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(
        utf8(path).constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    {
        std::lock_guard lock(m_handleMutex);
        m_db = handle;
    }
    if (rc != SQLITE_OK) {
        close();
        fail("cannot open the file");
    }
    sqlite3_extended_result_codes(handle, 1);
    try {
        {
            // Without a row the linked SQLite does not encrypt at all.
            Statement version(handle, "PRAGMA cipher_version");
            if (!version.step())
                fail("Şifreleme motoru yok.");
        }
        for (const QByteArray &statement : keyStatements(keyHex, pageSize))
            exec(statement.constData());
        // The first read of the file: a wrong key or page size fails here,
        // before anything is written.
        exec("SELECT count(*) FROM sqlite_master");
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA busy_timeout=5000");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA cache_size=-16384");
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS sources (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        // The key is the whole row: a table ordered by it holds each
        // membership once. Memberships are only ever looked up by source, so
        // no second index by item; libraries written with one lose it.
        exec("CREATE TABLE IF NOT EXISTS membership (source_id TEXT NOT NULL, item_id TEXT NOT "
             "NULL REFERENCES items(id), PRIMARY KEY(source_id,item_id)) WITHOUT ROWID");
        exec("DROP INDEX IF EXISTS membership_item_source");
        exec("DROP INDEX IF EXISTS membership_item");
        exec("CREATE TABLE IF NOT EXISTS progress (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS flags (id TEXT PRIMARY KEY, favorite INTEGER NOT NULL "
             "DEFAULT 0, watchlist INTEGER NOT NULL DEFAULT 0)");
        m_path = path;
        m_keyHex = keyHex;
        m_pageSize = pageSize;
    } catch (...) {
        close();
        throw;
    }
}

bool VaultDatabaseWorker::isOpen() const
{
    std::lock_guard lock(m_handleMutex);
    return m_db != nullptr;
}

void VaultDatabaseWorker::close()
{
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_keyHex.fill(u'0');
    m_keyHex.clear();
}

void VaultDatabaseWorker::interrupt()
{
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
    for (sqlite3 *reader : m_readers)
        sqlite3_interrupt(reader);
}

sqlite3 *VaultDatabaseWorker::db() const
{
    std::lock_guard lock(m_handleMutex);
    if (!m_db)
        fail("database closed");
    return m_db;
}

void VaultDatabaseWorker::exec(const char *sql)
{
    sqlite3 *handle = db();
    char *message = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "statement failed";
        sqlite3_free(message);
        fail(text);
    }
}

namespace {

// Ids read from the database, in one buffer.
class PackedIds
{
public:
    void append(std::string_view id)
    {
        m_text.append(id);
        m_ends.push_back(quint32(m_text.size()));
    }
    size_t size() const { return m_ends.size(); }
    std::string_view operator[](size_t k) const
    {
        const quint32 begin = k == 0 ? 0 : m_ends[k - 1];
        return std::string_view(m_text).substr(begin, m_ends[k] - begin);
    }

private:
    std::string m_text;
    std::vector<quint32> m_ends; // id k ends at m_ends[k]
};

// Every membership, in (item id, source id) order: the distinct item ids,
// each with its run of sources.
struct MembershipTable
{
    PackedIds ids;
    std::vector<quint32> sourcesStart; // sources of item k: [start[k], start[k+1])
    std::vector<quint32> sources; // indexes into names
    QStringList names; // one shared text per source
    std::unordered_map<std::string_view, quint32> byId;

    // Fills the table from each source's item ids in order (runs[s] for
    // names[s]). A library has a handful of sources: the smallest head is
    // found by looking at each.
    void merge(const std::vector<PackedIds> &runs)
    {
        std::vector<size_t> next(runs.size(), 0);
        for (;;) {
            std::optional<std::string_view> item;
            for (size_t s = 0; s < runs.size(); ++s) {
                if (next[s] < runs[s].size() && (!item || runs[s][next[s]] < *item))
                    item = runs[s][next[s]];
            }
            if (!item)
                break;
            ids.append(*item);
            sourcesStart.push_back(quint32(sources.size()));
            for (size_t s = 0; s < runs.size(); ++s) {
                if (next[s] < runs[s].size() && runs[s][next[s]] == *item) {
                    sources.push_back(quint32(s));
                    ++next[s];
                }
            }
        }
        sourcesStart.push_back(quint32(sources.size()));
        byId.reserve(ids.size());
        for (size_t k = 0; k < ids.size(); ++k)
            byId.emplace(ids[k], quint32(k));
    }
};

// One stretch of the items table as read, before the join.
struct ItemRange
{
    qint64 first = 0;
    qint64 last = 0;
    PackedIds ids;
    std::vector<QByteArray> payloads;
    std::vector<StoredCatalogRow> rows;
    std::vector<QStringList> memberships;
};

// Runs the jobs on the shared pool and this thread; the first failure is
// rethrown once all have ended.
void runAll(const std::vector<std::function<void()>> &jobs)
{
    std::vector<std::exception_ptr> failures(jobs.size());
    std::vector<size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    QtConcurrent::blockingMap(order, [&](size_t i) {
        try {
            jobs[i]();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

std::string_view columnText(sqlite3_stmt *statement, int column)
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return std::string_view(data ? data : "", size_t(sqlite3_column_bytes(statement, column)));
}

} // namespace

// A second connection to the open file for one large read, so that
// decrypting the pages is shared by several threads. Interrupting the
// worker interrupts it too.
class VaultDatabaseWorker::Reader
{
public:
    explicit Reader(VaultDatabaseWorker &worker)
        : m_worker(worker)
    {
        const int rc = sqlite3_open_v2(
            utf8(worker.m_path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (m_db) {
            std::lock_guard lock(worker.m_handleMutex);
            worker.m_readers.push_back(m_db);
        }
        // A constructor that throws runs no destructor: release here.
        try {
            if (rc != SQLITE_OK)
                fail("cannot open a reader");
            for (const QByteArray &statement : keyStatements(worker.m_keyHex, worker.m_pageSize))
                run(statement.constData());
            run("PRAGMA query_only=ON");
        } catch (...) {
            release();
            throw;
        }
    }
    ~Reader() { release(); }
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    sqlite3 *db() const { return m_db; }

private:
    void run(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(std::string("reader: ") + sqlite3_errmsg(m_db));
    }
    void release()
    {
        {
            std::lock_guard lock(m_worker.m_handleMutex);
            std::erase(m_worker.m_readers, m_db);
        }
        sqlite3_close_v2(m_db);
    }

    VaultDatabaseWorker &m_worker;
    sqlite3 *m_db = nullptr;
};

StoredCatalog VaultDatabaseWorker::loadCatalog()
{
    // Sequential scans instead of one index lookup per item: the memberships
    // in (item_id, source_id) order from their index, and the items in
    // catalogue order, split into row id ranges. Random lookups would decrypt
    // the same pages again and again once the index outgrows the page cache.
    // Each scan has its own connection and thread; the join comes after.
    qint64 firstRow = 0;
    qint64 lastRow = -1;
    {
        Statement bounds(db(), "SELECT min(rowid), max(rowid) FROM items");
        if (bounds.step() && sqlite3_column_type(bounds.raw(), 0) != SQLITE_NULL) {
            firstRow = bounds.integer(0);
            lastRow = bounds.integer(1);
        }
    }
    if (lastRow < firstRow)
        return {};

    // The split depends on the size alone, so that every machine reads the
    // same way; a pool with fewer threads runs the parts one after another.
    constexpr qint64 kRowsPerRange = 16384;
    constexpr qint64 kMostRanges = 8;
    const qint64 span = lastRow - firstRow + 1;
    const int rangeCount
        = int(std::clamp<qint64>((span + kRowsPerRange - 1) / kRowsPerRange, 1, kMostRanges));
    std::vector<ItemRange> ranges;
    ranges.resize(size_t(rangeCount));
    for (int r = 0; r < rangeCount; ++r) {
        ranges[size_t(r)].first = firstRow + span * r / rangeCount;
        ranges[size_t(r)].last = firstRow + span * (r + 1) / rangeCount - 1;
    }

    // Memberships split by the first character of the item id: ids are
    // hexadecimal digests, so the parts are near even, and any other text
    // still falls into exactly one part.
    std::vector<MembershipTable> members;
    members.resize(size_t(rangeCount));
    std::vector<std::string> bounds; // bounds[p - 1] <= id < bounds[p]
    for (int p = 1; p < rangeCount; ++p)
        bounds.emplace_back(1, "0123456789abcdef"[16 * p / rangeCount]);
    const auto partOf = [&bounds](std::string_view id) {
        return size_t(
            std::upper_bound(bounds.begin(), bounds.end(), id,
                [](std::string_view value, const std::string &bound) { return value < bound; })
            - bounds.begin());
    };
    // The sources that list anything, in text order: one seek each.
    QStringList sourceNames;
    std::vector<std::string> sourceIds;
    {
        Statement first(db(), "SELECT min(source_id) FROM membership");
        Statement next(db(), "SELECT min(source_id) FROM membership WHERE source_id > ?");
        Statement *ask = &first;
        while (ask->step() && sqlite3_column_type(ask->raw(), 0) != SQLITE_NULL) {
            sourceIds.push_back(ask->stdText(0));
            ask->reset();
            ask = &next;
            next.bind(1, std::string_view(sourceIds.back()));
        }
        for (const std::string &id : sourceIds)
            sourceNames.append(QString::fromStdString(id));
    }
    // Each source's items in this part come from the membership key, one
    // sorted run per source; merging the runs gives every item with its
    // sources in text order, as the catalogue wants them.
    const auto readMemberships
        = [this, &bounds, &sourceIds, &sourceNames](MembershipTable &table, size_t part) {
              Reader reader(*this);
              // An empty text would bind as NULL: the first part has no lower end.
              const std::string low = part == 0 ? std::string() : bounds[part - 1];
              const std::string high = part < bounds.size() ? bounds[part] : std::string();
              std::string sql = "SELECT item_id FROM membership WHERE source_id = ?3";
              if (!low.empty())
                  sql += " AND item_id >= ?1";
              if (!high.empty())
                  sql += " AND item_id < ?2";
              sql += " ORDER BY item_id";
              Statement rows(reader.db(), sql.c_str());
              std::vector<PackedIds> runs(sourceIds.size());
              for (size_t s = 0; s < sourceIds.size(); ++s) {
                  if (!low.empty())
                      rows.bind(1, std::string_view(low));
                  if (!high.empty())
                      rows.bind(2, std::string_view(high));
                  rows.bind(3, std::string_view(sourceIds[s]));
                  while (rows.step())
                      runs[s].append(columnText(rows.raw(), 0));
                  rows.reset();
              }
              table.names = sourceNames;
              table.merge(runs);
          };
    const auto readRange = [this](ItemRange &range) {
        Reader reader(*this);
        Statement rows(reader.db(),
            "SELECT id, payload FROM items WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
        rows.bind(1, range.first).bind(2, range.last);
        while (rows.step()) {
            range.ids.append(columnText(rows.raw(), 0));
            range.payloads.push_back(rows.bytes(1));
        }
    };

    std::vector<std::function<void()>> scans;
    for (size_t part = 0; part < members.size(); ++part)
        scans.emplace_back(
            [&readMemberships, &members, part] { readMemberships(members[part], part); });
    for (ItemRange &range : ranges)
        scans.emplace_back([&readRange, &range] { readRange(range); });
    runAll(scans);

    const auto join = [&members, &partOf](ItemRange &range) {
        range.rows.reserve(range.payloads.size());
        range.memberships.reserve(range.payloads.size());
        for (size_t i = 0; i < range.payloads.size(); ++i) {
            const std::string_view id = range.ids[i];
            const MembershipTable &table = members[partOf(id)];
            const auto found = table.byId.find(id);
            if (found == table.byId.end())
                continue; // stored, but no source lists it any more
            QStringList sources;
            const quint32 k = found->second;
            sources.reserve(table.sourcesStart[k + 1] - table.sourcesStart[k]);
            for (quint32 s = table.sourcesStart[k]; s < table.sourcesStart[k + 1]; ++s)
                sources.append(table.names[table.sources[s]]);
            range.rows.push_back(StoredCatalogRow{ std::move(range.payloads[i]), sources.first() });
            range.memberships.push_back(std::move(sources));
        }
        range.payloads = {};
    };
    std::vector<std::function<void()>> joins;
    for (ItemRange &range : ranges)
        joins.emplace_back([&join, &range] { join(range); });
    runAll(joins);

    StoredCatalog catalog;
    size_t total = 0;
    for (const ItemRange &range : ranges)
        total += range.rows.size();
    catalog.rows.reserve(total);
    catalog.memberships.reserve(total);
    for (ItemRange &range : ranges) {
        std::move(range.rows.begin(), range.rows.end(), std::back_inserter(catalog.rows));
        std::move(range.memberships.begin(), range.memberships.end(),
            std::back_inserter(catalog.memberships));
    }
    return catalog;
}

std::vector<QByteArray> VaultDatabaseWorker::sources()
{
    Statement rows(db(), "SELECT payload FROM sources ORDER BY rowid");
    std::vector<QByteArray> records;
    while (rows.step())
        records.push_back(rows.bytes(0));
    return records;
}

qint64 VaultDatabaseWorker::upsertItems(const EncodedItems &items, const QString &sourceId)
{
    // No upsert clause exists in this SQLite, and INSERT OR REPLACE would
    // give a stored item a new row id, which is its place in the catalogue.
    Statement insert(db(), "INSERT OR IGNORE INTO items(id,payload) VALUES (?,?)");
    Statement update(db(), "UPDATE items SET payload=? WHERE id=?");
    sqlite3 *handle = db();
    for (const EncodedItem &item : items) {
        insert.bindKept(1, item.id).bindKept(2, item.payload).run();
        if (sqlite3_changes(handle) == 0)
            update.bindKept(1, item.payload).bindKept(2, item.id).run();
    }

    // Memberships go in in key order: the table then grows at the end
    // instead of splitting pages all over a large list.
    std::vector<std::string_view> ids;
    ids.reserve(items.size());
    for (const EncodedItem &item : items)
        ids.emplace_back(item.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    const bool legacy = sourceId == kLegacy;
    const QByteArray source = utf8(sourceId);
    const QByteArray legacyId = utf8(kLegacy);
    Statement member(db(), "INSERT OR IGNORE INTO membership(source_id,item_id) VALUES (?,?)");
    for (std::string_view id : ids)
        member.bind(1, source).bindKept(2, id).run();
    if (!legacy) {
        bool legacyHasItems = false;
        {
            Statement any(db(), "SELECT 1 FROM membership WHERE source_id=? LIMIT 1");
            legacyHasItems = any.bind(1, legacyId).step();
        }
        if (legacyHasItems) {
            Statement leaveLegacy(db(), "DELETE FROM membership WHERE source_id=? AND item_id=?");
            for (std::string_view id : ids)
                leaveLegacy.bind(1, legacyId).bind(2, id).run();
        }
    }
    return qint64(ids.size());
}

qint64 VaultDatabaseWorker::merge(const MergeRequest &request)
{
    const QString sourceId = request.source ? request.source->id : kLegacy;
    if (request.source && sourceId == kLegacy)
        fail("a source may not use the legacy id");
    if (request.items.empty())
        fail("no items");

    LargeCache cache(*this, request.items.size());
    Transaction transaction(*this);
    std::unordered_set<std::string> before;
    if (request.source) {
        Statement listed(db(), "SELECT item_id FROM membership WHERE source_id=?");
        listed.bind(1, sourceId);
        while (listed.step())
            before.insert(listed.stdText(0));
        Statement drop(db(), "DELETE FROM membership WHERE source_id=?");
        drop.bind(1, sourceId).run();
    }
    const qint64 count = upsertItems(request.items, sourceId);
    if (request.replaceId) {
        Statement leave(db(), "DELETE FROM membership WHERE source_id=? AND item_id=?");
        leave.bind(1, kLegacy).bind(2, *request.replaceId).run();
    }
    if (request.source) {
        LibrarySource record = *request.source;
        record.updatedAt = m_clock();
        record.count = count;
        record.lastError.reset();
        const QByteArray payload = json::dump(record.toJson());
        Statement insert(db(), "INSERT OR IGNORE INTO sources(id,payload) VALUES (?,?)");
        insert.bind(1, sourceId).bind(2, payload).run();
        if (sqlite3_changes(db()) == 0) {
            Statement update(db(), "UPDATE sources SET payload=? WHERE id=?");
            update.bind(1, payload).bind(2, sourceId).run();
        }
    }
    // Items stored without a source lose no membership, so none has left.
    qint64 left = 0;
    if (!before.empty()) {
        std::unordered_set<std::string_view> now;
        now.reserve(request.items.size());
        for (const EncodedItem &item : request.items)
            now.insert(item.id);
        for (const std::string &id : before) {
            if (!now.contains(id))
                ++left;
        }
    }
    transaction.commit();
    return left;
}

qint64 VaultDatabaseWorker::updateItems(const EncodedItems &items)
{
    LargeCache cache(*this, items.size());
    Transaction transaction(*this);
    Statement update(db(), "UPDATE items SET payload=? WHERE id=?");
    sqlite3 *handle = db();
    qint64 updated = 0;
    for (const EncodedItem &item : items) {
        update.bind(1, item.payload).bind(2, item.id).run();
        updated += sqlite3_changes(handle);
    }
    transaction.commit();
    return updated;
}

void VaultDatabaseWorker::sourceEdit(const SourceEdit &edit)
{
    Transaction transaction(*this);
    Json record;
    {
        Statement read(db(), "SELECT payload FROM sources WHERE id=?");
        read.bind(1, edit.id);
        if (!read.step())
            fail("no such source");
        record = json::parse(read.bytes(0));
    }
    if (!record.is_object())
        fail("source record is not a map");
    // The stored record is changed key by key, so that keys this version
    // does not know survive an edit.
    if (edit.name)
        record["name"] = toStd(*edit.name);
    if (edit.uri) {
        const std::string uri = toStd(*edit.uri);
        if (!record.contains("uri") || record["uri"] != uri) {
            record["uri"] = uri;
            record.erase("discoveredEpgUri");
        }
    }
    if (edit.epgUri)
        record["epgUri"] = toStd(*edit.epgUri);
    if (edit.error)
        record["lastError"] = toStd(*edit.error);
    // A record that no longer reads would make the whole source list fail.
    (void)LibrarySource::fromJson(record);
    Statement write(db(), "UPDATE sources SET payload=? WHERE id=?");
    write.bind(1, json::dump(record)).bind(2, edit.id).run();
    transaction.commit();
}

void VaultDatabaseWorker::sourceRemove(const QString &id)
{
    Transaction transaction(*this);
    Statement dropMembers(db(), "DELETE FROM membership WHERE source_id=?");
    dropMembers.bind(1, id).run();
    Statement dropSource(db(), "DELETE FROM sources WHERE id=?");
    dropSource.bind(1, id).run();
    transaction.commit();
}

std::vector<QByteArray> VaultDatabaseWorker::progress()
{
    Statement rows(db(), "SELECT payload FROM progress ORDER BY rowid");
    std::vector<QByteArray> records;
    while (rows.step())
        records.push_back(rows.bytes(0));
    return records;
}

void VaultDatabaseWorker::saveProgress(const PlaybackProgress &position)
{
    Statement write(db(), "INSERT OR REPLACE INTO progress(id,payload) VALUES (?,?)");
    write.bind(1, position.contentId).bind(2, json::dump(position.toJson())).run();
}

void VaultDatabaseWorker::removeProgress(const QString &id)
{
    Statement drop(db(), "DELETE FROM progress WHERE id=?");
    drop.bind(1, id).run();
}

std::vector<FlagRow> VaultDatabaseWorker::flags()
{
    Statement rows(db(), "SELECT id, favorite, watchlist FROM flags ORDER BY rowid");
    std::vector<FlagRow> list;
    while (rows.step())
        list.push_back(FlagRow{ rows.text(0), rows.integer(1) != 0, rows.integer(2) != 0 });
    return list;
}

void VaultDatabaseWorker::flag(const QString &id, FlagKind kind, bool value)
{
    // Insert and update are one change: a failure between them must not
    // leave a new row with the other column's default.
    Transaction transaction(*this);
    const qint64 flagValue = value ? 1 : 0;
    if (kind == FlagKind::List) {
        Statement insert(db(), "INSERT OR IGNORE INTO flags(id,favorite,watchlist) VALUES (?,0,?)");
        insert.bind(1, id).bind(2, flagValue).run();
        Statement update(db(), "UPDATE flags SET favorite=0, watchlist=? WHERE id=?");
        update.bind(1, flagValue).bind(2, id).run();
    } else {
        const bool favorite = kind == FlagKind::Favorite;
        Statement insert(db(),
            favorite ? "INSERT OR IGNORE INTO flags(id,favorite) VALUES (?,?)"
                     : "INSERT OR IGNORE INTO flags(id,watchlist) VALUES (?,?)");
        insert.bind(1, id).bind(2, flagValue).run();
        Statement update(db(),
            favorite ? "UPDATE flags SET favorite=? WHERE id=?"
                     : "UPDATE flags SET watchlist=? WHERE id=?");
        update.bind(1, flagValue).bind(2, id).run();
    }
    transaction.commit();
}

std::optional<QString> VaultDatabaseWorker::setting(const QString &key)
{
    Statement read(db(), "SELECT value FROM meta WHERE key=?");
    read.bind(1, key);
    if (!read.step())
        return std::nullopt;
    return read.text(0);
}

void VaultDatabaseWorker::setSetting(const QString &key, const QString &value)
{
    Statement write(db(), "INSERT OR REPLACE INTO meta(key,value) VALUES (?,?)");
    write.bind(1, key).bind(2, value).run();
}

bool VaultDatabaseWorker::migrationVerified()
{
    Statement read(db(), "SELECT value FROM meta WHERE key='migration-v1' AND value='verified'");
    return read.step();
}

void VaultDatabaseWorker::migrate(const LegacyLibrary &legacy)
{
    {
        Statement marker(db(), "SELECT value FROM meta WHERE key='migration-v1'");
        if (marker.step())
            return;
    }
    const Json items = legacy.items ? json::parse(utf8(*legacy.items)) : Json::array();
    const Json positions = legacy.progress ? json::parse(utf8(*legacy.progress)) : Json::object();
    if (!items.is_array() || !positions.is_object())
        fail("legacy data of the wrong shape");
    EncodedItems encoded;
    encoded.reserve(items.size());
    for (const Json &item : items)
        encoded.push_back(EncodedItem{ checkedItemId(item), json::dump(item) });

    LargeCache cache(*this, encoded.size());
    Transaction transaction(*this);
    const auto legacyMembers = [this] {
        Statement count(db(), "SELECT count(*) FROM membership WHERE source_id=?");
        count.bind(1, kLegacy);
        count.step();
        return count.integer(0);
    };
    // Single items may already be stored (a move that failed after the
    // library was used); only what this move adds is checked.
    const qint64 membersBefore = legacyMembers();
    std::unordered_set<std::string_view> distinct;
    qint64 newIds = 0;
    {
        Statement known(db(), "SELECT 1 FROM membership WHERE source_id=? AND item_id=?");
        for (const EncodedItem &item : encoded) {
            if (!distinct.insert(item.id).second)
                continue;
            known.bind(1, kLegacy).bind(2, item.id);
            if (!known.step())
                ++newIds;
            known.reset();
        }
    }
    upsertItems(encoded, kLegacy);
    Statement savePosition(db(), "INSERT OR REPLACE INTO progress(id,payload) VALUES (?,?)");
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        if (PlaybackProgress::fromJson(it.value()).contentId != fromStd(it.key()))
            fail("watch position under another id");
        savePosition.bind(1, it.key()).bind(2, json::dump(it.value())).run();
    }
    Json backup = Json::object();
    backup["items"] = legacy.items ? Json(toStd(*legacy.items)) : Json();
    backup["progress"] = legacy.progress ? Json(toStd(*legacy.progress)) : Json();
    Statement keepBackup(db(), "INSERT OR REPLACE INTO meta(key,value) VALUES (?,?)");
    keepBackup.bind(1, QByteArrayLiteral("legacy-backup")).bind(2, json::dump(backup)).run();
    if (legacyMembers() != membersBefore + newIds)
        fail("single items missing after the move");
    exec("INSERT INTO meta(key,value) VALUES ('migration-v1','verified')");
    transaction.commit();
}

} // namespace vexa
