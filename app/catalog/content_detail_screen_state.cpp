/*
 * Works out what the detail page of a title shows: episodes, similar titles, labels and the main
 * action, derived from the chosen item and a catalogue index. A new item or catalogue is stored
 * and run through recompute(), which refills the two list models and emits changed(); the
 * remaining getters read the stored state on demand. start() launches one detached coroutine that
 * fetches TVmaze data season by season and keeps enriched copies keyed by content id, which a
 * recompute merges once all seasons have arrived. Item and catalogue must be set before start(),
 * because the load takes its episode list once, at the beginning.
 */
#include "catalog/content_detail_screen_state.h"

#include "catalog/library_catalog.h"
#include "catalog/user_collections.h"
#include "core/detached_task.h"
#include "online/free_metadata_service.h"
#include "shell/app_language.h"

#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace vexa {

namespace {

// One value shared by all pages, returned by reference so that setTvmazeOptions() can write it.
// While it is empty the loader uses the default options. A running load has already read it, so a
// change affects later loads.
std::optional<TvmazeOptions> &configuredTvmaze()
{
    static std::optional<TvmazeOptions> options;
    return options;
}

// A missing season counts as 1 for the TVmaze lookup and the season summary. episodesOf() sorts it
// as 0 instead, so such an episode is listed ahead of season 1 yet fetched and counted with it.
qint64 seasonOrOne(const CatalogMetadata &placement)
{
    return placement.seasonNumber.value_or(1);
}

// Genre names fold the same way many times over a catalogue; fold each once.
class GenreFolder
{
public:
    // The returned reference points into the hash and may not survive the next insertion, so use
    // it before folding another name.
    const QString &fold(const QString &genre)
    {
        auto found = m_cache.constFind(genre);
        if (found == m_cache.cend())
            found = m_cache.insert(genre, normalizeSearch(genre));
        return *found;
    }

private:
    QHash<QString, QString> m_cache;
};

} // namespace

// The page may be destroyed or switched to another title during an await, so it is held by a
// QPointer and checked again after each season. The item's id and the episode list are copied
// beforehand, which keeps the loop independent of later changes to the page. An item without a
// TVmaze id ends the load before any request.
QCoro::Task<> loadTvmazeEpisodes(QPointer<ContentDetailScreenState> page)
{
    if (!page || !page->m_item)
        co_return;
    const MediaContent subject = *page->m_item;
    const std::optional<qint64> showId = subject.tvmazeId();
    if (!showId) {
        Q_EMIT page->tvmazeFinished();
        co_return;
    }
    const QString rememberedId = subject.id();
    TvmazeService service(configuredTvmaze().value_or(defaultTvmazeOptions()));
    const QList<MediaContent> episodes = page->m_episodes;
    // Distinct seasons in episode order, one request for each. Episodes with seasons none, 1, 1
    // and 2 give the list 1, 2 and so two requests.
    QList<qint64> seasons;
    for (const MediaContent &episode : episodes) {
        const qint64 season = seasonOrOne(episode.metadata());
        if (!seasons.contains(season))
            seasons.append(season);
    }

    bool completed = true;
    for (const qint64 season : seasons) {
        TvmazeSeason answer;
        try {
            answer = co_await service.loadSeason(*showId, season);
        } catch (...) {
            // Rate limits and failures end the load quietly; merged seasons stay.
            completed = false;
        }
        // Checked before the failure flag, because a failed request can also come back to a page
        // that is gone. If pickSimilar() or setItem() changed the title meanwhile, the answer
        // belongs to the old one and is dropped.
        if (!page || !page->m_item || page->m_item->id() != rememberedId) {
            service.close();
            if (page)
                Q_EMIT page->tvmazeFinished();
            co_return;
        }
        if (!completed)
            break;
        QHash<qint64, TvmazeEpisode> byNumber;
        // If the answer repeats an episode number, the last entry replaces the earlier ones.
        for (const TvmazeEpisode &entry : std::as_const(answer.episodes))
            byNumber.insert(entry.number, entry);
        for (const MediaContent &episode : episodes) {
            const CatalogMetadata placement = episode.metadata();
            // An episode without a number has nothing to be matched by and keeps its catalogue
            // data.
            if (seasonOrOne(placement) != season || !placement.episodeNumber)
                continue;
            const auto entry = byNumber.constFind(*placement.episodeNumber);
            if (entry == byNumber.cend())
                continue;
            // Description, runtime and artwork fall back to the episode's own values when TVmaze
            // has none, so merging does not blank them. A duration below one minute counts as
            // missing.
            MetadataUpdate update;
            update.overview
                = entry->description.isEmpty() ? episode.overview() : entry->description;
            update.metadataRuntime = entry->durationMinutes >= 1
                ? Micros(std::chrono::minutes(entry->durationMinutes))
                : episode.metadataRuntime();
            update.artworkUri
                = entry->artworkUri.isEmpty() ? episode.artworkUri() : entry->artworkUri;
            // This is the id of the show, the same for all its episodes.
            update.tvmazeId = *showId;
            update.clearTmdb = true;
            update.metadataSource = u"TVmaze"_s;
            // Stored under the catalogue episode's id, which is the key episodesOf() looks up to
            // put the enriched copy in place of the original.
            page->m_tvmazeEpisodes.insert(episode.id(), episode.withMetadata(update));
        }
    }
    service.close();
    if (completed)
        page->recompute(false);
    Q_EMIT page->tvmazeFinished();
}

