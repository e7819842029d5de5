/*
 * Feeds the lists of the home page: shelves, continue-watching cards and catalogue entries, each
 * kept as a stored list whose role values are worked out when a view asks for them. A setter swaps
 * the stored list inside a model reset or a row-keeping replace, and those helpers also report the
 * count change. After that, data() checks the index and reads the row behind it. The role numbers
 * in data() and the names in roleNames() form one contract with the delegates, so they have to
 * change together. The free functions format positions and labels for the rows and compare item
 * ids.
 */
#include "home/home_models.h"

#include "shell/app_language.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace vexa {

int HomeListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is itself a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(size());
}

void HomeShelfListModel::setShelves(QList<HomeShelf> shelves)
{
    QList<MediaItemListModel *> old;
    resetRows([&] {
        // m_models is left empty here and refilled with one model per shelf in the same order.
        // data() depends on that pairing when it uses one row number for both lists.
        old = std::exchange(m_models, {});
        m_shelves = std::move(shelves);
        for (const HomeShelf &shelf : std::as_const(m_shelves)) {
            // This list is the parent, so the card models still in use are freed along with it.
            auto *model = new MediaItemListModel(this);
            model->setItems(shelf.items);
            m_models.append(model);
        }
    });
    // Delegates of the old rows may still hold their models until the
    // reset has been handled.
    for (MediaItemListModel *model : old)
        model->deleteLater();
}

QVariant HomeShelfListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const HomeShelf &shelf = m_shelves.at(index.row());
    switch (role) {
    case KeyRole:
        return shelf.key;
    case TitleRole:
        return shelf.title;
    case ItemsRole:
        return QVariant::fromValue(m_models.at(index.row()));
    case LiveRole:
        // The first item decides for the whole shelf. An empty shelf is not live, and that test
        // has to come first because first() needs an element.
        return !shelf.items.isEmpty() && shelf.items.first().isLive();
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeShelfListModel::roleNames() const
{
    return { { KeyRole, "shelfKey" }, { TitleRole, "title" }, { ItemsRole, "items" },
        { LiveRole, "live" } };
}

void HomeContinueModel::setEntries(QList<HomeContinueEntry> entries)
{
    resetRows([&] { m_entries = std::move(entries); });
}

QVariant HomeContinueModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const HomeContinueEntry &entry = m_entries.at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(entry.item));
    case IdRole:
        return entry.item.id();
    case TitleRole:
        return entry.item.title();
    case ArtworkRole: {
        const QString backdrop = entry.item.backdropUri();
        // The backdrop is preferred; the artwork address fills in when there is none.
        return backdrop.isEmpty() ? entry.item.artworkUri() : backdrop;
    }
    case RatioRole:
        return entry.progress.ratio();
    case WatchStateRole:
        return watchStateText(entry.progress);
    case LiveRole:
        return entry.item.isLive();
    default:
        return {};
    }
}

QHash<int, QByteArray> HomeContinueModel::roleNames() const
{
    return { { ItemRole, "item" }, { IdRole, "itemId" }, { TitleRole, "title" },
        { ArtworkRole, "artworkUri" }, { RatioRole, "ratio" }, { WatchStateRole, "watchState" },
        { LiveRole, "live" } };
}

QString formatPosition(std::chrono::milliseconds position)
{
    // Whole seconds, rounded down and never below zero. 725,999 ms gives 725 s and "12:05";
    // 3,725,000 ms gives 1 hour, 62 % 60 = 2 minutes and 5 seconds, so "1:02:05".
    const qint64 totalSeconds = std::max<qint64>(0, position.count() / 1000);
    const qint64 hours = totalSeconds / 3600;
    const qint64 minutes = (totalSeconds / 60) % 60;
    const qint64 seconds = totalSeconds % 60;
    const QString tail
        = u"%1:%2"_s.arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + u':' + tail : tail;
}

QString watchStateText(const PlaybackProgress &progress)
{
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (progress.duration.count() <= 0)
        return formatPosition(duration_cast<milliseconds>(progress.position)) + u" izlendi"_s;
    // A position of 610 s in a duration of 600 s would leave -10 s; the clamp makes it 0 and the
    // text starts with "00:00".
    const auto left
        = std::max(progress.duration - progress.position, decltype(progress.duration)(0));
    return formatPosition(duration_cast<milliseconds>(left)) + u" kaldı"_s;
}

void CatalogEntryListModel::setEntries(CatalogIndex index, CatalogEntryList entries)
{
    // The new count is taken before the lambda moves the list away, as replaceRows() needs it
    // before the change runs.
    replaceRows(entries.size(), [&] {
        // Index and entries change in one step because the entries are pointers that belong to
        // this index.
        m_index = std::move(index);
        m_entries = std::move(entries);
    });
}

MediaItem CatalogEntryListModel::at(int row) const
{
    // Callable from QML with any number, such as -1 for no selection; a row outside the list gives
    // an empty MediaItem.
    if (row < 0 || row >= m_entries.size())
        return {};
    return MediaItem(m_entries.at(row)->content());
}

QVariant CatalogEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index))
        return {};
    const CatalogEntry &entry = *m_entries.at(index.row());
    switch (role) {
    case ItemRole:
        return QVariant::fromValue(MediaItem(entry.content()));
    case IdRole:
        return entry.content().id();
    case TitleRole:
        return entry.content().title();
    case ArtworkRole:
        return entry.content().artworkUri();
    case LocationRole:
        return entry.location();
    case LiveRole:
        return entry.metadata().kind == MediaKind::Live;
    case KindRole:
        return int(entry.metadata().kind);
    case HomeLocationRole:
        return homeLocationLabel(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogEntryListModel::roleNames() const
{
    return { { ItemRole, "item" }, { IdRole, "itemId" }, { TitleRole, "title" },
        { ArtworkRole, "artworkUri" }, { LocationRole, "location" }, { LiveRole, "live" },
        { KindRole, "kind" }, { HomeLocationRole, "homeLocation" } };
}

QString homeLocationLabel(const CatalogEntry &entry)
{
    const CatalogMetadata &metadata = entry.metadata();
    QString text = qyText(label(metadata.kind)) + u" › "_s + metadata.category;
    if (metadata.kind == MediaKind::Series)
        text += u" › "_s + metadata.title;
    return text;
}

bool hasId(const MediaContent &item, const QString &id)
{
    const QByteArrayView digest = item.idDigest();
    if (!digest.isEmpty() && id.size() == 64) {
        // Two hex digits make one byte, so 64 characters are compared as 32 bytes. fromHex()
        // accepts both letter cases, so the toLower() test keeps an upper-case spelling from
        // matching.
        const QByteArray wanted = QByteArray::fromHex(id.toLatin1());
        return wanted.size() == 32 && QByteArrayView(wanted) == digest && id == id.toLower();
    }
    // Items without a digest, and ids of another length, are compared as text.
    return item.id() == id;
}

} // namespace vexa
