/*
 * Turns a catalogue index, a kind, a category, a query and a sort order into the shelves, grid
 * tiles, header selections and texts of a browsing view. Inputs are stored until start(); from
 * then on a change of catalogue, kind or sort goes to rebuild(), which snapshots them into a
 * Build, runs it in place or off the interface thread, and swaps the result in through
 * applyBuild(). Two text keys decide how much of the shown state is kept. Selections are held as
 * ids and looked up again in the results after a build, while playback, details and metadata
 * requests leave as signals.
 */
#include "catalog/catalog_browser_state.h"

#include "catalog/catalog_categories.h"
#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"
#include "core/drop_in_background.h"
#include "core/off_thread.h"
#include "models/catalog_metadata.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

std::optional<double> ratingOf(const CatalogEntry *entry)
{
    return entry->content().rating();
}

// Digests are compared when both sides have one; otherwise the id texts decide, so an entry
// without a digest can still be found.
bool sameId(const CatalogEntry *entry, const QString &id, const QByteArray &digest)
{
    const QByteArrayView own = entry->content().idDigest();
    if (!digest.isEmpty() && !own.isEmpty())
        return own == QByteArrayView(digest);
    return entry->content().id() == id;
}

// Returns the first match in list order, or null. The wanted id is decoded from hex once an entry
// with a digest turns up, so a list without digests is compared by text alone.
const CatalogEntry *findById(const CatalogEntryList &list, const QString &id)
{
    QByteArray digest;
    for (const CatalogEntry *entry : list) {
        if (digest.isEmpty() && entry->content().idDigest().isEmpty()) {
            if (entry->content().id() == id)
                return entry;
            continue;
        }
        // An id that decodes to nothing leaves the digest empty, and sameId() then falls back to
        // comparing the texts.
        if (digest.isEmpty())
            digest = QByteArray::fromHex(id.toLatin1());
        if (sameId(entry, id, digest))
            return entry;
    }
    return nullptr;
}

MediaContent withTitle(const MediaContent &item, const QString &title)
{
    MetadataUpdate update;
    update.title = title;
    return item.withMetadata(update);
}

} // namespace

CatalogBrowserState::CatalogBrowserState(QObject *parent)
    : QObject(parent)
    , m_shelves(new CatalogShelfListModel(this))
    , m_grid(new CatalogTileModel(this))
    , m_seasonEpisodes(new MediaItemListModel(this))
{
    // Each start() of the running timer begins the interval anew, so applySearch() runs once after
    // the typing pauses and not per letter.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &CatalogBrowserState::applySearch);
}

CatalogBrowserState::~CatalogBrowserState()
{
    m_debounce.stop();
}

void CatalogBrowserState::setCatalog(LibraryCatalog *catalog)
{
    if (m_catalog == catalog)
        return;
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (m_catalog)
        connect(m_catalog, &LibraryCatalog::changed, this, &CatalogBrowserState::onCatalogChanged);
    m_index = m_catalog ? m_catalog->index() : CatalogIndex();
    // Dropping the signature makes the next build compute its scope afresh, even if the new key
    // happens to equal the old one.
    m_cacheSignature.reset();
    Q_EMIT inputsChanged();
    if (m_started)
        rebuild();
}

void CatalogBrowserState::setCollections(UserCollections *collections)
{
    if (m_collections == collections)
        return;
    if (m_collections)
        disconnect(m_collections, nullptr, this, nullptr);
    m_collections = collections;
    if (m_collections) {
        connect(m_collections, &UserCollections::changed, this,
            &CatalogBrowserState::onCollectionsChanged);
    }
    // Must be current before rebuild(), because cacheKey() reads the stored layout signature on
    // the desktop.
    m_layoutSignature = layoutSignature();
    m_cacheSignature.reset();
    Q_EMIT inputsChanged();
    if (m_started)
        rebuild();
}

void CatalogBrowserState::setKind(int kind)
{
    // Any value outside 0 to 2, such as -1, clears the kind, which means entries of every kind are
    // browsed.
    m_kind = kind >= 0 && kind <= 2 ? std::optional(MediaKind(kind)) : std::nullopt;
    Q_EMIT inputsChanged();
    if (m_started)
        rebuild();
}

void CatalogBrowserState::setDesktop(bool desktop)
{
    m_desktop = desktop;
    Q_EMIT inputsChanged();
    if (m_started)
        rebuild();
}

void CatalogBrowserState::setSavedOnly(bool savedOnly)
{
    m_savedOnly = savedOnly;
    Q_EMIT inputsChanged();
    if (m_started)
        rebuild();
}

QVariant CatalogBrowserState::initialCategory() const
{
    return m_initialCategory ? QVariant(*m_initialCategory) : QVariant();
}

void CatalogBrowserState::setInitialCategory(const QVariant &category)
{
    // An empty text is a category of its own; a null or invalid value means no category. The value
    // is read by start(), so setting it later does not move a view that is already running.
    m_initialCategory = category.isNull() || !category.isValid()
        ? std::nullopt
        : std::optional(category.toString());
    Q_EMIT inputsChanged();
}

void CatalogBrowserState::setWindowWidth(qreal width)
{
    if (qFuzzyCompare(m_windowWidth, width))
        return;
    // The width takes no part in a build, so a resize notifies the view without a rebuild.
    m_windowWidth = width;
    Q_EMIT changed();
}