ContentDetailScreenState::ContentDetailScreenState(QObject *parent)
    : QObject(parent)
    , m_episodeModel(new MediaItemListModel(this))
    , m_similarModel(new MediaItemListModel(this))
{
}

ContentDetailScreenState::~ContentDetailScreenState() = default;

void ContentDetailScreenState::setTvmazeOptions(std::optional<TvmazeOptions> options)
{
    configuredTvmaze() = std::move(options);
}

// Gives an empty list for anything but a series, which is what keeps seasonsMode() off for films.
// Other entries of the same production are found through the item's placement title, so any one
// episode leads to the whole series.
QList<MediaContent> ContentDetailScreenState::episodesOf(const CatalogIndex &index,
    const MediaContent &item, const QHash<QString, MediaContent> &enriched)
{
    const CatalogMetadata placement = item.metadata();
    if (placement.kind != MediaKind::Series)
        return {};
    const CatalogEntryList entries = index.entriesForProduction(MediaKind::Series, placement.title);
    struct Sorted
    {
        qint64 season;
        qint64 episode;
        MediaContent content;
    };
    QList<Sorted> sorted;
    sorted.reserve(entries.size());
    for (const CatalogEntry *entry : entries) {
        if (entry->metadata().kind != MediaKind::Series)
            continue;
        const MediaContent &content = entry->content();
        // The sort keys come from the catalogue entry and not from the enriched copy, so merged
        // metadata cannot move an episode.
        sorted.append({ entry->metadata().seasonNumber.value_or(0),
            entry->metadata().episodeNumber.value_or(0), enriched.value(content.id(), content) });
    }
    // Stable, so two entries for the same season and episode, such as two copies of season 1
    // episode 3, stay in the order the index returned them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted &left, const Sorted &right) {
        return std::tie(left.season, left.episode) < std::tie(right.season, right.episode);
    });
    QList<MediaContent> result;
    result.reserve(sorted.size());
    for (Sorted &entry : sorted)
        result.append(std::move(entry.content));
    return result;
}

// Scores the entries of the item's kind by shared genres, sorts them and keeps the best. For an
// item with two genres, an entry with both scores 2 and precedes one with a single match; an entry
// that shares just the category scores 0 and comes last. Live items have no similar titles.
QList<MediaContent> ContentDetailScreenState::similarOf(
    const CatalogIndex &index, const MediaContent &item)
{
    const CatalogMetadata placement = item.metadata();
    if (placement.kind == MediaKind::Live)
        return {};
    GenreFolder folder;
    QSet<QString> genres;
    for (const QString &genre : item.genres())
        genres.insert(folder.fold(genre));
    const QString production
        = placement.kind == MediaKind::Series ? normalizeSearch(placement.title) : QString();
    const QString id = item.id();

    struct Candidate
    {
        int shared;
        qsizetype order;
        const CatalogEntry *entry;
    };
    QList<Candidate> candidates;
    for (const CatalogEntry *entry : index.entriesForKind(placement.kind)) {
        const MediaContent &content = entry->content();
        if (entry->metadata().kind != placement.kind || content.isLive() || content.id() == id)
            continue;
        int shared = 0;
        for (const QString &genre : content.genres()) {
            if (genres.contains(folder.fold(genre)))
                ++shared;
        }
        if (shared == 0 && entry->metadata().category != placement.category)
            continue;
        candidates.append({ shared, entry->order(), entry });
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.shared != b.shared ? a.shared > b.shared : a.order < b.order;
    });

    QList<MediaContent> result;
    QSet<QString> productions;
    for (const Candidate &candidate : std::as_const(candidates)) {
        // The limit counts accepted titles, so skipped entries of a repeated series do not use up
        // places.
        if (result.size() >= kSimilarLimit)
            break;
        if (placement.kind == MediaKind::Series) {
            // Series entries are single episodes, so they are compared by folded production title.
            // The item's own series is left out, and the first entry in sorted order stands for
            // each other series. Films skip this step and are told apart by id alone.
            const QString key = normalizeSearch(candidate.entry->metadata().title);
            if (key == production || productions.contains(key))
                continue;
            productions.insert(key);
        }
        result.append(candidate.entry->content());
    }
    return result;
}

