#include "library/vault_database_worker.h"

#include "models/library_source.h"
#include "models/media_content.h"
#include "models/playback_progress.h"

#include <QHash>

#include <sqlcipher/sqlite3.h>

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

const Json &argsObject(const Json &args)
{
    static const Json empty = Json::object();
    if (args.is_null())
        return empty;
    if (!args.is_object())
        fail("arguments are not a map");
    return args;
}

// Checks one item record the way every stored item must read, and answers
// its id.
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

} // namespace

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
    Statement &bind(int index, const std::string &text)
    {
        check(
            sqlite3_bind_text(m_statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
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
        const QByteArray keyStatement = "PRAGMA key = \"x'" + utf8(keyHex) + "'\"";
        exec(keyStatement.constData());
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA busy_timeout=5000");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA cache_size=-16384");
        exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS items (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS sources (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS membership (source_id TEXT NOT NULL, item_id TEXT NOT "
             "NULL REFERENCES items(id), PRIMARY KEY(source_id,item_id))");
        exec("CREATE INDEX IF NOT EXISTS membership_item_source ON membership(item_id,source_id)");
        exec("DROP INDEX IF EXISTS membership_item");
        exec("CREATE TABLE IF NOT EXISTS progress (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
        exec("CREATE TABLE IF NOT EXISTS flags (id TEXT PRIMARY KEY, favorite INTEGER NOT NULL "
             "DEFAULT 0, watchlist INTEGER NOT NULL DEFAULT 0)");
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
}

void VaultDatabaseWorker::interrupt()
{
    std::lock_guard lock(m_handleMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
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

Json VaultDatabaseWorker::run(const QString &op, const Json &args)
{
    const Json &a = argsObject(args);
    if (op == u"load")
        return load();
    if (op == u"sources")
        return sources();
    if (op == u"merge")
        return merge(a);
    if (op == u"updateItems")
        return updateItems(a);
    if (op == u"sourceEdit") {
        sourceEdit(a);
        return nullptr;
    }
    if (op == u"sourceRemove") {
        sourceRemove(a);
        return nullptr;
    }
    if (op == u"progress")
        return progress();
    if (op == u"saveProgress") {
        saveProgress(a);
        return nullptr;
    }
    if (op == u"removeProgress") {
        removeProgress(a);
        return nullptr;
    }
    if (op == u"flags")
        return flags();
    if (op == u"flag") {
        flag(a);
        return nullptr;
    }
    if (op == u"getSetting")
        return getSetting(a);
    if (op == u"setSetting") {
        setSetting(a);
        return nullptr;
    }
    if (op == u"migrate") {
        migrate(a);
        return nullptr;
    }
    if (op == u"migrationVerified")
        return migrationVerified();
    if (op == u"close") {
        close();
        return nullptr;
    }
    fail("Unknown operation");
}

StoredCatalog VaultDatabaseWorker::loadCatalog()
{
    // Two sequential scans instead of one index lookup per item: the
    // memberships in (item_id, source_id) order from their index, then the
    // items in catalogue order. Random lookups would decrypt the same pages
    // again and again once the index outgrows the page cache.
    QHash<QByteArray, QStringList> memberships;
    {
        Statement rows(db(),
            "SELECT item_id, source_id FROM membership INDEXED BY "
            "membership_item_source ORDER BY item_id, source_id");
        QHash<QByteArray, QString> sourceIds; // one shared text per source
        while (rows.step()) {
            const QByteArray sourceKey = rows.bytes(1);
            auto known = sourceIds.constFind(sourceKey);
            if (known == sourceIds.cend())
                known = sourceIds.insert(sourceKey, QString::fromUtf8(sourceKey));
            memberships[rows.bytes(0)].append(*known);
        }
    }
    StoredCatalog catalog;
    catalog.rows.reserve(size_t(memberships.size()));
    catalog.memberships.reserve(size_t(memberships.size()));
    Statement rows(db(), "SELECT id, payload FROM items ORDER BY rowid");
    while (rows.step()) {
        const auto found = memberships.find(rows.bytes(0));
        if (found == memberships.end())
            continue; // stored, but no source lists it any more
        catalog.rows.push_back(StoredCatalogRow{ rows.bytes(1), found->first() });
        catalog.memberships.push_back(std::move(*found));
    }
    return catalog;
}

Json VaultDatabaseWorker::load()
{
    const StoredCatalog catalog = loadCatalog();
    Json list = Json::array();
    for (const StoredCatalogRow &row : catalog.rows) {
        Json item = json::parse(row.payload);
        item["sourceId"] = toStd(*row.sourceId);
        list.push_back(std::move(item));
    }
    return list;
}

Json VaultDatabaseWorker::sources()
{
    Statement rows(db(), "SELECT payload FROM sources ORDER BY rowid");
    Json list = Json::array();
    while (rows.step())
        list.push_back(json::parse(rows.bytes(0)));
    return list;
}

std::vector<std::string> VaultDatabaseWorker::upsertItems(
    const Json &items, const QString &sourceId)
{
    // No upsert clause exists in this SQLite, and INSERT OR REPLACE would
    // give a stored item a new row id, which is its place in the catalogue.
    Statement insert(db(), "INSERT OR IGNORE INTO items(id,payload) VALUES (?,?)");
    Statement update(db(), "UPDATE items SET payload=? WHERE id=?");
    Statement member(db(), "INSERT OR IGNORE INTO membership(source_id,item_id) VALUES (?,?)");
    Statement leaveLegacy(db(), "DELETE FROM membership WHERE source_id=? AND item_id=?");
    const bool legacy = sourceId == QStringView(kLegacySourceId);
    const QByteArray source = utf8(sourceId);
    const QByteArray legacyId = utf8(QStringView(kLegacySourceId).toString());
    sqlite3 *handle = db();

    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const Json &item : items) {
        const std::string &id = checkedItemId(item);
        const QByteArray payload = json::dump(item);
        insert.bind(1, id).bind(2, payload).run();
        if (sqlite3_changes(handle) == 0)
            update.bind(1, payload).bind(2, id).run();
        member.bind(1, source).bind(2, id).run();
        if (!legacy)
            leaveLegacy.bind(1, legacyId).bind(2, id).run();
        ids.push_back(id);
    }
    return ids;
}

qint64 VaultDatabaseWorker::merge(const Json &args)
{
    const Json *source = json::member(args, "source");
    QString sourceId = QStringView(kLegacySourceId).toString();
    if (source) {
        (void)LibrarySource::fromJson(*source);
        sourceId = json::requiredString(*source, "id");
        if (sourceId == QStringView(kLegacySourceId))
            fail("a source may not use the legacy id");
    }
    const Json *items = json::member(args, "items");
    if (!items || !items->is_array() || items->empty())
        fail("no items");
    const std::optional<QString> replaceId = json::optionalString(args, "replaceId");

    LargeCache cache(*this, items->size());
    Transaction transaction(*this);
    std::unordered_set<std::string> before;
    if (source) {
        Statement listed(db(), "SELECT item_id FROM membership WHERE source_id=?");
        listed.bind(1, sourceId);
        while (listed.step())
            before.insert(listed.stdText(0));
        Statement drop(db(), "DELETE FROM membership WHERE source_id=?");
        drop.bind(1, sourceId).run();
    }
    const std::vector<std::string> ids = upsertItems(*items, sourceId);
    if (replaceId) {
        Statement leave(db(), "DELETE FROM membership WHERE source_id=? AND item_id=?");
        leave.bind(1, QStringView(kLegacySourceId).toString()).bind(2, *replaceId).run();
    }
    const std::unordered_set<std::string> now(ids.begin(), ids.end());
    if (source) {
        Json record = *source;
        record["updatedAt"] = toStd(isoDateTime(m_clock()));
        record["count"] = qint64(now.size());
        record["lastError"] = nullptr;
        const QByteArray payload = json::dump(record);
        Statement insert(db(), "INSERT OR IGNORE INTO sources(id,payload) VALUES (?,?)");
        insert.bind(1, sourceId).bind(2, payload).run();
        if (sqlite3_changes(db()) == 0) {
            Statement update(db(), "UPDATE sources SET payload=? WHERE id=?");
            update.bind(1, payload).bind(2, sourceId).run();
        }
    }
    // Items stored without a source lose no membership, so none has left.
    qint64 left = 0;
    for (const std::string &id : before) {
        if (!now.contains(id))
            ++left;
    }
    transaction.commit();
    return left;
}

qint64 VaultDatabaseWorker::updateItems(const Json &args)
{
    const Json *items = json::member(args, "items");
    if (!items || !items->is_array())
        fail("no items");
    LargeCache cache(*this, items->size());
    Transaction transaction(*this);
    Statement update(db(), "UPDATE items SET payload=? WHERE id=?");
    sqlite3 *handle = db();
    qint64 updated = 0;
    for (const Json &item : *items) {
        const std::string &id = checkedItemId(item);
        update.bind(1, json::dump(item)).bind(2, id).run();
        updated += sqlite3_changes(handle);
    }
    transaction.commit();
    return updated;
}

void VaultDatabaseWorker::sourceEdit(const Json &args)
{
    const QString id = json::requiredString(args, "id");
    Transaction transaction(*this);
    Json record;
    {
        Statement read(db(), "SELECT payload FROM sources WHERE id=?");
        read.bind(1, id);
        if (!read.step())
            fail("no such source");
        record = json::parse(read.bytes(0));
    }
    if (!record.is_object())
        fail("source record is not a map");
    if (args.contains("name"))
        record["name"] = args["name"];
    if (args.contains("uri") && (!record.contains("uri") || record["uri"] != args["uri"])) {
        record["uri"] = args["uri"];
        record.erase("discoveredEpgUri");
    }
    if (args.contains("epgUri"))
        record["epgUri"] = args["epgUri"];
    if (args.contains("error"))
        record["lastError"] = args["error"];
    // A record that no longer reads would make the whole source list fail.
    (void)LibrarySource::fromJson(record);
    Statement write(db(), "UPDATE sources SET payload=? WHERE id=?");
    write.bind(1, json::dump(record)).bind(2, id).run();
    transaction.commit();
}

void VaultDatabaseWorker::sourceRemove(const Json &args)
{
    const QString id = json::requiredString(args, "id");
    Transaction transaction(*this);
    Statement dropMembers(db(), "DELETE FROM membership WHERE source_id=?");
    dropMembers.bind(1, id).run();
    Statement dropSource(db(), "DELETE FROM sources WHERE id=?");
    dropSource.bind(1, id).run();
    transaction.commit();
}

Json VaultDatabaseWorker::progress()
{
    Statement rows(db(), "SELECT payload FROM progress ORDER BY rowid");
    Json list = Json::array();
    while (rows.step())
        list.push_back(json::parse(rows.bytes(0)));
    return list;
}

void VaultDatabaseWorker::saveProgress(const Json &args)
{
    const QString id = json::requiredString(args, "id");
    const Json *value = json::member(args, "value");
    if (!value || PlaybackProgress::fromJson(*value).contentId != id)
        fail("malformed watch position");
    Statement write(db(), "INSERT OR REPLACE INTO progress(id,payload) VALUES (?,?)");
    write.bind(1, id).bind(2, json::dump(*value)).run();
}

void VaultDatabaseWorker::removeProgress(const Json &args)
{
    Statement drop(db(), "DELETE FROM progress WHERE id=?");
    drop.bind(1, json::requiredString(args, "id")).run();
}

Json VaultDatabaseWorker::flags()
{
    Statement rows(db(), "SELECT id, favorite, watchlist FROM flags ORDER BY rowid");
    Json list = Json::array();
    while (rows.step()) {
        Json row = Json::object();
        row["id"] = rows.stdText(0);
        row["favorite"] = rows.integer(1);
        row["watchlist"] = rows.integer(2);
        list.push_back(std::move(row));
    }
    return list;
}

void VaultDatabaseWorker::flag(const Json &args)
{
    const QString id = json::requiredString(args, "id");
    const QString kind = json::requiredString(args, "kind");
    const Json *given = json::member(args, "value");
    const qint64 value = given && given->is_boolean() && given->get<bool>() ? 1 : 0;
    if (kind == u"list") {
        // On or off the watch list, and no longer a favourite.
        Statement insert(db(), "INSERT OR IGNORE INTO flags(id,favorite,watchlist) VALUES (?,0,?)");
        insert.bind(1, id).bind(2, value).run();
        Statement update(db(), "UPDATE flags SET favorite=0, watchlist=? WHERE id=?");
        update.bind(1, value).bind(2, id).run();
        return;
    }
    const bool favorite = kind == u"favorite";
    Statement insert(db(),
        favorite ? "INSERT OR IGNORE INTO flags(id,favorite) VALUES (?,?)"
                 : "INSERT OR IGNORE INTO flags(id,watchlist) VALUES (?,?)");
    insert.bind(1, id).bind(2, value).run();
    Statement update(db(),
        favorite ? "UPDATE flags SET favorite=? WHERE id=?"
                 : "UPDATE flags SET watchlist=? WHERE id=?");
    update.bind(1, value).bind(2, id).run();
}

Json VaultDatabaseWorker::getSetting(const Json &args)
{
    Statement read(db(), "SELECT value FROM meta WHERE key=?");
    read.bind(1, json::requiredString(args, "key"));
    if (!read.step())
        return nullptr;
    return read.stdText(0);
}

void VaultDatabaseWorker::setSetting(const Json &args)
{
    Statement write(db(), "INSERT OR REPLACE INTO meta(key,value) VALUES (?,?)");
    write.bind(1, json::requiredString(args, "key"))
        .bind(2, json::requiredString(args, "value"))
        .run();
}

bool VaultDatabaseWorker::migrationVerified()
{
    Statement read(db(), "SELECT value FROM meta WHERE key='migration-v1' AND value='verified'");
    return read.step();
}

void VaultDatabaseWorker::migrate(const Json &args)
{
    {
        Statement marker(db(), "SELECT value FROM meta WHERE key='migration-v1'");
        if (marker.step())
            return;
    }
    const std::optional<QString> itemsText = json::optionalString(args, "items");
    const std::optional<QString> progressText = json::optionalString(args, "progress");
    const Json items = itemsText ? json::parse(utf8(*itemsText)) : Json::array();
    const Json positions = progressText ? json::parse(utf8(*progressText)) : Json::object();
    if (!items.is_array() || !positions.is_object())
        fail("legacy data of the wrong shape");

    LargeCache cache(*this, items.size());
    Transaction transaction(*this);
    const std::vector<std::string> ids
        = upsertItems(items, QStringView(kLegacySourceId).toString());
    Statement savePosition(db(), "INSERT OR REPLACE INTO progress(id,payload) VALUES (?,?)");
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        if (PlaybackProgress::fromJson(it.value()).contentId != fromStd(it.key()))
            fail("watch position under another id");
        savePosition.bind(1, it.key()).bind(2, json::dump(it.value())).run();
    }
    Json backup = Json::object();
    backup["items"] = itemsText ? Json(toStd(*itemsText)) : Json();
    backup["progress"] = progressText ? Json(toStd(*progressText)) : Json();
    Statement keepBackup(db(), "INSERT INTO meta(key,value) VALUES (?,?)");
    keepBackup.bind(1, QByteArrayLiteral("legacy-backup")).bind(2, json::dump(backup)).run();
    {
        Statement count(db(), "SELECT count(*) AS n FROM items");
        count.step();
        const std::unordered_set<std::string> distinct(ids.begin(), ids.end());
        if (count.integer(0) != qint64(distinct.size()))
            fail("item count differs after the move");
    }
    exec("INSERT INTO meta(key,value) VALUES ('migration-v1','verified')");
    transaction.commit();
}

} // namespace vexa
