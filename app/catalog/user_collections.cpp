/*
 * Loads the viewer's lists and settings from the database into memory and writes each change back
 * through small coroutine helpers that go through liveStore. Reads of the state are answered from
 * memory. Each changing method captures what it needs, waits for its write, then checks through a
 * QPointer that the object still exists before touching a member. Lists go through OrderedIds,
 * which keeps order and membership in step, and the shelf layout travels as one JSON text.
 */
#include "catalog/user_collections.h"

#include "core/json.h"
#include "library/vault_database.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// The text must be zero-terminated, since fromUtf16 is given no length. The flag kinds pass
// through here as well as the setting names.
QString settingKey(const char16_t *key)
{
    return QString::fromUtf16(key);
}

// Store and key are taken by value, so the coroutine frame keeps them across the wait even when
// the caller passed temporaries.
QCoro::Task<std::optional<QString>> readSetting(QPointer<VaultDatabase> store, QString key)
{
    co_return co_await liveStore(store).setting(std::move(key));
}

QCoro::Task<> writeSetting(QPointer<VaultDatabase> store, QString key, QString value)
{
    co_await liveStore(store).setSetting(std::move(key), std::move(value));
}

QCoro::Task<> writeFlag(QPointer<VaultDatabase> store, QString id, QString kind, bool value)
{
    // A kind that is neither favorite nor list ends up as Watchlist, so callers have to rule out
    // unknown kinds first, as toggle does.
    const FlagKind flagKind = kind == QStringView(UserCollections::kFavorite) ? FlagKind::Favorite
        : kind == QStringView(UserCollections::kList)                         ? FlagKind::List
                                                                              : FlagKind::Watchlist;
    co_await liveStore(store).flag(std::move(id), flagKind, value);
}

QString boolText(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

// A list of texts, or none when the value is anything else.
std::optional<QStringList> textList(const Json &value)
{
    if (!value.is_array())
        return std::nullopt;
    QStringList list;
    for (const Json &entry : value) {
        // One entry of another type rejects the whole list instead of being skipped, while an
        // empty array still gives an empty list. The check also has to precede get_ref, which
        // requires a string.
        if (!entry.is_string())
            return std::nullopt;
        list.append(fromStd(entry.get_ref<const std::string &>()));
    }
    return list;
}

} // namespace

void UserCollections::OrderedIds::add(const QString &id)
{
    // A repeated id keeps its first position. Both containers must change together, because
    // contains asks only lookup while equality and the getters use only items.
    if (lookup.contains(id))
        return;
    lookup.insert(id);
    items.append(id);
}

void UserCollections::OrderedIds::remove(const QString &id)
{
    if (lookup.remove(id))
        items.removeOne(id);
}

// Repeats collapse to their first occurrence: a, b, a becomes a, b. The argument must not be this
// object's own items, which are cleared before the argument is read.
void UserCollections::OrderedIds::assign(const QStringList &ids)
{
    items.clear();
    lookup.clear();
    for (const QString &id : ids)
        add(id);
}