QStringList ContentDetailScreenState::metadataLabels(
    const MediaContent &item, const std::function<QString(const QString &)> &genreName)
{
    QStringList labels;
    if (const std::optional<double> rating = item.rating(); rating && *rating > 0) {
        labels.append(
            u"★ "_s + QString::number(*rating, 'f', 1) + u" · "_s + metadataRatingSource(item));
    }
    if (const std::optional<qint64> year = item.releaseYear())
        labels.append(QString::number(*year));
    const qint64 minutes
        = std::chrono::duration_cast<std::chrono::minutes>(item.metadataRuntime()).count();
    // Tests the exact runtime and not the whole minutes: a clip of 40 seconds still gets "0 dk",
    // while a runtime of zero gets no label.
    if (item.metadataRuntime() > Micros::zero()) {
        if (minutes < 60) {
            labels.append(QString::number(minutes) + u" dk"_s);
        } else {
            // Minutes are padded to two digits, so 125 minutes become "2 sa 05 dk".
            labels.append(u"%1 sa %2 dk"_s.arg(minutes / 60).arg(minutes % 60, 2, 10, QChar(u'0')));
        }
    }
    const QStringList genres = item.genres();
    // An empty genreName function is allowed and leaves the genre names as they are.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, genres.size()); ++i)
        labels.append(genreName ? genreName(genres[i]) : genres[i]);
    return labels;
}

QString ContentDetailScreenState::kindLabelOf(const MediaContent &item)
{
    return label(item.metadata().kind);
}

// Finds the lowest season and counts its episodes in one pass. Seasons 2, 2, 1 and none give "1.
// Sezon • 2 bölüm", since the missing season counts as 1. An empty list returns early, because
// lowest would otherwise have no value to read.
QString ContentDetailScreenState::seasonSummaryOf(const QList<MediaContent> &episodes)
{
    if (episodes.isEmpty())
        return {};
    std::optional<qint64> lowest;
    QHash<qint64, int> counts;
    for (const MediaContent &episode : episodes) {
        const qint64 season = seasonOrOne(episode.metadata());
        ++counts[season];
        lowest = lowest ? std::min(*lowest, season) : season;
    }
    return u"%1. Sezon • %2 bölüm"_s.arg(*lowest).arg(counts.value(*lowest));
}

void ContentDetailScreenState::setItem(const MediaItem &item)
{
    // Compares with the item the page was opened with, not the one now shown. Setting that same
    // item again after pickSimilar() therefore does not undo the pick.
    if (m_opened == item)
        return;
    m_opened = item;
    m_item = item.content();
    m_selectedEpisode.reset();
    m_trailerAutoplay = true;
    recompute();
}

// Setting the same object again is ignored, and none of its signals are connected, so a catalogue
// that changes later does not refresh the page by itself. Null or an object of another type gives
// an empty index, hence no episodes and no similar titles.
void ContentDetailScreenState::setAllItems(QObject *allItems)
{
    if (m_allItems == allItems)
        return;
    m_allItems = allItems;
    if (auto *catalog = qobject_cast<LibraryCatalog *>(allItems)) {
        m_index = catalog->index();
    } else if (auto *model = qobject_cast<MediaItemListModel *>(allItems)) {
        m_index = CatalogIndex(model->items());
    } else {
        m_index = CatalogIndex();
    }
    recompute();
}

void ContentDetailScreenState::setAllItemList(const QList<MediaContent> &items)
{
    // Cleared so that passing the earlier object to setAllItems() afterwards is not mistaken for a
    // repeat.
    m_allItems = nullptr;
    m_index = CatalogIndex(items);
    recompute();
}

void ContentDetailScreenState::setCollections(UserCollections *collections)
{
    if (m_collections == collections)
        return;
    m_collections = collections;
    Q_EMIT changed();
}

// A selected episode takes precedence over the page's title. With neither, the result is an
// invalid item, which callers must check before get().
MediaItem ContentDetailScreenState::shownItem() const
{
    if (m_selectedEpisode)
        return MediaItem(*m_selectedEpisode);
    return subject();
}

QString ContentDetailScreenState::kindLabel() const
{
    return m_item ? kindLabelOf(*m_item) : QString();
}