// Until this runs, the setters store their values without building, so a view can set its
// properties in any order and pay for one build. Later calls do nothing.
void CatalogBrowserState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_category = m_initialCategory;
    m_layoutSignature = layoutSignature();
    // Set here as well as in applyBuild(), because a background build would deliver the mode only
    // when it is done.
    m_mode = requestedMode();
    rebuild();
}

QVariant CatalogBrowserState::categoryValue() const
{
    return m_category ? QVariant(*m_category) : QVariant();
}

// Asks the applied query, not the text still being typed. A query that normalizes to nothing
// counts as no search.
bool CatalogBrowserState::querying() const
{
    return !normalizeSearch(m_query).isEmpty();
}

bool CatalogBrowserState::categoryListMode() const
{
    return !m_desktop && !m_savedOnly && !m_category && !querying() && m_kind.has_value();
}

bool CatalogBrowserState::folderMode() const
{
    return m_category && m_kind == MediaKind::Series && !m_desktop && !querying() && !m_savedOnly;
}

// The mode the current inputs call for, while m_mode belongs to the build last applied. Away from
// the desktop, a series category without a query gives Folder; typing a query there gives Flat,
// because the category is still set; the same query without a category gives GroupedSearch.
CatalogBrowserState::Mode CatalogBrowserState::requestedMode() const
{
    if (categoryListMode())
        return CategoryList;
    if (querying() && !m_category && !m_savedOnly && !m_desktop)
        return GroupedSearch;
    if (folderMode())
        return Folder;
    return Flat;
}

// Tells whether a query aims at single episodes, in which case productions are not merged. The
// marker has to stand between spaces or text ends: "dark s01e02" and "dark 1x02" match, "sezonluk"
// does not. The pattern meets normalized text, so new words must be added in that form.
bool CatalogBrowserState::isEpisodeSearch(const QString &query)
{
    static const QRegularExpression pattern(uR"((^| )(s\d+e\d+|\d+x\d+|e\d+|sezon|bolum)( |$))"_s);
    return pattern.match(normalizeSearch(query)).hasMatch();
}

QString CatalogBrowserState::layoutSignature() const
{
    if (!m_collections)
        return u"|"_s;
    return m_collections->homeShelfOrder().join(u';') + u'|'
        + m_collections->hiddenHomeShelves().join(u';');
}

// Names everything the scope and the results depend on. The "c:" prefix keeps a category called
// "-" apart from no category at all. The layout takes part on the desktop only, since
// computeScope() uses the shelf order and hidden shelves only there.
QString CatalogBrowserState::cacheKey() const
{
    return QString::number(quintptr(m_index.identity()), 16) + u'\x1f' + QString::number(kind())
        + u'\x1f' + (m_category ? u"c:"_s + *m_category : u"-"_s) + u'\x1f' + m_query + u'\x1f'
        + (categoryListMode() ? u'1' : u'0') + u'\x1f'
        + (m_desktop ? m_layoutSignature : QString());
}

// One build with its inputs copied in and its results beside them, so that run() can work on
// another thread without touching the state object. The flags fix beforehand which steps may be
// skipped.
struct CatalogBrowserState::Build
{
    // One shelf before its tile model exists: models are QObjects of the
    // interface thread and are made when the build is applied.
    struct Shelf
    {
        QString title;
        QString category;
        MediaKind kind = MediaKind::Movie;
        const CatalogEntry *first = nullptr;
        QList<CatalogTile> tiles;
    };

    CatalogIndex index;
    std::optional<MediaKind> kind;
    bool desktop = false;
    std::optional<QString> category;
    QString query;
    Mode mode = CategoryList;
    bool sectionShelves = false;
    RatingSort sort = RatingSort::Source;
    bool hasCollections = false;
    QStringList shelfOrder;
    QStringList hiddenShelves;
    // scopeKey covers scope and results; modelKey extends it with sort, mode and layout. A new
    // sort order therefore changes modelKey alone and the search is not repeated.
    QString scopeKey;
    QString modelKey;
    bool freshScope = false;
    bool freshModels = false;

    // Kept from the shown state when the scope is not fresh.
    CatalogEntryList scope;
    // results is the scope narrowed by the query, in the order the search gives; display is
    // derived from it by merging productions and sorting. Keeping results unsorted lets a later
    // sort order start from the same base.
    CatalogEntryList results;
    CatalogEntryList display;
    QList<Shelf> shelves;
    QList<CatalogTile> tiles;
    int count = 0;

    bool searching() const { return !normalizeSearch(query).isEmpty(); }
    void run();

private:
    void computeScope();
    void computeDisplay();
    void computeModels();
    const QString &folded(const QString &title);

    // Normalized titles by original title, since the episodes of a series repeat the same title
    // many times.
    QHash<QString, QString> m_folded;
};

namespace {

// With group set, series entries sharing an exact title become one tile at the place of the first.
// Episode 1 of A, a film, then episode 2 of A give two tiles: A with count 2, then the film.
// Entries of other kinds keep a tile each.
QList<CatalogTile> groupedShelfTiles(const CatalogEntryList &entries, bool group)
{
    QList<CatalogTile> tiles;
    if (!group) {
        tiles.reserve(entries.size());
        for (const CatalogEntry *entry : entries)
            tiles.append({ .shape = CatalogTile::Shape::Shelf, .entry = entry });
        return tiles;
    }
    // Holds positions in tiles and not pointers, because appending may move the tiles in memory.
    QHash<QString, qsizetype> productions;
    for (const CatalogEntry *entry : entries) {
        if (entry->metadata().kind != MediaKind::Series) {
            tiles.append({ .shape = CatalogTile::Shape::Shelf, .entry = entry });
            continue;
        }
        const QString &production = entry->metadata().title;
        const auto found = productions.constFind(production);
        if (found != productions.constEnd()) {
            ++tiles[*found].count;
            continue;
        }
        productions.insert(production, tiles.size());
        tiles.append({ .shape = CatalogTile::Shape::Shelf,
            .entry = entry,
            .title = production,
            .count = 1,
            .opensSeries = true });
    }
    return tiles;
}

} // namespace

