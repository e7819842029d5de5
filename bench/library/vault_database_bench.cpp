// Storing and loading a 200,000-item library in the encrypted database,
// beside the sqlcipher command-line tool inserting the same rows in one
// transaction as a reference for what the engine itself costs.

#include "core/json.h"
#include "library/vault_database_worker.h"
#include "models/catalog_load_progress.h"
#include "models/content_id.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace Qt::StringLiterals;
using vexa::Json;

namespace {

// Sets the number of generated items, the item count in each rate and the row count loadRows
// expects, so the three change together.
constexpr int kItems = 200000;
// 64 hex digits, used by the worker and by the reference script. The script wraps them in x'...',
// which sqlcipher takes as the raw 32-byte key, without deriving one from a passphrase.
const QString kKey = u"8f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"_s;

// Items shaped like a large IPTV provider's playlist: channels, films and
// series episodes with groups, artwork and guide ids.
Json generatedItems(int count)
{
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        // The last digit of i picks the type: 0-2 channel, 3-6 film, 7-9 episode. Of 200,000 items
        // that makes 60,000, 80,000 and 60,000. Item 12 has kind 2 and gets the address
        // live/user/pass/12.ts.
        const int kind = i % 10;
        const QString uri = u"http://provider.test:8080/"_s
            + (kind < 3        ? u"live/user/pass/"_s
                    : kind < 7 ? u"movie/user/pass/"_s
                               : u"series/user/pass/"_s)
            + QString::number(i) + (kind < 3 ? u".ts"_s : u".mkv"_s);
        Json item = Json::object();
        // The id is derived from the address, which contains i, so no two items share an address.
        // The reference table has id as its primary key and would reject a repeated one.
        item["id"] = vexa::toStd(vexa::contentId(uri));
        // Item 57 has kind 7 and becomes "Dizi 1 S01 E7": 57 / 50 is 1 and 57 % 50 is 7.
        item["title"] = kind < 7
            ? "Kanal " + std::to_string(i) + " HD"
            : "Dizi " + std::to_string(i / 50) + " S01 E" + std::to_string(i % 50);
        item["subtitle"] = "TR | Grup " + std::to_string(i % 120);
        item["durationMs"] = 0;
        item["colorValue"] = 4281545523 + (i % 7);
        item["uri"] = vexa::toStd(uri);
        item["isLive"] = kind < 3;
        item["isPlaylistEntry"] = true;
        item["artworkUri"] = "http://provider.test/logos/" + std::to_string(i) + ".png";
        if (kind < 3)
            item["epgId"] = "kanal" + std::to_string(i) + ".tr";
        items.push_back(std::move(item));
    }
    return items;
}

// The id depends only on the fixed address, so the merge request and the reference script's
// membership rows name the same source.
Json sourceRecord()
{
    const QString uri = u"http://provider.test:8080/get.php?username=u&password=p&type=m3u_plus"_s;
    return Json{ { "id", vexa::toStd(vexa::contentId(uri)) }, { "name", "Sağlayıcı" },
        { "uri", vexa::toStd(uri) }, { "kind", "remote" }, { "updatedAt", nullptr }, { "count", 0 },
        { "lastError", nullptr } };
}

// Built on the first call and shared from then on. A first call inside a timed loop would add the
// generation to the result.
const Json &items()
{
    static const Json all = generatedItems(kItems);
    return all;
}

// What an import hands the store: each item encoded once.
vexa::MergeRequest importRequest()
{
    vexa::MergeRequest request;
    for (const Json &item : items())
        request.items.push_back(
            vexa::EncodedItem{ item["id"].get<std::string>(), vexa::json::dump(item) });
    request.source = vexa::LibrarySource::fromJson(sourceRecord());
    return request;
}

// Makes an SQL string literal by doubling each single quote inside: it's becomes 'it''s'. An
// undoubled quote would end the literal early.
QByteArray sqlText(const std::string &text)
{
    return "'" + QByteArray::fromStdString(text).replace('\'', "''") + "'";
}