QString ContentDetailScreenState::shownKindLabel() const
{
    const MediaItem shown = shownItem();
    return shown.isValid() ? kindLabelOf(shown.get()) : QString();
}

QString ContentDetailScreenState::heroTitle() const
{
    const MediaItem shown = shownItem();
    return shown.isValid() ? shown.displayTitle() : QString();
}

bool ContentDetailScreenState::seasonsMode() const
{
    return !m_selectedEpisode && !m_episodes.isEmpty();
}

// A series with known episodes offers its seasons until one episode is selected, then offers to
// play it. A series with no episodes in the catalogue goes straight to the episode label, and no
// item at all falls through to the film label.
QString ContentDetailScreenState::mainLabel() const
{
    if (seasonsMode())
        return u"Sezonlar"_s;
    const MediaItem shown = shownItem();
    if (shown.isValid() && shown.get().metadata().kind == MediaKind::Series)
        return u"Bölümü Oynat"_s;
    return u"Filmi Oynat"_s;
}

bool ContentDetailScreenState::mainLabelTranslated() const
{
    return mainLabel() != u"Bölümü Oynat";
}

QString ContentDetailScreenState::seasonSummary() const
{
    return seasonSummaryOf(m_episodes);
}

QVariantList ContentDetailScreenState::cast() const
{
    QVariantList members;
    if (!m_item)
        return members;
    for (const MediaPerson &person : m_item->cast()) {
        members.append(QVariantMap{
            { u"name"_s, person.name },
            { u"role"_s, person.role },
            { u"profileUri"_s, person.profileUri },
        });
    }
    return members;
}

QString ContentDetailScreenState::director() const
{
    return m_item ? m_item->director() : QString();
}

bool ContentDetailScreenState::tvmazeAttribution() const
{
    return m_item && m_item->metadataSource() == u"TVmaze";
}

QVariant ContentDetailScreenState::tvmazeId() const
{
    if (!m_item || !m_item->tvmazeId())
        return {};
    return QVariant::fromValue(*m_item->tvmazeId());
}

QStringList ContentDetailScreenState::labelsFor(const MediaItem &item, int) const
{
    if (!item.isValid())
        return {};
    AppLanguage *language = AppLanguage::instance();
    return metadataLabels(item.get(),
        [language](const QString &genre) { return language ? language->qyGenre(genre) : genre; });
}

QString ContentDetailScreenState::upperCased(const QString &text, int)
{
    AppLanguage *language = AppLanguage::instance();
    return language ? language->locale().toUpper(text) : text.toUpper();
}

// The title and its episode list stay the same, so changed() is enough and no recompute is needed.
// The trailer may play again because the header now shows something else.
void ContentDetailScreenState::selectEpisode(const MediaItem &episode)
{
    if (!episode.isValid())
        return;
    m_selectedEpisode = episode.get();
    m_trailerAutoplay = true;
    Q_EMIT changed();
}

// Leaves m_opened alone, so the item property keeps the title the page was opened with. No TVmaze
// load starts for the picked title, and one still running for the old title drops its answer when
// it sees the new id.
void ContentDetailScreenState::pickSimilar(const MediaItem &title)
{
    if (!title.isValid())
        return;
    m_item = title.get();
    m_selectedEpisode.reset();
    m_trailerAutoplay = true;
    recompute();
}

void ContentDetailScreenState::playSelected(const MediaItem &item)
{
    if (!item.isValid())
        return;
    // The flag is cleared and announced before playRequested, so the view has stopped the
    // trailer's autoplay by the time playback is asked for.
    if (m_trailerAutoplay) {
        m_trailerAutoplay = false;
        Q_EMIT changed();
    }
    Q_EMIT playRequested(item);
}

void ContentDetailScreenState::start()
{
    if (m_started)
        return;
    // Set before the launch, so further calls do nothing, even while the load is still running.
    m_started = true;
    runDetached(loadTvmazeEpisodes(this));
}

// m_episodes is built first and changed() is emitted last, so bindings that react to it read the
// new list. The enriched map is not cleared when the title changes: its keys are content ids, so
// entries of another title are simply not looked up.
void ContentDetailScreenState::recompute(bool similarToo)
{
    m_episodes = m_item ? episodesOf(m_index, *m_item, m_tvmazeEpisodes) : QList<MediaContent>();
    m_episodeModel->setItems(m_episodes);
    if (similarToo)
        m_similarModel->setItems(m_item ? similarOf(m_index, *m_item) : QList<MediaContent>());
    Q_EMIT changed();
}

} // namespace vexa