// The returned reference points into the hash and may break when a later call inserts a new title,
// so use or copy it before calling again.
const QString &CatalogBrowserState::Build::folded(const QString &title)
{
    auto found = m_folded.constFind(title);
    if (found == m_folded.constEnd())
        found = m_folded.insert(title, normalizeSearch(title));
    return *found;
}

void CatalogBrowserState::Build::run()
{
    if (freshScope)
        computeScope();
    // Runs even when the scope was kept, because the sort order may have changed and display is
    // not carried over from the shown state.
    computeDisplay();
    if (freshModels)
        computeModels();
}

void CatalogBrowserState::Build::computeScope()
{
    CatalogEntryList base;
    // On the desktop the section is put together category by category, from a list that was given
    // the user's shelf order and hidden shelves, instead of taking the plain list of the kind.
    if (desktop && kind && hasCollections) {
        const auto categories = catalogCategories(index, shelfOrder, hiddenShelves, kind);
        qsizetype total = 0;
        for (const CatalogCategory &each : categories)
            total += each.entries.size();
        base.reserve(total);
        for (const CatalogCategory &each : categories)
            base.append(each.entries);
    } else if (kind) {
        base = index.entriesForKind(*kind);
    } else {
        base = index.entries();
    }
    if (!sectionShelves && category) {
        CatalogEntryList kept;
        // as_const keeps the loop from detaching the implicitly shared list, which would copy it
        // for nothing.
        for (const CatalogEntry *entry : std::as_const(base)) {
            if (entry->metadata().category == *category)
                kept.append(entry);
        }
        base = std::move(kept);
    }
    scope = std::move(base);
    // Searches the member and not base, which was emptied by the move above.
    results = index.search(query, scope);
}

void CatalogBrowserState::Build::computeDisplay()
{
    // While searching or on the desktop, a series appears once, through its first entry in the
    // results. Ten matching episodes of "Dark" leave one entry for the query "dark", but an
    // episode query such as "dark s01e02" keeps every match.
    const bool dedupe = (searching() || desktop) && !isEpisodeSearch(query);
    if (dedupe) {
        CatalogEntryList kept;
        kept.reserve(results.size());
        QSet<QString> productions;
        for (const CatalogEntry *entry : std::as_const(results)) {
            if (entry->metadata().kind != MediaKind::Series) {
                kept.append(entry);
                continue;
            }
            // Compared in normalized form, so titles that differ only in what normalization
            // removes count as one production.
            const QString &production = folded(entry->metadata().title);
            if (productions.contains(production))
                continue;
            productions.insert(production);
            kept.append(entry);
        }
        display = std::move(kept);
    } else {
        display = results;
    }
    // Live channels and views without a kind keep the order of the results.
    if (kind == MediaKind::Movie || kind == MediaKind::Series)
        display = sortByRating(display, ratingOf, sort);
}

