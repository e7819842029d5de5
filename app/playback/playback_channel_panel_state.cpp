/*
 * Supplies the player's channel list as a Qt list model with filters and a highlighted row.
 * channelEntries() turns live items into entries with a programme line, and setInputs() takes them
 * together with the current channel's id. That call and the setters for my list, category and
 * search end in rebuild(), which filters the entries into m_visible, resets the model and settles
 * the highlight. m_highlighted is a row of m_visible, or 0 when that is empty.
 */
#include "playback/playback_channel_panel_state.h"

#include "catalog/user_collections.h"
#include "core/json.h"
#include "shell/app_language.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace vexa {

QString PlaybackChannelEntry::categoryKey() const
{
    // A JSON array quotes both parts, so different pairs cannot give the same key; with a plain
    // separator "a|b" and "c" would collide with "a" and "b|c".
    return fromStd(Json::array({ toStd(sourceId), toStd(category) }).dump());
}

QString channelProgramme(const MediaContent &item, const EpgGuide *guide, const QDateTime &now)
{
    // The category stands in when the item has no guide id, no guide is given or nothing is on at
    // this moment.
    const QString category = item.metadata().category;
    if (item.epgId().isEmpty() || !guide)
        return category;
    const EpgNowNext nowNext = guide->at(item.epgId(), now);
    if (!nowNext.current)
        return category;
    // Whole minutes, rounded down: 90 seconds left reads as 1, and less than a minute as 0.
    const qint64 minutesLeft = now.msecsTo(nowNext.current->stop) / 60000;
    QString line
        = nowNext.current->title + u" • "_s + QString::number(minutesLeft) + u" dk kaldı"_s;
    if (nowNext.next)
        line += u" • Sıradaki: "_s + nowNext.next->title;
    return line;
}

QList<PlaybackChannelEntry> channelEntries(const QList<MediaContent> &liveItems,
    const std::function<bool(const MediaContent &)> &allows, const EpgGuide *guide,
    const UserCollections *collections, const QDateTime &now)
{
    QList<PlaybackChannelEntry> entries;
    for (const MediaContent &item : liveItems) {
        // An empty filter function lets every live item through.
        if (!item.isLive() || (allows && !allows(item)))
            continue;
        entries.append({ item.id(), item.title(), item.metadata().category,
            item.sourceId().value_or(QString()), channelProgramme(item, guide, now),
            collections && collections->isInList(item.id()) });
    }
    return entries;
}

PlaybackChannelPanelState::PlaybackChannelPanelState(QObject *parent)
    : QAbstractListModel(parent)
{
}

int PlaybackChannelPanelState::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which is a row, has no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant PlaybackChannelPanelState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PlaybackChannelEntry &entry = m_visible[index.row()];
    switch (role) {
    case IdRole:
        return entry.id;
    case Qt::DisplayRole:
    case TitleRole:
        return entry.title;
    case LineRole:
        return entry.programme.isEmpty() ? entry.category : entry.programme;
    case FavouriteRole:
        return entry.favourite;
    case CurrentRole:
        return entry.id == m_currentId;
    }
    return {};
}

QHash<int, QByteArray> PlaybackChannelPanelState::roleNames() const
{
    return { { IdRole, "channelId" }, { TitleRole, "title" }, { LineRole, "line" },
        { FavouriteRole, "favourite" }, { CurrentRole, "current" } };
}

void PlaybackChannelPanelState::setInputs(QList<PlaybackChannelEntry> entries, QString currentId)
{
    // The first call counts as a new channel even if its id is empty like the initial one. Must be
    // worked out before m_currentId is overwritten. A refresh with the same channel keeps the
    // user's filters and highlighted row.
    const bool newCurrent = !m_hasInputs || currentId != m_currentId;
    m_hasInputs = true;
    m_entries = std::move(entries);
    m_currentId = std::move(currentId);
    bool sync = false;
    if (newCurrent) {
        m_myList = false;
        m_search.clear();
        restoreCategory();
        sync = true;
    }
    // A category that vanished from the new entries is dropped, as it would leave an empty list
    // under a filter that categoryChoices() no longer offers.
    if (m_category) {
        const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(),
            [&](const PlaybackChannelEntry &entry) { return entry.categoryKey() == *m_category; });
        if (!known) {
            m_category.reset();
            sync = true;
        }
    }
    rebuild(sync);
}

void PlaybackChannelPanelState::restoreCategory()
{
    // Stays unset, meaning all channels, when the current channel is not among the entries.
    m_category.reset();
    for (const PlaybackChannelEntry &entry : std::as_const(m_entries))
        if (entry.id == m_currentId) {
            m_category = entry.categoryKey();
            return;
        }
}

void PlaybackChannelPanelState::setMyList(bool myList)
{
    if (m_myList == myList)
        return;
    m_myList = myList;
    rebuild(true);
}

void PlaybackChannelPanelState::setCategory(const QString &key)
{
    // The empty key is the value categoryChoices() gives for all channels, and is held as no
    // category.
    std::optional<QString> category;
    if (!key.isEmpty())
        category = key;
    if (category == m_category)
        return;
    m_category = category;
    rebuild(true);
}

