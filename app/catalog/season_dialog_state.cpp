/*
 * Splits a list of episodes into seasons and offers those of the selected season as a list model.
 * setEpisodes unpacks the QML model for setEpisodeList, which stores the episodes, derives the
 * seasons and selects the lowest; selectSeason changes the choice later. Both paths end in
 * rebuildRows, which alone fills m_rows. The watch-list flag is not kept in the rows: data asks
 * the collections for it, and their changed signal makes the views ask again.
 */
#include "catalog/season_dialog_state.h"

#include "catalog/user_collections.h"
#include "core/app_error.h"
#include "core/detached_task.h"

#include <algorithm>

namespace vexa {

namespace {

// Sort key for an episode without a number; rowsOf tests for it again when it picks the number to
// show.
constexpr qint64 kUnnumbered = 999999;

qint64 seasonOf(const CatalogMetadata &placement)
{
    return placement.seasonNumber.value_or(1);
}

} // namespace

SeasonDialogState::SeasonDialogState(QObject *parent)
    : QAbstractListModel(parent)
{
}

QList<qint64> SeasonDialogState::seasonsOf(const QList<MediaContent> &episodes)
{
    QList<qint64> seasons;
    for (const MediaContent &episode : episodes) {
        const qint64 season = seasonOf(episode.metadata());
        if (!seasons.contains(season))
            seasons.append(season);
    }
    std::sort(seasons.begin(), seasons.end());
    return seasons;
}

QList<SeasonEpisodeRow> SeasonDialogState::rowsOf(
    const QList<MediaContent> &episodes, qint64 season)
{
    QList<std::pair<qint64, MediaContent>> chosen;
    for (const MediaContent &episode : episodes) {
        const CatalogMetadata placement = episode.metadata();
        if (seasonOf(placement) == season)
            chosen.append({ placement.episodeNumber.value_or(kUnnumbered), episode });
    }
    // Stable, so episodes that share a number, or have none, keep their given order.
    std::stable_sort(chosen.begin(), chosen.end(),
        [](const auto &left, const auto &right) { return left.first < right.first; });
    QList<SeasonEpisodeRow> rows;
    rows.reserve(chosen.size());
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // For episodes numbered 1, 2 and none, the last has i = 2 and shows 3.
        const qint64 number = chosen[i].first == kUnnumbered ? i + 1 : chosen[i].first;
        rows.append({ chosen[i].second, number });
    }
    return rows;
}

void SeasonDialogState::setEpisodes(QObject *episodes)
{
    m_source = episodes;
    auto *model = qobject_cast<MediaItemListModel *>(episodes);
    setEpisodeList(model ? model->items() : QList<MediaContent>());
}

void SeasonDialogState::setEpisodeList(QList<MediaContent> episodes)
{
    m_episodes = std::move(episodes);
    m_seasons = seasonsOf(m_episodes);
    // An empty list selects 1, the season that seasonOf gives to an episode without one.
    m_selected = m_seasons.isEmpty() ? 1 : m_seasons.first();
    Q_EMIT seasonsChanged();
    rebuildRows();
}

void SeasonDialogState::setCollections(UserCollections *collections)
{
    if (m_collections == collections)
        return;
    // Otherwise changes in the previous collections would go on refreshing these rows.
    disconnect(m_collectionsConnection);
    m_collections = collections;
    if (collections) {
        m_collectionsConnection = connect(collections, &UserCollections::changed, this, [this] {
            if (!m_rows.isEmpty())
                Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { InWatchlistRole });
        });
    }
    Q_EMIT collectionsChanged();
    // The rows stay the same and only the flag can differ, so no model reset is needed.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), { InWatchlistRole });
}

QVariantList SeasonDialogState::seasonList() const
{
    QVariantList list;
    for (qint64 season : m_seasons)
        list.append(int(season));
    return list;
}

void SeasonDialogState::selectSeason(int season)
{
    if (!m_seasons.contains(season))
        return;
    m_selected = season;
    rebuildRows();
}

void SeasonDialogState::toggleWatchlist(const QString &id)
{
    if (!m_collections)
        return;
    // Nothing is changed here beforehand, so a failure has nothing to undo and its error is
    // dropped. On success the row follows from the changed signal of the collections.
    runDetached(m_collections->toggle(id, QString::fromUtf16(UserCollections::kWatchlist)),
        [](const AppError &) {});
}

void SeasonDialogState::rebuildRows()
{
    beginResetModel();
    m_rows = rowsOf(m_episodes, m_selected);
    endResetModel();
    // Emitted even when the season number stays the same, because the count property is notified
    // by this signal too.
    Q_EMIT selectedSeasonChanged();
}

int SeasonDialogState::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SeasonDialogState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SeasonEpisodeRow &row = m_rows[index.row()];
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(row.episode));
    case EpisodeIdRole:
        return row.episode.id();
    case NumberRole:
        return row.number;
    case TitleRole:
        return row.episode.title();
    case OverviewRole:
        return row.episode.overview();
    case InWatchlistRole:
        return m_collections && m_collections->isInWatchlist(row.episode.id());
    default:
        return {};
    }
}

QHash<int, QByteArray> SeasonDialogState::roleNames() const
{
    return {
        { ItemRole, "item" },
        { EpisodeIdRole, "episodeId" },
        { NumberRole, "number" },
        { TitleRole, "title" },
        { OverviewRole, "overview" },
        { InWatchlistRole, "inWatchlist" },
    };
}

} // namespace vexa