void CatalogBrowserState::Build::computeModels()
{
    if (mode == CategoryList) {
        // The kind is certain to be set here, because categoryListMode() requires one.
        QList<CatalogShelf> pairs = index.shelvesForKind(*kind);
        const QString kindName = mediaKindName(*kind) + u'|';
        QHash<QString, qsizetype> position;
        for (qsizetype i = 0; i < shelfOrder.size(); ++i)
            position.insert(shelfOrder[i], i);
        const QSet<QString> hidden(hiddenShelves.cbegin(), hiddenShelves.cend());
        // Shelves in the user's order come first and the others follow in catalogue order, which
        // the stable sort preserves. With the order B, A and the shelves A, C, B the result is B,
        // A, C. Two unlisted shelves compare as equal, as a strict ordering needs.
        std::stable_sort(pairs.begin(), pairs.end(), [&](const auto &a, const auto &b) {
            const auto pa = position.constFind(kindName + a.category);
            const auto pb = position.constFind(kindName + b.category);
            if (pa == position.constEnd() || pb == position.constEnd())
                return pa != position.constEnd() && pb == position.constEnd();
            return *pa < *pb;
        });
        for (const CatalogShelf &pair : std::as_const(pairs)) {
            if (hidden.contains(kindName + pair.category))
                continue;
            const CatalogEntryList entries = kind == MediaKind::Live
                ? pair.entries
                : sortByRating(pair.entries, ratingOf, sort);
            // first is taken from the unsorted entries, so it does not change with the sort order;
            // it is null for an empty shelf.
            shelves.append({ .title = pair.category,
                .category = pair.category,
                .kind = *kind,
                .first = pair.entries.value(0),
                .tiles = groupedShelfTiles(entries, true) });
        }
    } else if (mode == GroupedSearch) {
        // When grouping applies, computeDisplay() has already reduced each series to one entry, so
        // the tiles made below have a count of 1. Grouping here serves to give them the
        // production's title and make them open the series.
        const bool group = !isEpisodeSearch(query);
        QHash<QString, qsizetype> groups;
        QList<CatalogEntryList> members;
        // Categories come in the order of their first hit in display, so under a rating sort the
        // category holding the leading hit comes first.
        for (const CatalogEntry *entry : std::as_const(display)) {
            const QString &name = entry->metadata().category;
            auto found = groups.constFind(name);
            if (found == groups.constEnd()) {
                found = groups.insert(name, members.size());
                members.append(CatalogEntryList());
            }
            members[*found].append(entry);
        }
        for (const CatalogEntryList &shelfEntries : std::as_const(members)) {
            // A list is created together with its first member, so none is empty here. The shelf
            // takes its kind from this entry, and seeAll() uses it to find the category to open.
            const CatalogEntry *first = shelfEntries.first();
            shelves.append(
                { .title = u"%1 (%2)"_s.arg(first->metadata().category).arg(shelfEntries.size()),
                    .category = first->metadata().category,
                    .kind = first->metadata().kind,
                    .first = first,
                    .tiles = groupedShelfTiles(
                        shelfEntries, group && first->metadata().kind == MediaKind::Series) });
        }
    } else if (mode == Folder) {
        QHash<QString, qsizetype> byTitle;
        struct Folder
        {
            QString title;
            QString folded;
            const CatalogEntry *first;
            qsizetype count;
            QString artwork;
        };
        QList<Folder> folders;
        // Walks results and not display, which may be sorted by rating: the first entry of a
        // folder then stays the same under every sort order, and the counts cover all episodes.
        for (const CatalogEntry *entry : std::as_const(results)) {
            const QString &production = entry->metadata().title;
            auto found = byTitle.constFind(production);
            if (found == byTitle.constEnd()) {
                found = byTitle.insert(production, folders.size());
                folders.append({ production, folded(production), entry, 0, {} });
            }
            Folder &folder = folders[*found];
            ++folder.count;
            // The first entry that has artwork lends it to the folder, which need not be the entry
            // the folder opens with.
            if (folder.artwork.isEmpty())
                folder.artwork = entry->content().artworkUri();
        }
        // Ordering by title comes first, so the rating sort below receives the folders in
        // alphabetical order of their normalized titles.
        std::stable_sort(folders.begin(), folders.end(),
            [](const Folder &a, const Folder &b) { return a.folded < b.folded; });
        if (sort != RatingSort::Source) {
            // Kept apart: a production named like a category must not take
            // that category's best rating.
            QHash<QString, double> bestByTitle;
            QHash<QString, double> bestByCategory;
            for (const CatalogEntry *entry : std::as_const(results)) {
                const std::optional<double> rating = entry->content().rating();
                if (!validRating(rating))
                    continue;
                // A missing key starts at 0.0, so the maximum works from the first rating on: 6.1,
                // no rating and 8.3 give 8.3. A production without a valid rating gets no key and
                // is passed to the sort as unrated.
                double &title = bestByTitle[entry->metadata().title];
                title = std::max(title, *rating);
                double &best = bestByCategory[entry->metadata().category];
                best = std::max(best, *rating);
            }
            folders = sortByRating(
                folders,
                [&](const Folder &folder) -> std::optional<double> {
                    const auto found = bestByTitle.constFind(folder.title);
                    return found == bestByTitle.constEnd() ? std::nullopt : std::optional(*found);
                },
                sort);
        }
        tiles.reserve(folders.size());
        for (const Folder &folder : std::as_const(folders)) {
            tiles.append({ .shape = CatalogTile::Shape::Folder,
                .entry = folder.first,
                .title = folder.title,
                .count = folder.count,
                .artworkUri = folder.artwork,
                .opensSeries = true });
        }
    } else {
        tiles.reserve(display.size());
        for (const CatalogEntry *entry : std::as_const(display)) {
            // On the desktop a series tile stands for its whole production and opens the series;
            // elsewhere the tile stands for the entry itself.
            const bool production = desktop && entry->metadata().kind == MediaKind::Series;
            tiles.append({ .shape = CatalogTile::Shape::Entry,
                .entry = entry,
                .title = production ? entry->metadata().title : QString(),
                .opensSeries = production });
        }
    }
    // What is counted follows the mode: shelves in the category list, hits in a grouped search,
    // tiles otherwise. Three search shelves holding 12 hits count as 12.
    count = mode == CategoryList ? int(shelves.size())
        : mode == GroupedSearch  ? int(display.size())
                                 : int(tiles.size());
}

// Copies every input on the interface thread, the user's collections included, because run() may
// execute elsewhere while the originals change.
std::shared_ptr<CatalogBrowserState::Build> CatalogBrowserState::prepareBuild() const
{
    auto build = std::make_shared<Build>();
    build->index = m_index;
    build->kind = m_kind;
    build->desktop = m_desktop;
    build->category = m_category;
    build->query = m_query;
    build->mode = requestedMode();
    build->sectionShelves = categoryListMode();
    build->sort = m_ratingSort;
    build->hasCollections = m_collections;
    if (m_collections) {
        build->shelfOrder = m_collections->homeShelfOrder();
        build->hiddenShelves = m_collections->hiddenHomeShelves();
    }
    build->scopeKey = cacheKey();
    build->modelKey = build->scopeKey + u'\x1f' + QString::number(int(m_ratingSort)) + u'\x1f'
        + QString::number(int(build->mode)) + u'\x1f' + layoutSignature();
    // An empty signature equals no key, so a reset always makes the scope fresh.
    build->freshScope = build->scopeKey != m_cacheSignature;
    build->freshModels = build->modelKey != m_modelSignature;
    if (!build->freshScope) {
        build->scope = m_scope;
        build->results = m_results;
    }
    return build;
}

