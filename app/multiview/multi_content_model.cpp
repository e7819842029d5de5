/*
 * Turns a short list of catalogue entries into rows for QML views. Entries arrive as a whole list
 * through setEntries, which resets the model instead of working out single row changes. A view
 * takes the role names from roleNames and reads values through data, while at hands out a row's
 * item directly. The subtitle choice made at construction decides what the subtitle role answers.
 */
#include "multiview/multi_content_model.h"

#include "shell/app_language.h"

using namespace Qt::StringLiterals;

namespace vexa {

QString multiKindLabel(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Live:
        return qyText(u"Canlı TV"_s);
    case MediaKind::Movie:
        return qyText(u"Filmler"_s);
    case MediaKind::Series:
        return qyText(u"Diziler"_s);
    }
    return {};
}

MultiContentModel::MultiContentModel(Subtitle subtitle, QObject *parent)
    : QAbstractListModel(parent)
    , m_subtitle(subtitle)
{
}

void MultiContentModel::setEntries(CatalogEntryList entries)
{
    // Compared before the move, because m_entries holds the new list afterwards. Swapping 24
    // entries for 24 others resets the rows but sends no countChanged.
    const bool countChanges = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

int MultiContentModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no rows below it.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant MultiContentModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CatalogEntry &entry = *m_entries.at(index.row());
    const MediaContent &item = entry.content();
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(item));
    case IdRole:
        return item.id();
    case Qt::DisplayRole:
    case TitleRole:
        return item.title();
    case SubtitleRole:
        if (m_subtitle == Subtitle::Location)
            return entry.location();
        // The outer QString makes the concatenation a plain string before it enters the QVariant.
        return QString(
            multiKindLabel(entry.metadata().kind) + u" • "_s + entry.metadata().category);
    case ArtworkRole:
        return item.artworkUri();
    case KindRole:
        return int(entry.metadata().kind);
    case LiveRole:
        return entry.metadata().kind == MediaKind::Live;
    }
    return {};
}

QHash<int, QByteArray> MultiContentModel::roleNames() const
{
    return {
        { ItemRole, "item" },
        { IdRole, "itemId" },
        { TitleRole, "title" },
        { SubtitleRole, "subtitle" },
        { ArtworkRole, "artwork" },
        { KindRole, "kind" },
        { LiveRole, "live" },
    };
}

MediaItem MultiContentModel::at(int row) const
{
    // Row -1 or a row past the end gives a default item.
    if (row < 0 || row >= m_entries.size())
        return {};
    return MediaItem(m_entries.at(row)->content());
}

} // namespace vexa
