/*
 * Turns immutable catalogue records into values and a list model that QML can bind to. An item
 * holds an optional record together with metadata inferred from it once in the constructor, so the
 * two are either both present or both absent, and the getters answer plain empty values for
 * absence. Kind, category, production title, season and episode come from the inferred metadata,
 * other values straight from the record. The list model stores bare records and wraps a row in an
 * item only when a view asks.
 */
#include "models/media_item.h"

namespace vexa {

namespace {

// Maps none to -1, so season 0 stays distinct from no season.
int orNone(const std::optional<qint64> &value)
{
    return value ? int(*value) : -1;
}

} // namespace

// The metadata is read from m_content because the parameter has been moved from by then; this
// relies on m_content being declared before m_metadata.
MediaItem::MediaItem(MediaContent content)
    : m_content(std::move(content))
    , m_metadata(m_content->metadata())
{
}

QString MediaItem::id() const
{
    return m_content ? m_content->id() : QString();
}

QString MediaItem::title() const
{
    return m_content ? m_content->title() : QString();
}

QString MediaItem::displayTitle() const
{
    if (!m_content)
        return {};
    // Episodes of a series share the production title; when the inference found none, the record's
    // own title is shown instead.
    if (m_metadata->kind == MediaKind::Series && !m_metadata->title.isEmpty())
        return m_metadata->title;
    return m_content->title();
}

QString MediaItem::subtitle() const
{
    return m_content ? m_content->subtitle() : QString();
}

QString MediaItem::uri() const
{
    return m_content ? m_content->uri() : QString();
}

int MediaItem::kind() const
{
    // An empty item answers Movie (1), because 0 would read as live.
    return m_metadata ? int(m_metadata->kind) : int(MediaKind::Movie);
}

bool MediaItem::isLive() const
{
    // Testing m_content is enough to read m_metadata, since they are set together.
    return m_content && m_metadata->kind == MediaKind::Live;
}

QString MediaItem::category() const
{
    return m_metadata ? m_metadata->category : QString();
}

QString MediaItem::productionTitle() const
{
    return m_metadata ? m_metadata->title : QString();
}

int MediaItem::seasonNumber() const
{
    return m_metadata ? orNone(m_metadata->seasonNumber) : -1;
}

int MediaItem::episodeNumber() const
{
    return m_metadata ? orNone(m_metadata->episodeNumber) : -1;
}

QString MediaItem::artworkUri() const
{
    return m_content ? m_content->artworkUri() : QString();
}

QString MediaItem::backdropUri() const
{
    return m_content ? m_content->backdropUri() : QString();
}

QString MediaItem::trailerUri() const
{
    return m_content ? m_content->trailerUri() : QString();
}

QString MediaItem::youtubeTrailerKey() const
{
    return m_content ? m_content->youtubeTrailerKey() : QString();
}

QString MediaItem::overview() const
{
    return m_content ? m_content->overview() : QString();
}

int MediaItem::releaseYear() const
{
    // A stored 0 and an absent year look the same to the view.
    return m_content ? int(m_content->releaseYear().value_or(0)) : 0;
}

double MediaItem::rating() const
{
    return m_content ? m_content->rating().value_or(0.0) : 0.0;
}

QStringList MediaItem::genres() const
{
    return m_content ? m_content->genres() : QStringList();
}

QString MediaItem::director() const
{
    return m_content ? m_content->director() : QString();
}

QString MediaItem::metadataSource() const
{
    return m_content ? m_content->metadataSource() : QString();
}

qint64 MediaItem::durationMs() const
{
    // The record counts microseconds and the cast drops the remainder: 1999 µs gives 1 ms.
    return m_content
        ? std::chrono::duration_cast<std::chrono::milliseconds>(m_content->duration()).count()
        : 0;
}

qint64 MediaItem::runtimeMs() const
{
    return m_content
        ? std::chrono::duration_cast<std::chrono::milliseconds>(m_content->metadataRuntime())
              .count()
        : 0;
}

QString MediaItem::sourceId() const
{
    return m_content ? m_content->sourceId().value_or(QString()) : QString();
}

QString MediaItem::epgId() const
{
    return m_content ? m_content->epgId() : QString();
}

int MediaItem::colorValue() const
{
    // Narrowing keeps the low 32 bits, so 0xFF000000 comes out as -16777216.
    return m_content ? int(m_content->colorValue()) : 0;
}

bool MediaItem::operator==(const MediaItem &other) const
{
    // The metadata is derived from the record and need not be compared; two empty items are equal.
    return m_content == other.m_content;
}

MediaItemListModel::MediaItemListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void MediaItemListModel::setItems(QList<MediaContent> items)
{
    // Sizes must be compared before the move replaces the old list; the signal waits until the
    // reset is over, so handlers read the new rows.
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int MediaItemListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant MediaItemListModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows out of range and indexes of other models, which at() below depends on.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MediaContent &content = m_items.at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(content));
    case IdRole:
        return content.id();
    case TitleRole:
    case Qt::DisplayRole:
        return MediaItem(content).displayTitle();
    case SubtitleRole:
        return content.subtitle();
    case ArtworkRole:
        return content.artworkUri();
    case KindRole:
        // Inferred again on each request, as the model keeps no metadata.
        return int(content.metadata().kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> MediaItemListModel::roleNames() const
{
    // Replaces the base class's names, so delegates see these six only.
    return {
        { ItemRole, "item" },
        { IdRole, "itemId" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { ArtworkRole, "artworkUri" },
        { KindRole, "kind" },
    };
}

MediaItem MediaItemListModel::at(int row) const
{
    // A row such as -1 for no selection gives an empty item.
    if (row < 0 || row >= m_items.size())
        return {};
    return MediaItem(m_items.at(row));
}

} // namespace vexa