namespace {

// A plain function, not a coroutine: GCC 12 miscompiles lambdas that
// capture a coroutine's parameters.
template <typename Build>
QCoro::Task<std::shared_ptr<Build>> runInBackground(std::shared_ptr<Build> build)
{
    // The closure gives its own reference back, which needs the explicit move as a captured
    // variable is not moved on return. Nothing on the worker then keeps the build alive.
    return runOffThread([build = std::move(build)]() mutable {
        build->run();
        return std::move(build);
    });
}

} // namespace

// Brings the shown state in line with the inputs. Raising the generation first makes a build still
// under way discard its result when it comes back.
void CatalogBrowserState::rebuild()
{
    if (!m_started)
        return;
    // A request still running answers inputs that are no longer wanted.
    ++m_buildGeneration;
    m_building = false;
    std::shared_ptr<Build> build = prepareBuild();
    // Also reached when an input is changed and changed back while a large build runs: the keys
    // again equal those of the shown state, so that state simply stays.
    if (!build->freshScope && !build->freshModels) {
        // Display and models follow from the keys alone: nothing changed.
        m_scrollAfterBuild = false;
        finishRebuild();
        return;
    }
    // A small index is built within this call, so the new models are in place when it returns. A
    // larger one keeps the old state on screen until the background build finishes.
    if (m_index.entries().size() < kBackgroundIndexThreshold) {
        m_scrollAfterBuild = false;
        build->run();
        applyBuild(*build);
        return;
    }
    m_building = true;
    runDetached(awaitBuild(std::move(build), m_buildGeneration));
}

QCoro::Task<> CatalogBrowserState::awaitBuild(std::shared_ptr<Build> build, quint64 generation)
{
    // Taken before the first suspension, since the state object may be destroyed while the build
    // runs.
    const QPointer<CatalogBrowserState> self(this);
    QCoro::Task<std::shared_ptr<Build>> running = runInBackground(std::move(build));
    std::shared_ptr<Build> done = co_await std::move(running);
    // self must be tested first, because reading the generation goes through this. An outdated
    // build also leaves m_building alone, as that flag now belongs to the newer one.
    if (self && generation == m_buildGeneration) {
        m_building = false;
        applyBuild(*done);
        if (m_scrollAfterBuild) {
            m_scrollAfterBuild = false;
            Q_EMIT scrollToTopRequested();
        }
    }
    // Freeing lists of a whole section costs the interface thread a frame.
    dropInBackground(std::move(done));
}

void CatalogBrowserState::applyBuild(Build &build)
{
    // The entry pointers in lists and tiles belong to this index, which can differ from m_index
    // while a newer build is running.
    m_shownIndex = build.index;
    m_mode = build.mode;
    m_searching = build.searching();
    m_cacheSignature = build.scopeKey;
    // The build takes what was shown, so that whoever lets it go frees that.
    std::swap(m_scope, build.scope);
    std::swap(m_results, build.results);
    std::swap(m_display, build.display);
    // Otherwise the models stay as they are. Their key contains the identity of the index, so the
    // kept tiles still refer to entries of the same one.
    if (build.freshModels) {
        m_modelSignature = build.modelKey;
        QList<CatalogShelfRow> shelves;
        shelves.reserve(build.shelves.size());
        for (Build::Shelf &plan : build.shelves) {
            auto *model = new CatalogTileModel;
            model->setTiles(std::move(plan.tiles));
            shelves.append({ .title = std::move(plan.title),
                .category = std::move(plan.category),
                .kind = plan.kind,
                .first = plan.first,
                .tiles = model });
        }
        m_shelfCount = int(shelves.size());
        m_count = build.count;
        m_grid->setFolderKind(m_kind.value_or(MediaKind::Series));
        m_shelves->setShelves(std::move(shelves));
        // The replaced tiles go into the build for the same reason as the swapped lists above.
        build.tiles = m_grid->replaceTiles(std::move(build.tiles));
    }
    finishRebuild();
}

void CatalogBrowserState::finishRebuild()
{
    // Has to precede changed(): the header getters read the located entries, and the old pointers
    // belong to results that were just replaced.
    locateSelections();
    Q_EMIT changed();
    if (m_kind == MediaKind::Movie || m_kind == MediaKind::Series)
        prefetchVisible();
}

// Call this after rebuild(), which sets m_building. The pending flag survives if another
// background build takes over, so the view still jumps once the final results are in.
void CatalogBrowserState::requestScrollToTop()
{
    Q_EMIT scrollToTopRequested();
    // The new results replace the models later; the view jumps up again then.
    if (m_building)
        m_scrollAfterBuild = true;
}

// Finds the selected ids in the current results. A live section falls back to its first channel
// without storing it as the choice. A film or series missing from the results hides its preview
// but keeps its id, so it returns when the results contain it again.
void CatalogBrowserState::locateSelections()
{
    m_liveEntry = nullptr;
    m_vodEntry = nullptr;
    if (m_kind == MediaKind::Live && !m_results.isEmpty()) {
        if (m_selectedLiveId)
            m_liveEntry = findById(m_results, *m_selectedLiveId);
        if (!m_liveEntry)
            m_liveEntry = m_results.first();
    }
    if (m_selectedVodId)
        m_vodEntry = findById(m_results, *m_selectedVodId);
}