// The store is not owned, and nothing is read here: the defaults stay in force until load
// finishes.
UserCollections::UserCollections(VaultDatabase *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

QCoro::Task<> UserCollections::load()
{
    const QPointer<UserCollections> self(this);
    const QPointer<VaultDatabase> store = m_store;

    // Everything is gathered in locals, so an exception from any later wait leaves the members as
    // they were.
    const std::vector<FlagRow> rows = co_await liveStore(store).flags();
    OrderedIds favorites;
    OrderedIds watchlist;
    for (const FlagRow &row : rows) {
        if (row.favorite)
            favorites.add(row.id);
        if (row.watchlist)
            watchlist.add(row.id);
    }
    const std::optional<QString> autoNext
        = co_await readSetting(store, settingKey(collection_keys::kAutoNext));
    const std::optional<QString> autoPreview
        = co_await readSetting(store, settingKey(collection_keys::kAutoPreview));
    const std::optional<QString> wifiOnly
        = co_await readSetting(store, settingKey(collection_keys::kPreviewWifiOnly));
    const std::optional<QString> layout
        = co_await readSetting(store, settingKey(collection_keys::kHomeLayout));
    QStringList order;
    QStringList hidden;
    decodeHomeLayout(layout, order, hidden);

    // Every favourite is on the watch list too; older stores may lack that.
    for (const QString &id : std::as_const(favorites.items)) {
        if (watchlist.contains(id))
            continue;
        watchlist.add(id);
        // This uses only the local store pointer, so the missing entries are still written if this
        // object disappears meanwhile.
        co_await writeFlag(store, id, settingKey(kWatchlist), true);
    }
    if (!self)
        co_return;

    m_favorites = std::move(favorites);
    m_watchlist = std::move(watchlist);
    // An absent value compares unequal to the text, so automatic next episode starts off. The two
    // preview settings below start on when absent, and any stored text other than true turns them
    // off.
    m_autoNext = autoNext == u"true"_s;
    m_autoPreview = !autoPreview || *autoPreview == u"true"_s;
    m_previewWifiOnly = !wifiOnly || *wifiOnly == u"true"_s;
    m_homeShelfOrder = order;
    m_hiddenHomeShelves.assign(hidden);
    Q_EMIT changed();
}

bool UserCollections::isInList(const QString &id) const
{
    return m_watchlist.contains(id) || m_favorites.contains(id);
}

// With b, a on the watch list and a, c as favourites the result is b, a, c, so no id appears
// twice.
QStringList UserCollections::myList() const
{
    QStringList list = m_watchlist.items;
    for (const QString &id : m_favorites.items) {
        if (!m_watchlist.contains(id))
            list.append(id);
    }
    return list;
}

QCoro::Task<> UserCollections::toggle(QString id, QString kind)
{
    if (m_pending.contains(id))
        co_return;
    const bool favorite = m_favorites.contains(id);
    const bool watched = m_watchlist.contains(id);
    bool newFavorite = favorite;
    bool newWatched = watched;
    bool value = false;
    if (kind == QStringView(kFavorite)) {
        newFavorite = value = !favorite;
    } else if (kind == QStringView(kWatchlist)) {
        newWatched = value = !watched;
    } else if (kind == QStringView(kList)) {
        // Being in either list counts as being in. A favourite that is not on the watch list gives
        // value false and leaves both; an id in neither gives true and joins the watch list only.
        newFavorite = false;
        newWatched = value = !(favorite || watched);
    } else {
        co_return;
    }

    // The mark is set before the wait, so a second toggle arriving during the write sees it and
    // returns.
    m_pending.insert(id);
    const QPointer<UserCollections> self(this);
    std::exception_ptr failure;
    try {
        co_await writeFlag(m_store, id, kind, value);
    } catch (...) {
        // The exception is held back so that the pending mark is removed first; otherwise a failed
        // write would block this id's later toggles.
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_pending.remove(id);
    if (failure)
        std::rethrow_exception(failure);

    newFavorite ? m_favorites.add(id) : m_favorites.remove(id);
    newWatched ? m_watchlist.add(id) : m_watchlist.remove(id);
    if (newFavorite != favorite || newWatched != watched)
        Q_EMIT changed();
}

QCoro::Task<> UserCollections::toggleList(QString id)
{
    co_await toggle(std::move(id), settingKey(kList));
}

QCoro::Task<> UserCollections::setHomeLayout(QStringList order, QStringList hidden)
{
    const QStringList previousOrder = m_homeShelfOrder;
    const OrderedIds previousHidden = m_hiddenHomeShelves;
    m_homeShelfOrder = order;
    m_hiddenHomeShelves.assign(hidden);
    // The list without repeats is what gets stored, and it also serves below to recognise whether
    // this call's layout is still the current one.
    const QStringList storedHidden = m_hiddenHomeShelves.items;

    const QPointer<UserCollections> self(this);
    std::exception_ptr failure;
    try {
        co_await writeSetting(m_store, settingKey(collection_keys::kHomeLayout),
            encodeHomeLayout(order, storedHidden));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        // A newer layout set while this one was written is not undone.
        if (m_homeShelfOrder == order && m_hiddenHomeShelves.items == storedHidden) {
            m_homeShelfOrder = previousOrder;
            m_hiddenHomeShelves = previousHidden;
        }
        std::rethrow_exception(failure);
    }
    if (previousOrder != order || !(previousHidden == m_hiddenHomeShelves))
        Q_EMIT changed();
}

QCoro::Task<> UserCollections::setAutoNext(bool value)
{
    const QPointer<UserCollections> self(this);
    co_await writeSetting(m_store, settingKey(collection_keys::kAutoNext), boolText(value));
    // A failed write throws out of the wait above, so the old value stays without any rollback. An
    // unchanged value is still written but not announced.
    if (!self || m_autoNext == value)
        co_return;
    m_autoNext = value;
    Q_EMIT changed();
}

QCoro::Task<> UserCollections::setPreviewPreferences(
    std::optional<bool> autoplay, std::optional<bool> wifiOnly)
{
    const bool previousAutoplay = m_autoPreview;
    const bool previousWifiOnly = m_previewWifiOnly;
    // An omitted setting takes the value in memory at the time of the call, before any wait.
    const bool newAutoplay = autoplay.value_or(m_autoPreview);
    const bool newWifiOnly = wifiOnly.value_or(m_previewWifiOnly);
    m_autoPreview = newAutoplay;
    m_previewWifiOnly = newWifiOnly;

    const QPointer<UserCollections> self(this);
    const QPointer<VaultDatabase> store = m_store;
    std::exception_ptr failure;
    try {
        co_await writeSetting(
            store, settingKey(collection_keys::kAutoPreview), boolText(newAutoplay));
        co_await writeSetting(
            store, settingKey(collection_keys::kPreviewWifiOnly), boolText(newWifiOnly));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    if (failure) {
        // Rollback happens only while both values are still the ones set here. If this call set
        // autoplay to false and a later one set it to true during the write, true stays.
        if (m_autoPreview == newAutoplay && m_previewWifiOnly == newWifiOnly) {
            m_autoPreview = previousAutoplay;
            m_previewWifiOnly = previousWifiOnly;
        }
        std::rethrow_exception(failure);
    }
    if (previousAutoplay != newAutoplay || previousWifiOnly != newWifiOnly)
        Q_EMIT changed();
}

QString UserCollections::encodeHomeLayout(const QStringList &order, const QStringList &hidden)
{
    Json layout = Json::object();
    // Creating the array first makes an empty list stored as an empty array rather than a missing
    // key.
    layout["order"] = Json::array();
    for (const QString &id : order)
        layout["order"].push_back(toStd(id));
    layout["hidden"] = Json::array();
    for (const QString &id : hidden)
        layout["hidden"].push_back(toStd(id));
    return QString::fromUtf8(json::dump(layout));
}

void UserCollections::decodeHomeLayout(
    const std::optional<QString> &text, QStringList &order, QStringList &hidden)
{
    // Clearing first means that each early return below leaves empty lists, not the caller's old
    // contents.
    order.clear();
    hidden.clear();
    if (!text || text->isEmpty())
        return;
    Json layout;
    try {
        layout = json::parse(text->toUtf8());
    } catch (const RecordFormatError &) {
        return;
    }
    if (!layout.is_object())
        return;
    // The order is decoded first, so a damaged order stops before hidden is read, and damaged
    // hidden ids leave the order intact. Order a, b with hidden b, 3 yields the order a, b and
    // nothing hidden. A missing key counts as an empty list.
    for (const char *key : { "order", "hidden" }) {
        std::optional<QStringList> ids = QStringList();
        if (const auto found = layout.find(key); found != layout.end())
            ids = textList(*found);
        if (!ids)
            return;
        QStringList &target = std::string_view(key) == "order" ? order : hidden;
        for (const QString &id : std::as_const(*ids)) {
            // Repeats are dropped from the hidden ids only; the order keeps them as stored.
            if (&target == &order || !target.contains(id))
                target.append(id);
        }
    }
}

} // namespace vexa