// Items per second of the command-line tool running the same inserts as one
// script in one transaction; 0 when the tool is missing.
double referenceItemsPerSecond()
{
    // The static runs the lambda once per process and keeps its result, including a 0 after a
    // failure. Writing the script is not part of the measured time.
    static const double rate = [] {
        QTemporaryDir dir;
        const QString script = dir.filePath(u"insert.sql"_s);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return 0.0;
        const std::string sourceId = sourceRecord()["id"].get<std::string>();
        file.write("PRAGMA key = \"x'" + kKey.toLatin1()
            + "'\";\n"
              "PRAGMA cipher_page_size=4096;\nPRAGMA synchronous=FULL;\nPRAGMA cache_size=-16384;\n"
              "CREATE TABLE items (id TEXT PRIMARY KEY, payload TEXT NOT NULL);\n"
              "CREATE TABLE membership (source_id TEXT NOT NULL, item_id TEXT NOT NULL "
              "REFERENCES items(id), PRIMARY KEY(source_id,item_id)) WITHOUT ROWID;\n"
              "BEGIN IMMEDIATE;\n");
        for (const Json &item : items()) {
            const std::string &id = item["id"].get_ref<const std::string &>();
            // The item goes in before the membership row that references it.
            file.write("INSERT INTO items(id,payload) VALUES (" + sqlText(id) + ","
                + sqlText(item.dump()) + ");\n");
            file.write("INSERT INTO membership(source_id,item_id) VALUES (" + sqlText(sourceId)
                + "," + sqlText(id) + ");\n");
        }
        file.write("COMMIT;\n");
        // Closing flushes buffered writes. Otherwise the tool could read a script that lacks its
        // last inserts and the COMMIT.
        file.close();

        QProcess tool;
        tool.setStandardInputFile(script);
        QElapsedTimer clock;
        // Started before the launch, so the rate also carries the tool's start-up and its parsing
        // of the SQL text.
        clock.start();
        tool.start(u"sqlcipher"_s, { dir.filePath(u"reference.db"_s) });
        // A tool that cannot be started, runs longer than five minutes or exits with an error
        // gives 0 instead of a rate.
        if (!tool.waitForFinished(300000) || tool.exitCode() != 0)
            return 0.0;
        return kItems / (clock.nsecsElapsed() / 1e9);
    }();
    return rate;
}

// The request is built once before the loop. Each round opens a database in a fresh folder, so
// merge always fills an empty library, and opening and closing stay off the clock.
void mergeIntoNewLibrary(benchmark::State &state)
{
    const vexa::MergeRequest request = importRequest();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        vexa::VaultDatabaseWorker worker;
        worker.open(dir.filePath(u"vexa-library-v2.db"_s), kKey);
        state.ResumeTiming();
        benchmark::DoNotOptimize(worker.merge(request));
        state.PauseTiming();
        worker.close();
        state.ResumeTiming();
    }
    // kIsRate divides by the measured time: three rounds give 600,000 items, so 12 s in total
    // would report 50,000 per second.
    state.counters["items_per_s"]
        = benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
    // Runs after the loop, so the tool's time does not count towards the merge.
    state.counters["sqlcipher_cli_items_per_s"] = referenceItemsPerSecond();
}

struct StoredLibrary
{
    // Declared before the worker and so destroyed after it: the folder must outlast the open
    // database.
    QTemporaryDir dir;
    vexa::VaultDatabaseWorker worker;

    StoredLibrary()
    {
        worker.open(dir.filePath(u"vexa-library-v2.db"_s), kKey);
        worker.merge(importRequest());
    }
};

// Filled on the first call and shared by both load benchmarks, which fetch it before their loops
// to keep the merge untimed.
StoredLibrary &storedLibrary()
{
    static StoredLibrary library;
    return library;
}

void loadRows(benchmark::State &state)
{
    vexa::VaultDatabaseWorker &worker = storedLibrary().worker;
    for (auto _ : state) {
        vexa::StoredCatalog catalog = worker.loadCatalog();
        // The rate below assumes kItems rows per load, so a different count is reported as an
        // error.
        if (catalog.rows.size() != size_t(kItems))
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(catalog);
    }
    state.counters["items_per_s"]
        = benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}

// The rows as the home screen gets them: loaded, then decoded into items
// (off the interface thread in the program).
void loadAndDecode(benchmark::State &state)
{
    // Reads the same stored library as loadRows, so the difference between the two results is
    // roughly the cost of decoding.
    vexa::VaultDatabaseWorker &worker = storedLibrary().worker;
    for (auto _ : state) {
        vexa::StoredCatalog catalog = worker.loadCatalog();
        benchmark::DoNotOptimize(vexa::decodeCatalogRowsNow(catalog.rows));
    }
    state.counters["items_per_s"]
        = benchmark::Counter(double(kItems) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(mergeIntoNewLibrary)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(loadRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(loadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
