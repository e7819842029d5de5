/*
 * Builds the JSON records, encoded items and LibrarySource values that library tests feed to the
 * store, and opens the database file over a connection of its own to run SQL or dump rows, or
 * reads it raw to hash it. The builders stack: itemsJson repeats itemJson, source parses what
 * sourceJson makes, and encoded turns an item array into id and text pairs. The SQL helpers set
 * the key before they touch a table, since SQLCipher cannot read a page without it. No state is
 * kept between calls.
 */
#pragma once

// Records and file helpers shared by the library tests.

#include "core/json.h"
#include "library/vault_database_worker.h"
#include "models/content_id.h"
#include "models/library_source.h"

#include <QCryptographicHash>
#include <QFile>
#include <QString>

#include <sqlcipher/sqlite3.h>

namespace vexa::test {

// The id is computed from the uri alone, so a new title for the same uri describes the same item.
inline Json itemJson(const QString &uri, const QString &title)
{
    Json item = Json::object();
    item["id"] = toStd(contentId(uri));
    item["title"] = toStd(title);
    item["subtitle"] = "Ulusal";
    item["durationMs"] = 0;
    // Larger than a signed 32-bit integer can hold, so a reader has to use a wider or unsigned
    // type.
    item["colorValue"] = 4281545523;
    item["uri"] = toStd(uri);
    item["isLive"] = true;
    item["isPlaylistEntry"] = true;
    return item;
}

inline Json itemsJson(int count, const QString &prefix = QStringLiteral("http://tv.test/"))
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(itemJson(prefix + QString::number(i), QStringLiteral("Kanal %1").arg(i)));
    return items;
}

// The time and the error are present as null, not left out: the record of a source with no refresh
// behind it.
inline Json sourceJson(const QString &uri, const QString &name)
{
    Json source = Json::object();
    source["id"] = toStd(contentId(uri));
    source["name"] = toStd(name);
    source["uri"] = toStd(uri);
    source["kind"] = "remote";
    source["updatedAt"] = nullptr;
    source["count"] = 0;
    source["lastError"] = nullptr;
    return source;
}

// Item records as an import hands them to the store.
inline EncodedItems encoded(const Json &items)
{
    EncodedItems list;
    for (const Json &item : items)
        list.push_back(EncodedItem{ item["id"].get<std::string>(), json::dump(item) });
    return list;
}

inline LibrarySource source(const QString &uri, const QString &name)
{
    return LibrarySource::fromJson(sourceJson(uri, name));
}

// Runs statements over a second connection with the library's key: a test
// can put a trigger in the way of a write, or read what a file holds.
inline bool execWithKey(const QString &path, const QString &key, const char *sql, int pageSize = 0)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(
            path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // A failed open usually still returns a handle that has to be released; closing a null one
        // does nothing.
        sqlite3_close(db);
        return false;
    }
    // The x'...' form hands SQLCipher the hex digits as a raw key, with no passphrase derivation.
    // It has to come first on the connection, and the page size must follow it before any page is
    // read.
    QByteArray setup = "PRAGMA key = \"x'" + key.toUtf8() + "'\";";
    if (pageSize > 0)
        setup += "PRAGMA cipher_page_size=" + QByteArray::number(pageSize) + ";";
    const bool ok = sqlite3_exec(db, setup.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Returns 64 hex digits, or an empty array when the file cannot be opened.
inline QByteArray fileDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Every row of every table, through a second connection, so that a test can
// tell that a failed write left the file exactly as it was.
inline QString dumpTables(const QString &path, const QString &key)
{
    sqlite3 *db = nullptr;
    // Without the create flag, a missing file ends in "<cannot open>" instead of a new, empty
    // database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("<cannot open>");
    }
    const QByteArray keyStatement
        = "PRAGMA key = \"x'" + key.toUtf8() + "'\"; PRAGMA cipher_page_size=4096;";
    sqlite3_exec(db, keyStatement.constData(), nullptr, nullptr, nullptr);
    QString dump;
    for (const char *table : { "meta", "items", "sources", "membership", "progress", "flags" }) {
        // Sorting by rowid makes two dumps comparable as text, and printing it reveals a row that
        // was deleted and inserted again under another number.
        const QByteArray sql = QByteArray("SELECT rowid, * FROM ") + table + " ORDER BY rowid";
        sqlite3_stmt *statement = nullptr;
        // A failed prepare leaves the statement null, so there is nothing to finalize. A wrong key
        // ends up here too, once per table.
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            dump += QStringLiteral("<no table>");
            continue;
        }
        dump += QString::fromLatin1(table) + u'\n';
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQL NULL arrives as a null pointer, which fromUtf8 turns into an empty string,
                // leaving just the separator.
                dump += QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(statement, column)))
                    + u'|';
            }
            dump += u'\n';
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return dump;
}

} // namespace vexa::test