void PlaybackChannelPanelState::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    rebuild(true);
}

void PlaybackChannelPanelState::rebuild(bool syncHighlight)
{
    const QString needle = m_search.trimmed().toLower();
    QList<PlaybackChannelEntry> visible;
    for (const PlaybackChannelEntry &entry : std::as_const(m_entries)) {
        // My list takes precedence over the category, which is kept and applies again once my list
        // is switched off.
        if (m_myList) {
            if (!entry.favourite)
                continue;
        } else if (m_category && entry.categoryKey() != *m_category) {
            continue;
        }
        // Title and programme are searched as one lower-case text, so "news sport" matches a title
        // ending in "News" whose programme starts with "Sport". A search of spaces alone filters
        // nothing.
        if (!needle.isEmpty() && !(entry.title + u' ' + entry.programme).toLower().contains(needle))
            continue;
        visible.append(entry);
    }
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
    const int previous = m_highlighted;
    // Syncing moves to the current channel, or to row 0 if the filter hides it. Otherwise the row
    // number is kept, not the channel, and clamped below: row 7 in a list cut to 5 becomes row 4.
    if (syncHighlight) {
        m_highlighted = 0;
        for (qsizetype i = 0; i < m_visible.size(); ++i)
            if (m_visible[i].id == m_currentId) {
                m_highlighted = int(i);
                break;
            }
    }
    m_highlighted
        = m_visible.isEmpty() ? 0 : std::clamp(m_highlighted, 0, int(m_visible.size()) - 1);
    // Sent only after the highlight is valid again, so handlers can read both. It follows every
    // rebuild, while the highlight signal needs a changed row.
    Q_EMIT filterChanged();
    if (previous != m_highlighted)
        Q_EMIT highlightedChanged();
}

QVariantList PlaybackChannelPanelState::categoryChoices() const
{
    QVariantList choices;
    choices.append(
        QVariantMap{ { u"value"_s, QString() }, { u"label"_s, qyText(u"Tüm kanallar"_s) } });
    // Distinct keys in order of first appearance.
    QList<const PlaybackChannelEntry *> keys;
    QSet<QString> seen;
    QHash<QString, int> keysPerName;
    for (const PlaybackChannelEntry &entry : m_entries) {
        const QString key = entry.categoryKey();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        keys.append(&entry);
        // Counts distinct sources of a name, not channels: forty "News" channels from one source
        // count as 1 and the label gets no number.
        ++keysPerName[entry.category];
    }
    // Sources are numbered within each category name, so two lists that
    // both carry "News" read "Liste 1" and "Liste 2".
    QHash<QString, int> numberInName;
    for (const PlaybackChannelEntry *entry : std::as_const(keys)) {
        const int number = ++numberInName[entry->category];
        // Entries without a category are still counted under the empty name, so two sources that
        // have them are numbered as well.
        QString label = entry->category.isEmpty() ? qyText(u"Diğer"_s) : entry->category;
        if (keysPerName.value(entry->category) >= 2)
            label += u" · "_s + qyText(u"Liste"_s) + u' ' + QString::number(number);
        choices.append(QVariantMap{ { u"value"_s, entry->categoryKey() }, { u"label"_s, label } });
    }
    return choices;
}

QString PlaybackChannelPanelState::emptyText() const
{
    if (!m_visible.isEmpty())
        return QString();
    return qyText(m_myList
            ? u"Listemde canlı kanal yok. Kanal kartına basılı tutarak ekleyebilirsin."_s
            : u"Eşleşen kanal bulunamadı."_s);
}

bool PlaybackChannelPanelState::moveHighlight(int delta)
{
    // False means an upward move had nowhere to go, even in an empty list, and lets the caller act
    // on it. A downward move at the last row returns true without changing anything.
    if (delta < 0 && m_highlighted == 0)
        return false;
    if (m_visible.isEmpty())
        return true;
    const int next = std::clamp(m_highlighted + delta, 0, int(m_visible.size()) - 1);
    if (next != m_highlighted) {
        m_highlighted = next;
        Q_EMIT highlightedChanged();
    }
    return true;
}

void PlaybackChannelPanelState::activateHighlighted()
{
    // rebuild() and moveHighlight() keep the row in range, so only an empty list has to be ruled
    // out.
    if (!m_visible.isEmpty())
        Q_EMIT selected(m_visible[m_highlighted].id);
}

void PlaybackChannelPanelState::activate(const QString &id)
{
    Q_EMIT selected(id);
}

qreal PlaybackChannelPanelState::revealOffset(qreal viewHeight) const
{
    // Never below 0, even when the rows do not fill the view, which also keeps the bounds of the
    // clamp in order.
    const qreal largest = std::max<qreal>(0, qreal(m_visible.size()) * kRowHeight - viewHeight);
    // Centres the highlighted row. Measured in rows, with 20 rows and a view of 5, row 10 gives 10
    // - (5 - 1) / 2 = 8, showing rows 8 to 12. Row 0 gives -2, clamped to 0, and row 19 gives 17,
    // clamped to 15.
    const qreal offset = m_highlighted * kRowHeight - (viewHeight - kRowHeight) / 2;
    return std::clamp<qreal>(offset, 0, largest);
}

} // namespace vexa
