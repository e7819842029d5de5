/*
 * Keeps the slots, the active and expanded tile, full screen and the search of a page showing
 * several items at once. Slot edits go through assign, chooseFor, remove or setSlotCount and end
 * in changed(), which raises the revision and emits one signal for the slot properties. Searches
 * read the index taken from the services or set directly, and fill two models owned by this
 * object. Playing an item and changing the window are coroutines that can outlast a user action,
 * so they copy or guard what they need across the wait.
 */
#include "multiview/multi_live_screen_state.h"

#include "catalog/library_catalog.h"
#include "core/detached_task.h"
#include "multiview/multi_view_layout.h"
#include "multiview/view_callback.h"
#include "platform/host_channel.h"
#include "platform/host_services.h"
#include "shell/app_services.h"

#include <QJSEngine>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {
constexpr int kNoticeMs = 4000;

const CatalogIndex &emptyIndex()
{
    static const CatalogIndex index;
    return index;
}

// The guard is taken by value, so it lives in the coroutine and turns null if the services are
// destroyed.
QCoro::Task<bool> windowFullscreen(QPointer<AppServices> services, bool fullscreen)
{
    if (!services)
        co_return false;
    co_return co_await services->host().window().setFullscreen(fullscreen);
}
// Takes the call by value: the destructor starts this, and the copy has to outlive the object it
// came from.
QCoro::Task<> leaveFullscreen(MultiLiveScreenState::WindowCall call)
{
    co_await call(false);
}

// Without a QML engine for the owner the item cannot be converted, and the handler gets no
// arguments.
QJSValueList itemArguments(QObject *owner, const MediaContent &item)
{
    QJSEngine *engine = qjsEngine(owner);
    if (!engine)
        return {};
    return { engine->toScriptValue(MediaItem(item)) };
}
} // namespace

MultiLiveScreenState::MultiLiveScreenState(QObject *parent)
    : QObject(parent)
    , m_suggestions(new MultiContentModel(MultiContentModel::Subtitle::KindAndCategory, this))
    , m_searchResults(new MultiContentModel(MultiContentModel::Subtitle::Location, this))
{
    m_noticeTimer.setSingleShot(true);
    m_noticeTimer.setInterval(kNoticeMs);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
        m_notice.clear();
        Q_EMIT noticeChanged();
    });
}

MultiLiveScreenState::~MultiLiveScreenState()
{
    // Leaving the page must not leave the window in full screen; nobody
    // waits for the answer.
    if (m_gridFullscreen && m_window)
        runDetached(leaveFullscreen(m_window));
}

AppServices *MultiLiveScreenState::services() const
{
    return m_services;
}

void MultiLiveScreenState::setServices(AppServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    if (services) {
        // The catalogue as it stands when the page opens; a later
        // replacement of the home's catalogue does not reach this page.
        if (services->catalog())
            m_ownIndex = services->catalog()->index();
        // A window call that is already set stays in place; only an empty one is replaced by the
        // services' window.
        if (!m_window) {
            QPointer<AppServices> guard(services);
            m_window = [guard](bool fullscreen) { return windowFullscreen(guard, fullscreen); };
        }
    }
    refreshSuggestions();
    Q_EMIT servicesChanged();
}

void MultiLiveScreenState::setIndex(CatalogIndex index)
{
    m_ownIndex = std::move(index);
    refreshSuggestions();
}

// Returns a reference, so the fallback is a static empty index rather than a temporary.
const CatalogIndex &MultiLiveScreenState::index() const
{
    return m_ownIndex ? *m_ownIndex : emptyIndex();
}

MediaItem MultiLiveScreenState::firstItem() const
{
    return m_slots[0] ? MediaItem(*m_slots[0]) : MediaItem();
}

void MultiLiveScreenState::setFirstItem(const MediaItem &item)
{
    // The first item is placed once, when the slots are made.
    if (m_slotsMade || !item.isValid())
        return;
    m_slotsMade = true;
    m_slots[0] = item.get();
    changed();
}

void MultiLiveScreenState::setPlayHandler(const QJSValue &handler)
{
    m_playHandler = handler;
    Q_EMIT playHandlerChanged();
}