void CatalogBrowserState::prefetchVisible()
{
    QList<MediaContent> collected;
    for (const CatalogEntry *entry : std::as_const(m_results)) {
        if (collected.size() >= kPrefetchPerBuild)
            break;
        const QString id = entry->content().id();
        // Ids are remembered across builds, so a rebuild over the same results moves on to entries
        // not yet requested instead of repeating the first ones.
        if (m_prefetchedIds.contains(id))
            continue;
        m_prefetchedIds.insert(id);
        collected.append(entry->content());
    }
    if (collected.isEmpty())
        return;
    // Queued so that the requests go out after the current rebuild has finished. The contents are
    // captured by value because the index may be replaced by then, and the call is dropped if this
    // object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, collected] {
            for (const MediaContent &item : collected)
                Q_EMIT prefetchRequested(MediaItem(item));
        },
        Qt::QueuedConnection);
}

QString CatalogBrowserState::sectionLabel() const
{
    return m_kind ? label(*m_kind) : QString();
}

QString CatalogBrowserState::title() const
{
    if (m_savedOnly)
        return u"Kayıtlı içerikler"_s;
    if (m_category)
        return *m_category;
    return sectionLabel();
}

QString CatalogBrowserState::countLine() const
{
    // Counts the scope before the query is applied, so the number stays the same while searching;
    // resultLine() reports the hits.
    const qsizetype scope = m_scope.size();
    if (m_savedOnly)
        return u"%1 kayıtlı içerik"_s.arg(scope);
    if (m_category)
        return u"%1 içerik • Arama yalnızca bu klasörde çalışır"_s.arg(scope);
    if (m_desktop)
        return u"%1 içerik"_s.arg(scope);
    return u"%1 kategori • %2 içerik"_s.arg(mode() == CategoryList ? m_shelfCount : 0).arg(scope);
}

int CatalogBrowserState::count() const
{
    return m_count;
}

QString CatalogBrowserState::resultLine() const
{
    switch (mode()) {
    case CategoryList:
        return {};
    case Folder:
        return u"%1 klasör"_s.arg(m_count);
    default:
        return u"%1 sonuç"_s.arg(m_count);
    }
}

QString CatalogBrowserState::emptyText() const
{
    if (m_count > 0)
        return {};
    return searching()
        ? u"Eşleşme bulunamadı. Aramayı temizleyebilir veya genel aramayı kullanabilirsin."_s
        : u"Bu bölümde içerik yok. Liste bu içerikleri sağlamıyorsa burada görünmez."_s;
}

QString CatalogBrowserState::searchLabel() const
{
    if (m_category)
        return u"Bu kategoride / klasörde ara"_s;
    if (!m_kind)
        return u"İçerik ara"_s;
    switch (*m_kind) {
    case MediaKind::Movie:
        return u"Film ara"_s;
    case MediaKind::Series:
        return u"Dizi ara"_s;
    case MediaKind::Live:
        break;
    }
    return u"Canlı yayın ara"_s;
}

bool CatalogBrowserState::searchLabelTranslated() const
{
    return !m_category && m_kind.has_value();
}

bool CatalogBrowserState::showSort() const
{
    return m_kind == MediaKind::Movie || m_kind == MediaKind::Series;
}

void CatalogBrowserState::setRatingSort(int sort)
{
    // Out-of-range values are clamped, so 7 becomes 2 and -1 becomes 0.
    const auto chosen = RatingSort(std::clamp(sort, 0, 2));
    if (chosen == m_ratingSort)
        return;
    m_ratingSort = chosen;
    rebuild();
}

bool CatalogBrowserState::showLiveHeader() const
{
    return m_liveEntry && (categoryListMode() || m_desktop);
}

MediaItem CatalogBrowserState::liveChannel() const
{
    return m_liveEntry ? MediaItem(m_liveEntry->content()) : MediaItem();
}

bool CatalogBrowserState::showPreviewHeader() const
{
    return !m_savedOnly && m_vodEntry;
}

MediaItem CatalogBrowserState::previewItem() const
{
    if (!m_vodEntry)
        return {};
    // The stored content comes first, as it carries the production title or the metadata that
    // arrived later. Without a located entry the result is empty, even if content is stored.
    return m_previewContent ? MediaItem(*m_previewContent) : MediaItem(m_vodEntry->content());
}

std::optional<QString> CatalogBrowserState::previewedLiveId() const
{
    if (m_selectedLiveId)
        return m_selectedLiveId;
    // The channel the header shows by default counts as chosen already, so
    // the viewer's first tap on it plays it.
    if (showLiveHeader())
        return m_liveEntry->content().id();
    return std::nullopt;
}

// Away from the desktop only the category list depends on the layout. On the desktop the signature
// is compared first, so a change that leaves shelf order and hidden shelves alone causes no
// rebuild.
void CatalogBrowserState::onCollectionsChanged()
{
    if (!m_started)
        return;
    if (!m_desktop) {
        // Shelf order and hidden shelves of the section level.
        if (categoryListMode())
            rebuild();
        return;
    }
    const QString signature = layoutSignature();
    if (signature == m_layoutSignature)
        return;
    m_layoutSignature = signature;
    m_cacheSignature.reset();
    // If the open category has just been hidden, the view returns to the section level.
    const bool hidden = m_category && m_kind && m_collections
        && m_collections->hiddenHomeShelves().contains(mediaKindName(*m_kind) + u'|' + *m_category);
    if (hidden)
        navigate([this] { m_category.reset(); });
    else
        rebuild();
}

void CatalogBrowserState::onCatalogChanged()
{
    // Entries on screen still belong to m_shownIndex until the build over the new index is
    // applied.
    m_index = m_catalog ? m_catalog->index() : CatalogIndex();
    m_cacheSignature.reset();
    rebuild();
}

