/*
 * Groups a catalogue's category keys by kind and name and caches the result for the last inventory
 * asked for. When the inventory differs from the cached one, of() starts a build on another
 * thread; callers with the same inventory wait on one shared OneShot, which fill settles. The
 * cache is unsynchronised, so of() has to be called from a single thread.
 */
#include "parental/parental_category_keys.h"

#include "core/detached_task.h"
#include "core/off_thread.h"
#include "core/one_shot.h"

#include <QSet>

#include <optional>

namespace vexa {

namespace {

struct Cached
{
    // Held so that the list's storage, which identifies it, stays its own.
    QList<ParentalEntry> inventory;
    OneShot<std::shared_ptr<const ParentalCategoryKeys::Groups>> groups;
};

std::optional<Cached> &cache()
{
    static std::optional<Cached> cached;
    return cached;
}

// A plain function: the lambda must not capture a coroutine's parameter.
QCoro::Task<ParentalCategoryKeys::Groups> buildOffThread(const QList<ParentalEntry> &inventory)
{
    return runOffThread([inventory] { return ParentalCategoryKeys::build(inventory); });
}

QCoro::Task<> fill(QList<ParentalEntry> inventory,
    OneShot<std::shared_ptr<const ParentalCategoryKeys::Groups>> groups)
{
    QCoro::Task<ParentalCategoryKeys::Groups> building = buildOffThread(inventory);
    groups.settle(
        std::make_shared<const ParentalCategoryKeys::Groups>(co_await std::move(building)));
}

} // namespace

QString ParentalCategoryKeys::group(const QString &kind, const QString &category)
{
    // The separator keeps the parts apart: without it "ab" with "c" and "a" with "bc" would give
    // the same name.
    return kind + QChar(u'\x1f') + category;
}

ParentalCategoryKeys::Groups ParentalCategoryKeys::build(const QList<ParentalEntry> &inventory)
{
    Groups groups;
    // One key per source and group: entries of one source share it.
    QSet<std::pair<QString, QString>> seen;
    for (const ParentalEntry &entry : inventory) {
        const QString name = group(entry.kind(), entry.category());
        // Three entries of one group, two from source A and one from source B, yield two keys, in
        // order of first appearance.
        if (seen.contains({ name, entry.sourceId() }))
            continue;
        seen.insert({ name, entry.sourceId() });
        groups[name].append(entry.categoryKey());
    }
    return groups;
}

QCoro::Task<std::shared_ptr<const ParentalCategoryKeys::Groups>> ParentalCategoryKeys::of(
    QList<ParentalEntry> inventory)
{
    std::optional<Cached> &cached = cache();
    // Compares storage address and size, not contents. Because the cache still holds the old list,
    // a new registration cannot reuse its storage, and the address differs.
    if (!cached || cached->inventory.constData() != inventory.constData()
        || cached->inventory.size() != inventory.size()) {
        cached = Cached{ inventory, {} };
        runDetached(fill(inventory, cached->groups));
    }
    // A copy, because another inventory may replace the cache entry while this call waits.
    OneShot<std::shared_ptr<const Groups>> groups = cached->groups;
    co_return co_await groups;
}

} // namespace vexa
