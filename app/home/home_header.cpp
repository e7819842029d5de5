/*
 * Chooses the item in the home's header and answers the actions on it. Focus and live selection
 * are stored as ids, and updateHeader resolves them against the current lists, so an id that is no
 * longer listed simply falls through to the next choice. The chosen item and its mode, "vod" or
 * "live", are kept, and headerChanged is emitted only when one of them differs. The header's play
 * and multi-view calls return a task the interface can await.
 */
#include "home/home_screen_state.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// The header's preview awaits the action only to know when to reopen; the
// action reports its own failures, so one that escapes is logged here and
// the preview reopens all the same.
QCoro::Task<> settled(QCoro::Task<> action)
{
    try {
        co_await std::move(action);
    } catch (const std::exception &error) {
        qWarning() << "header action failed:" << error.what();
    } catch (...) {
        qWarning() << "header action failed";
    }
}

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

// Tries the focused item, which may be a live channel here, then the first item that is not live,
// then the first of the list. A list of live channels alone therefore still yields one; an empty
// list yields none.
std::optional<MediaContent> HomeScreenState::featured(
    const CatalogEntryList &items, const std::optional<QString> &focusedId)
{
    if (items.isEmpty())
        return std::nullopt;
    if (focusedId) {
        for (const CatalogEntry *entry : items) {
            if (hasId(entry->content(), *focusedId))
                return entry->content();
        }
    }
    for (const CatalogEntry *entry : items) {
        if (entry->metadata().kind != MediaKind::Live)
            return entry->content();
    }
    return items.first()->content();
}

std::optional<MediaContent> HomeScreenState::headerLiveChannel() const
{
    const CatalogEntryList &live = m_index.entriesForKind(MediaKind::Live);
    if (live.isEmpty())
        return std::nullopt;
    // A remembered channel that is missing from the index falls back to the first live one,
    // without the id being cleared.
    if (m_homeLiveId) {
        for (const CatalogEntry *entry : live) {
            if (hasId(entry->content(), *m_homeLiveId))
                return entry->content();
        }
    }
    return live.first()->content();
}

// Order of choice: the focused film or series among the search results, the live channel, then the
// first result that is not live. If none exists, mode and item are both empty.
void HomeScreenState::updateHeader()
{
    const CatalogEntryList items = homeSearchResults();
    std::optional<MediaContent> shown;
    QString mode;
    if (m_focusedId) {
        for (const CatalogEntry *entry : items) {
            if (entry->metadata().kind != MediaKind::Live
                && hasId(entry->content(), *m_focusedId)) {
                shown = entry->content();
                mode = u"vod"_s;
                break;
            }
        }
    }
    if (!shown) {
        if (std::optional<MediaContent> channel = headerLiveChannel()) {
            shown = channel;
            mode = u"live"_s;
        }
    }
    if (!shown) {
        for (const CatalogEntry *entry : items) {
            if (entry->metadata().kind != MediaKind::Live) {
                shown = entry->content();
                mode = u"vod"_s;
                break;
            }
        }
    }
    // Compares the whole item, not just its id, so fresh details for the same item still reach the
    // header.
    const bool same = mode == m_headerMode
        && ((shown && m_headerItem && *shown == *m_headerItem) || (!shown && !m_headerItem));
    if (same)
        return;
    m_headerMode = mode;
    m_headerItem = shown;
    Q_EMIT headerChanged();
}

MediaItem HomeScreenState::headerItem() const
{
    return m_headerItem ? MediaItem(*m_headerItem) : MediaItem();
}

void HomeScreenState::focusItem(const MediaItem &item)
{
    if (!item.isValid())
        return;
    // Focus on a live channel leaves the header alone, but its metadata is still fetched ahead
    // below.
    if (!item.isLive()) {
        const QString id = item.id();
        if (m_focusedId != id) {
            m_focusedId = id;
            updateHeader();
        }
    }
    prefetchMetadata(item.get());
}

void HomeScreenState::selectHomeLive(const MediaItem &item)
{
    if (!item.isValid())
        return;
    const QString id = item.id();
    if (m_homeLiveId == id)
        return;
    // updateHeader prefers the focused item to the channel, so the focus must be cleared for the
    // channel to show.
    m_focusedId.reset();
    m_homeLiveId = id;
    updateHeader();
}

QCoro::QmlTask HomeScreenState::playHeaderChannel(const MediaItem &channel)
{
    // An invalid item gets a task that is already finished, so an awaiting caller goes on at once.
    if (!channel.isValid())
        return QCoro::QmlTask(nothing());
    return QCoro::QmlTask(settled(play(channel.get())));
}

QCoro::QmlTask HomeScreenState::openHeaderMultiView(const MediaItem &channel)
{
    if (!channel.isValid())
        return QCoro::QmlTask(nothing());
    return QCoro::QmlTask(settled(openMultiLive(channel.get())));
}

} // namespace vexa