// An out-of-range slot answers a static empty optional, so callers can hold the reference without
// checking the slot first.
const std::optional<MediaContent> &MultiLiveScreenState::slotContent(int slot) const
{
    static const std::optional<MediaContent> none;
    return slot >= 0 && slot < kSlots ? m_slots[slot] : none;
}

MediaItem MultiLiveScreenState::slotItem(int slot) const
{
    const auto &content = slotContent(slot);
    return content ? MediaItem(*content) : MediaItem();
}

void MultiLiveScreenState::changed()
{
    ++m_revision;
    Q_EMIT slotsChanged();
}

// Picks the first empty slot among those shown, then adds a slot, and only when all four are
// filled replaces the active one. With two slots shown and both filled, the item goes to slot 2
// and the count becomes 3.
void MultiLiveScreenState::assign(const MediaItem &item)
{
    if (!item.isValid())
        return;
    // From here on a first item set later is ignored and cannot overwrite this choice.
    m_slotsMade = true;
    std::optional<int> target;
    for (int slot = 0; slot < m_slotCount && !target; ++slot)
        if (!m_slots[slot])
            target = slot;
    // The old count is the index of the slot being added, hence the post-increment.
    if (!target && m_slotCount < kSlots)
        target = m_slotCount++;
    if (!target)
        target = m_activeSlot;
    m_slots[*target] = item.get();
    m_activeSlot = *target;
    changed();
}

// Slots that are not shown are refused, which keeps those above the count empty.
void MultiLiveScreenState::chooseFor(int slot, const MediaItem &item)
{
    if (!item.isValid() || slot < 0 || slot >= m_slotCount)
        return;
    m_slotsMade = true;
    m_slots[slot] = item.get();
    m_activeSlot = slot;
    changed();
}

// Empties the slot without moving the others or lowering the count. If it was active, the first
// filled slot takes over, or slot 0 when none is left.
void MultiLiveScreenState::remove(int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    m_slots[slot].reset();
    if (m_expandedSlot == slot)
        m_expandedSlot.reset();
    if (m_activeSlot == slot) {
        m_activeSlot = 0;
        for (int other = 0; other < kSlots; ++other) {
            if (m_slots[other]) {
                m_activeSlot = other;
                break;
            }
        }
    }
    changed();
}

// Packs the filled slots to the front in their order before changing the count, so no item lands
// in a hidden slot. With items in slots 0 and 2 and slot 2 active, a count of 2 moves the second
// item to slot 1 and makes that active. A count of 1 is refused with a notice to remove one.
bool MultiLiveScreenState::setSlotCount(int count)
{
    // The current count answers true with nothing changed; a count outside 1 to 4 answers false.
    if (count < 1 || count > kSlots || count == m_slotCount)
        return count == m_slotCount;
    QList<MediaContent> assigned;
    int activePosition = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!m_slots[slot])
            continue;
        if (slot == m_activeSlot)
            activePosition = int(assigned.size());
        assigned.append(*m_slots[slot]);
    }
    if (count < assigned.size()) {
        showNotice(u"Önce "_s + QString::number(assigned.size() - count) + u" yayını kaldırın."_s);
        return false;
    }
    for (int slot = 0; slot < kSlots; ++slot)
        m_slots[slot] = slot < assigned.size() ? std::optional(assigned[slot]) : std::nullopt;
    m_slotCount = count;
    m_expandedSlot.reset();
    // The position is still -1 if the active slot was empty; slot 0 becomes active then.
    m_activeSlot = std::max(activePosition, 0);
    changed();
    return true;
}

void MultiLiveScreenState::select(int slot)
{
    if (slot < 0 || slot >= kSlots || slot == m_activeSlot)
        return;
    m_activeSlot = slot;
    changed();
}

// The tile reports how it was built: an expanded one collapses whatever its slot number, another
// one takes over the expansion.
void MultiLiveScreenState::toggleExpanded(int slot, bool builtExpanded)
{
    if (builtExpanded)
        m_expandedSlot.reset();
    else if (slot >= 0 && slot < m_slotCount)
        m_expandedSlot = slot;
    changed();
}