// Shared path of category changes: drop the search, apply the change, rebuild, scroll up, then
// announce the category if it differs from before. The timer is stopped first, or a pending search
// would run after the move.
void CatalogBrowserState::navigate(const std::function<void()> &change)
{
    m_debounce.stop();
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    const std::optional<QString> remembered = m_category;
    m_query.clear();
    change();
    rebuild();
    requestScrollToTop();
    if (m_category != remembered && m_hasCategoryChanged)
        Q_EMIT categoryChanged(categoryValue());
}

// Returns false at the section level, telling the caller that this view had nothing to go back
// from.
bool CatalogBrowserState::handleBack()
{
    if (!m_category)
        return false;
    back();
    return true;
}

void CatalogBrowserState::back()
{
    navigate([this] { m_category.reset(); });
}

void CatalogBrowserState::openSectionCrumb()
{
    navigate([this] { m_category.reset(); });
}

void CatalogBrowserState::openCategoryCrumb()
{
    // The empty change keeps the category, so the call just clears the search and returns to the
    // category's full content.
    navigate([] {});
}

void CatalogBrowserState::openResultLocation(const CatalogEntry *entry)
{
    // Copied before navigate(), whose rebuild can replace the results the entry came from.
    const QString category = entry->metadata().category;
    navigate([this, category] {
        m_category = category;
        m_selectedVodId.reset();
        m_previewContent.reset();
        m_previewLoading = false;
    });
}

// The text changes at once but the query follows after the pause; clearSearch() and voiceResult()
// skip that wait.
void CatalogBrowserState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
    m_debounce.start();
}

void CatalogBrowserState::applySearch()
{
    m_debounce.stop();
    m_query = m_searchText;
    rebuild();
    requestScrollToTop();
}

void CatalogBrowserState::clearSearch()
{
    if (!m_searchText.isEmpty()) {
        m_searchText.clear();
        Q_EMIT searchTextChanged();
    }
    applySearch();
}

void CatalogBrowserState::voiceResult(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        Q_EMIT searchTextChanged();
    }
    applySearch();
}

// The pointer leads into the model's own list and is good only until the tiles are replaced; an
// invalid row gives null.
const CatalogTile *CatalogBrowserState::gridTile(int row) const
{
    if (row < 0 || row >= m_grid->count())
        return nullptr;
    return &m_grid->tiles().at(row);
}

const CatalogTile *CatalogBrowserState::shelfTile(int shelf, int row) const
{
    if (shelf < 0 || shelf >= m_shelves->count())
        return nullptr;
    const CatalogTileModel *tiles = m_shelves->shelves().at(shelf).tiles;
    if (row < 0 || row >= tiles->count())
        return nullptr;
    return &tiles->tiles().at(row);
}

void CatalogBrowserState::activateTile(int row)
{
    const CatalogTile *tile = gridTile(row);
    if (!tile)
        return;
    if (tile->opensSeries)
        openSeries(tile->entry);
    else
        activate(tile->entry->content());
}

void CatalogBrowserState::focusTile(int row)
{
    const CatalogTile *tile = gridTile(row);
    if (tile && tile->shape == CatalogTile::Shape::Entry)
        Q_EMIT prefetchRequested(MediaItem(tile->entry->content()));
}

void CatalogBrowserState::openTileLocation(int row)
{
    const CatalogTile *tile = gridTile(row);
    if (tile && searching())
        openResultLocation(tile->entry);
}

void CatalogBrowserState::openTileDetails(int row)
{
    const CatalogTile *tile = gridTile(row);
    if (!tile || tile->shape != CatalogTile::Shape::Entry || tile->entry->content().isLive())
        return;
    // Copied because leaving the preview emits changed(), and the tile pointer should not be
    // relied on after that.
    const MediaContent item = tile->entry->content();
    leaveVodPreview();
    Q_EMIT detailsRequested(MediaItem(item));
}

void CatalogBrowserState::activateShelfTile(int shelf, int row)
{
    const CatalogTile *tile = shelfTile(shelf, row);
    if (!tile)
        return;
    if (tile->opensSeries)
        openSeries(tile->entry);
    else
        activate(tile->entry->content());
}

void CatalogBrowserState::focusShelfTile(int shelf, int row)
{
    const CatalogTile *tile = shelfTile(shelf, row);
    if (!tile)
        return;
    const MediaContent item = tile->entry->content();
    // In the live category list, focusing a channel already puts it in the header, so activating
    // it afterwards plays it at once.
    if (mode() == CategoryList && m_kind == MediaKind::Live && item.id() != m_selectedLiveId) {
        m_selectedLiveId = item.id();
        locateSelections();
        Q_EMIT changed();
    }
    Q_EMIT prefetchRequested(MediaItem(item));
}

void CatalogBrowserState::seeAll(int shelf)
{
    if (shelf < 0 || shelf >= m_shelves->count())
        return;
    // A copy, since navigate() rebuilds and may replace the shelves while the row is still in use.
    const CatalogShelfRow row = m_shelves->shelves().at(shelf);
    if (mode() == GroupedSearch) {
        if (row.first)
            openResultLocation(row.first);
        return;
    }
    navigate([this, category = row.category] { m_category = category; });
}

