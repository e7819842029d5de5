// The parental work that scales with the catalogue: building entries after a
// load, deriving their keys, registering them, and filtering a catalogue of a
// provider's size while locks are set.

#include "parental/parental_controls.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"

#include "support/async_test.h"
#include "support/catalog_generator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vexa;

namespace {

// Each round handles this many entries, so iterations times this number gives the items per second
// of the reports.
constexpr int kItems = 200'000;

const QList<MediaContent> &catalogue()
{
    // Generated on the first call and then shared. Callers touch it before their timed loop, or
    // the first round would also pay for the generation.
    static const QList<MediaContent> items = test::generateCatalog(kItems);
    return items;
}

QList<ParentalEntry> buildEntries()
{
    QList<ParentalEntry> entries;
    entries.reserve(catalogue().size());
    for (const MediaContent &item : catalogue())
        entries.append(ParentalEntry::media(item, QStringLiteral("Ev listesi")));
    return entries;
}

void buildParentalEntries(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        QList<ParentalEntry> entries = buildEntries();
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void deriveParentalKeys(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        // Entries are built afresh with the clock stopped, so that only the keys() calls are timed
        // and no round meets entries that were already asked for their keys.
        state.PauseTiming();
        const QList<ParentalEntry> entries = buildEntries();
        state.ResumeTiming();
        for (const ParentalEntry &entry : entries)
            benchmark::DoNotOptimize(entry.keys().data());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void registerAndFilter(benchmark::State &state)
{
    const QList<ParentalEntry> entries = buildEntries();
    // Asks for the keys once up front, so that a first derivation does not fall into the timed
    // rounds.
    for (const ParentalEntry &entry : entries)
        entry.keys();

    QTemporaryDir dir;
    MemorySecureStore secure;
    PreferenceStore preferences(dir.filePath(QStringLiteral("prefs.ini")));
    ParentalControls::Options options;
    options.iterations = 1000;
    ParentalControls controls(secure, preferences, options);
    test::await(controls.initialize());
    test::await(controls.configure(QStringLiteral("135790")));
    QStringList locks;
    // Spreads the locks over the catalogue: the last index is 199 * 997 = 198403, inside the
    // 200000 items. With this step, 201 locks is the limit, since index 201 * 997 = 200397 would
    // be past the end.
    for (int i = 0; i < 200; ++i)
        locks << entries[i * 997].categoryKey();
    test::await(controls.setDeniedKeys(locks, true));

    for (auto _ : state) {
        // Every round registers the same list again, so rounds after the first measure entries the
        // controls have already been given.
        controls.registerEntries(entries);
        int visible = 0;
        for (const ParentalEntry &entry : entries)
            visible += controls.allows(entry) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

} // namespace

BENCHMARK(buildParentalEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(deriveParentalKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(registerAndFilter)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Must exist before the benchmarks run, as registerAndFilter awaits asynchronous work that
    // needs Qt's event handling.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
