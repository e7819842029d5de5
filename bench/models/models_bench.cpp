// Encoding and decoding of a provider-sized catalogue, the work behind every
// catalogue load and import.

#include "models/catalog_load_progress.h"

#include "support/catalog_generator.h"

#include <benchmark/benchmark.h>

using namespace vexa;

namespace {

// Size of the shared catalogue, and the factor that turns iterations into items processed.
constexpr int kItems = 200'000;

const QList<MediaContent> &catalogue()
{
    static const QList<MediaContent> items = test::generateCatalog(kItems);
    return items;
}

// Encodes the same catalogue that encodeCatalogue measures, once, so decoding works on exactly
// that JSON.
const std::vector<StoredCatalogRow> &rows()
{
    static const std::vector<StoredCatalogRow> stored = [] {
        std::vector<StoredCatalogRow> result;
        for (const MediaContent &item : catalogue())
            result.push_back({ json::dump(item.toJson()), std::nullopt });
        return result;
    }();
    return stored;
}

void encodeCatalogue(benchmark::State &state)
{
    // Builds the static catalogue before timing starts; otherwise the first iteration would pay
    // for it.
    catalogue();
    for (auto _ : state) {
        qint64 bytes = 0;
        for (const MediaContent &item : catalogue())
            bytes += json::dump(item.toJson()).size();
        // Using the byte total keeps the compiler from dropping the encoding as unused work.
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void decodeCatalogue(benchmark::State &state)
{
    rows();
    for (auto _ : state) {
        // A new counter for each pass, so counts do not build up across iterations.
        CatalogLoadCounter counter;
        QList<MediaContent> items = decodeCatalogRowsNow(rows(), &counter);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// Feeds ready-made items to the counter alone, which separates its cost from the JSON decoding
// that decodeCatalogue includes.
void inferPlacement(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        CatalogLoadCounter counter;
        for (const MediaContent &item : catalogue())
            counter.add(item);
        benchmark::DoNotOptimize(counter.live());
    }
    // Five iterations, for example, count as 1,000,000 items.
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(encodeCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(inferPlacement)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