// Works in two steps: the first activation selects, the second acts. In a live section showing
// channel A, activating B moves the header to B, and activating B again plays it. A film is
// previewed first and opens its details the second time. A live item outside a live section plays
// immediately.
void CatalogBrowserState::activate(const MediaContent &item)
{
    const QString id = item.id();
    const bool live = item.isLive();
    if (live && m_kind == MediaKind::Live && id != previewedLiveId()) {
        m_selectedLiveId = id;
        locateSelections();
        Q_EMIT changed();
        return;
    }
    if (!live && id != m_selectedVodId) {
        selectVod(item);
        return;
    }
    if (live) {
        Q_EMIT playRequested(MediaItem(item));
        return;
    }
    leaveVodPreview();
    Q_EMIT detailsRequested(MediaItem(item));
}

void CatalogBrowserState::openSeries(const CatalogEntry *entry)
{
    // The preview shows the production's title in place of the title of the entry it was opened
    // through.
    selectVod(withTitle(entry->content(), entry->metadata().title));
}

void CatalogBrowserState::selectVod(const MediaContent &item)
{
    m_selectedVodId = item.id();
    m_previewContent = item;
    m_previewLoading = false;
    locateSelections();
    Q_EMIT changed();
    Q_EMIT scrollToTopRequested();
    Q_EMIT prefetchRequested(MediaItem(item));
    if (m_hasPreviewMetadata) {
        // Set before the request goes out, so an answer given directly from the signal handler can
        // clear it again and is not overwritten.
        m_previewLoading = true;
        Q_EMIT changed();
        Q_EMIT previewMetadataRequested(MediaItem(item));
    }
}

void CatalogBrowserState::previewMetadataArrived(const QString &id, const MediaItem &item)
{
    // An answer for an earlier selection is ignored, because previewMetadataFailed() checks the id
    // as well; an invalid item for the current one just ends the loading state.
    if (id != m_selectedVodId || !m_previewContent || !item.isValid())
        return previewMetadataFailed(id);
    MediaContent result = item.get();
    // Keeps the title the preview already shows, so metadata for a single episode does not rename
    // the series.
    if (m_previewContent->metadata().kind == MediaKind::Series)
        result = withTitle(result, m_previewContent->title());
    m_previewContent = result;
    m_previewLoading = false;
    Q_EMIT changed();
}

void CatalogBrowserState::previewMetadataFailed(const QString &id)
{
    if (id != m_selectedVodId || !m_previewLoading)
        return;
    m_previewLoading = false;
    Q_EMIT changed();
}

void CatalogBrowserState::leaveVodPreview()
{
    if (!m_selectedVodId)
        return;
    m_selectedVodId.reset();
    m_previewContent.reset();
    m_previewLoading = false;
    locateSelections();
    Q_EMIT changed();
}

void CatalogBrowserState::playPreview()
{
    // Read before leaving the preview, which clears the content it is made from.
    const MediaItem item = previewItem();
    if (!item.isValid())
        return;
    leaveVodPreview();
    Q_EMIT playRequested(item);
}

void CatalogBrowserState::openPreviewDetails()
{
    const MediaItem item = previewItem();
    if (!item.isValid())
        return;
    leaveVodPreview();
    Q_EMIT detailsRequested(item);
}

void CatalogBrowserState::openPreviewSeasons()
{
    const MediaItem item = previewItem();
    if (!item.isValid() || item.kind() != int(MediaKind::Series))
        return;
    // A valid preview item implies a located entry, so no null check is needed. Title and category
    // come from that entry, since the preview's own content may have been replaced by fetched
    // metadata.
    const CatalogMetadata placement = m_vodEntry->metadata();
    QList<MediaContent> episodes;
    // The production's entries, in catalogue order, hold every exact match.
    const CatalogEntryList production
        = m_shownIndex.entriesForProduction(MediaKind::Series, placement.title);
    for (const CatalogEntry *entry : production) {
        // The category is compared too, so the same production listed under another category does
        // not add its episodes.
        if (entry->metadata().title == placement.title
            && entry->metadata().category == placement.category)
            episodes.append(entry->content());
    }
    // One model serves every request, so the next call replaces the episodes a receiver still
    // shows.
    m_seasonEpisodes->setItems(std::move(episodes));
    Q_EMIT seasonsRequested(placement.title, m_seasonEpisodes);
}

void CatalogBrowserState::playLiveChannel()
{
    if (m_liveEntry)
        Q_EMIT playRequested(MediaItem(m_liveEntry->content()));
}

void CatalogBrowserState::openLiveMultiView()
{
    if (m_liveEntry && m_hasMultiLive)
        Q_EMIT multiLiveRequested(MediaItem(m_liveEntry->content()));
}

void CatalogBrowserState::editCategories()
{
    if (m_hasEditCategories)
        Q_EMIT editCategoriesRequested();
}

} // namespace vexa

namespace vexa {

QVariantList CatalogBrowserState::previewCast() const
{
    QVariantList cast;
    // Held in a local so that the cast list stays valid for the whole loop.
    const MediaItem item = previewItem();
    if (!item.isValid())
        return cast;
    for (const MediaPerson &person : item.get().cast()) {
        if (cast.size() == 8)
            break;
        cast.append(QVariantMap{ { u"name"_s, person.name }, { u"role"_s, person.role },
            { u"profileUri"_s, person.profileUri } });
    }
    return cast;
}

void CatalogBrowserState::toggleList(const QString &id)
{
    if (!m_collections || id.isEmpty())
        return;
    // The save may outlast this view, so the failure handler checks that it still exists before
    // sending the notice.
    const QPointer<CatalogBrowserState> self(this);
    runDetached(m_collections->toggleList(id), [self](const AppError &) {
        if (self)
            Q_EMIT self->notice(u"Seçim kaydedilemedi. Tekrar deneyin."_s, 4000);
    });
}

} // namespace vexa