void MultiLiveScreenState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

QCoro::Task<> MultiLiveScreenState::openFullscreenTask(int slot)
{
    const auto &content = slotContent(slot);
    if (!content || m_busy)
        co_return;
    // Copied because the slot may be reassigned or emptied while the player is open.
    const MediaContent item = *content;
    setBusy(true);
    // The page may be destroyed during the wait, so busy is cleared through this guard and not
    // through this.
    QPointer<MultiLiveScreenState> self(this);
    try {
        if (m_play)
            co_await m_play(item);
        else
            co_await callViewHandler(this, m_playHandler, itemArguments(this, item));
    } catch (...) {
        if (self)
            self->setBusy(false);
        // Busy is cleared first, so a failed start does not block the next one, and the caller
        // still gets the error.
        throw;
    }
    if (self)
        self->setBusy(false);
}

void MultiLiveScreenState::openFullscreen(int slot)
{
    runDetached(openFullscreenTask(slot));
}

QCoro::Task<> MultiLiveScreenState::setGridFullscreenTask(bool fullscreen)
{
    if (m_gridFullscreen == fullscreen)
        co_return;
    // The flag and signal come before the host call, so the grid changes at once without waiting
    // for the window. No member is touched after the await.
    m_gridFullscreen = fullscreen;
    if (fullscreen && m_expandedSlot) {
        m_expandedSlot.reset();
        changed();
    }
    Q_EMIT gridFullscreenChanged();
    if (!m_window)
        co_return;
    try {
        co_await m_window(fullscreen);
    } catch (const HostChannelError &) {
        // The host could not change the window; the grid stays as chosen.
    }
}

void MultiLiveScreenState::setGridFullscreen(bool fullscreen)
{
    runDetached(setGridFullscreenTask(fullscreen));
}

bool MultiLiveScreenState::interceptBack()
{
    if (!m_gridFullscreen)
        return false;
    setGridFullscreen(false);
    return true;
}

void MultiLiveScreenState::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    // Refreshed before the signal, so handlers of searchTextChanged already find the matching
    // suggestions.
    refreshSuggestions();
    Q_EMIT searchTextChanged();
}

QString MultiLiveScreenState::heading() const
{
    return m_searchText.isEmpty() ? u"İçerik önerileri"_s : u"Arama sonuçları"_s;
}

void MultiLiveScreenState::refreshSuggestions()
{
    const CatalogIndex &catalog = index();
    // Blank text, including only spaces, lists the first 24 catalogue entries instead of
    // searching.
    CatalogEntryList found = m_searchText.trimmed().isEmpty()
        ? catalog.entries().mid(0, kSuggestionCount)
        : catalog.search(m_searchText).mid(0, kSuggestionCount);
    m_suggestions->setEntries(std::move(found));
}

void MultiLiveScreenState::searchFor(const QString &query)
{
    m_searchResults->setEntries(index().search(query).mid(0, kSearchPageCount));
}

void MultiLiveScreenState::showNotice(const QString &text)
{
    m_notice = text;
    // Starting a running timer restarts it, so a new notice gets its full four seconds.
    m_noticeTimer.start();
    Q_EMIT noticeChanged();
}

// A narrow page keeps 24 units free. A wide one gives the grid 58 percent within limits: 1200
// gives 696, 1000 is raised from 580 to 640, and 1800 is cut from 1044 to 980.
double MultiLiveScreenState::gridMaxWidth(double pageWidth)
{
    if (!wideAt(pageWidth))
        return pageWidth - 24;
    return std::clamp(pageWidth * 0.58, 640.0, 980.0);
}

double MultiLiveScreenState::gridAspect(int count, bool stacked)
{
    return multiViewAspect(count, stacked);
}

QVariantList MultiLiveScreenState::tileRects(int count, bool stacked, double width, double height)
{
    // Each rectangle is wrapped in a variant so that QML can read the list.
    QVariantList rects;
    const QList<QRectF> placed = multiViewRects(count, stacked, QSizeF(width, height));
    for (const QRectF &rect : placed)
        rects.append(rect);
    return rects;
}

} // namespace vexa
