/*
 * Holds the protection state in memory and decides from it what may be shown. The record is the
 * source: setRecord caches its two flags and changed() rebuilds the denied and allowed sets, so a
 * new record takes full effect only after both. publish() compares a snapshot with the previous
 * one and emits signals just for the values that differ. Catalogue entries are registered
 * separately and let resolve() map a media item to the entry that allows() judges.
 */
#include "parental/parental_controls.h"

#include "models/media_content.h"

#include <QDateTime>

#include <algorithm>

#include <limits>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

ParentalControls *g_instance = nullptr;

QSet<QString> stringSet(const Json &record, const char *key)
{
    QSet<QString> set;
    // Throws when the list is missing or holds anything but strings, so the record must have been
    // checked for shape before.
    for (const Json &value : record.at(key))
        set.insert(fromStd(value.get_ref<const std::string &>()));
    return set;
}

} // namespace

ParentalControls::ParentalControls(
    SecureStore &secure, PreferenceStore &preferences, Options options, QObject *parent)
    : QObject(parent)
    , m_storage(secure, preferences)
    , m_clock(std::move(options.clock))
    , m_iterations(options.iterations)
{
    m_administratorTimer.setSingleShot(true);
    // The window closes by time alone; this only tells observers when.
    connect(&m_administratorTimer, &QTimer::timeout, this, [this] {
        // The timer can end before the wall-clock deadline, for instance when the clock was set
        // back or the wait was clamped. The rights then still hold, and the timer is armed again
        // for the remainder.
        publish();
        if (isAdministrator())
            setAdministratorDeadline(m_administratorDeadline);
    });
}

ParentalControls::ParentalControls(
    SecureStore &secure, PreferenceStore &preferences, QObject *parent)
    : ParentalControls(secure, preferences, Options{}, parent)
{
}

ParentalControls::~ParentalControls()
{
    // Another instance may have been installed meanwhile; that one must stay in place.
    if (g_instance == this)
        g_instance = nullptr;
}

ParentalControls *ParentalControls::instance()
{
    return g_instance;
}

void ParentalControls::setInstance(ParentalControls *controls)
{
    g_instance = controls;
}

qint64 ParentalControls::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

bool ParentalControls::enabled() const
{
    return m_unavailable || m_recordEnabled;
}

bool ParentalControls::childMode() const
{
    return enabled() && m_recordChildMode;
}

void ParentalControls::setRecord(std::optional<Json> record)
{
    m_record = std::move(record);
    // These reads throw on a missing or mistyped member. The denied and allowed sets are not
    // touched here; they follow in changed().
    m_recordEnabled = m_record && m_record->at("enabled").get<bool>();
    m_recordChildMode = m_record && m_record->at("childMode").get<bool>();
}

bool ParentalControls::isAdministrator() const
{
    // The clock is asked on each call, so the rights end on time even if the timer is late. At the
    // deadline itself they are already gone.
    return !m_unavailable && m_administratorDeadline && *m_administratorDeadline > now();
}

int ParentalControls::waitSeconds() const
{
    if (!m_record)
        return 0;
    const qint64 blockedUntil = m_record->at("blockedUntil").get<qint64>();
    const qint64 present = now();
    if (blockedUntil <= present)
        return 0;
    const qint64 left = blockedUntil - present;
    // Rounds up: 1001 ms left gives 1 + 1 = 2 seconds, 1000 ms gives 1. Zero is therefore returned
    // only once the block is over.
    const qint64 seconds = left / 1000 + (left % 1000 != 0 ? 1 : 0);
    return int(qMin<qint64>(seconds, std::numeric_limits<int>::max()));
}

void ParentalControls::requireAdministrator() const
{
    if (!isAdministrator())
        throw ParentalStateError(u"PIN doğrulaması gerekli."_s);
}

void ParentalControls::setAdministratorDeadline(std::optional<qint64> deadline)
{
    m_administratorDeadline = deadline;
    if (!deadline) {
        m_administratorTimer.stop();
        return;
    }
    // A deadline already passed becomes 0, and the upper bound leaves room for the + 1 below. That
    // extra millisecond aims the timeout past the deadline: 300000 ms left starts 300001.
    const qint64 left
        = std::clamp<qint64>(*deadline - now(), 0, std::numeric_limits<int>::max() - 1);
    m_administratorTimer.start(int(left) + 1);
}

bool ParentalControls::allows(const ParentalEntry &entry) const
{
    // Must come before the enabled() test: until a record is read enabled() is false, and that
    // test would allow everything.
    if (!m_loaded || m_unavailable)
        return false;
    if (!enabled())
        return true;
    const auto &keys = entry.keys();
    // One granted key is enough: an entry with one key granted and another denied is allowed.
    if (!m_grants.isEmpty()) {
        for (const QString &key : keys) {
            if (m_grants.contains(key))
                return true;
        }
    }
    if (!m_denied.isEmpty()) {
        for (const QString &key : keys) {
            if (m_denied.contains(key))
                return false;
        }
    }
    // The child view works from an allow-list, so a category that was never listed is refused.
    if (childMode())
        return m_allowed.contains(entry.categoryKey());
    return true;
}

ParentalEntry ParentalControls::resolve(const MediaContent &item) const
{
    const auto it = m_aliases.constFind(item.id());
    if (it != m_aliases.cend() && !it->isEmpty()) {
        const QString source = item.sourceId().value_or(kLocalParentalSource.toString());
        for (const ParentalEntry &entry : *it) {
            if (entry.sourceId() == source)
                return entry;
        }
        // A single alias serves whatever source the item names. With several and no match, none
        // can be preferred, and a fresh entry is built.
        if (it->size() == 1)
            return it->first();
    }
    return ParentalEntry::media(item);
}

bool ParentalControls::allowsMedia(const MediaContent &item) const
{
    return allows(resolve(item));
}

void ParentalControls::registerEntries(const QList<ParentalEntry> &entries)
{
    m_inventory.clear();
    m_inventoryIndex.clear();
    m_aliases.clear();
    m_inventory.reserve(entries.size());
    m_inventoryIndex.reserve(entries.size());
    for (const ParentalEntry &entry : entries) {
        const std::pair<QString, QString> itemKey{ entry.sourceId(), entry.id() };
        const auto found = m_inventoryIndex.constFind(itemKey);
        // The size before the append is the position the new entry takes. A repeated source and id
        // replaces the entry in place, so the stored positions stay valid.
        if (found == m_inventoryIndex.cend()) {
            m_inventoryIndex.insert(itemKey, m_inventory.size());
            m_inventory.append(entry);
        } else {
            m_inventory[*found] = entry;
        }
        // Under one item id the item key differs only by source.
        QList<ParentalEntry> &aliases = m_aliases[entry.id()];
        const bool known = std::any_of(aliases.cbegin(), aliases.cend(),
            [&](const ParentalEntry &alias) { return alias.sourceId() == entry.sourceId(); });
        if (!known)
            aliases.append(entry);
    }
}

void ParentalControls::bindAlias(const QString &id, const ParentalEntry &entry)
{
    // Replaces every alias of the id; as the only one left, the entry is what resolve() returns
    // for any source.
    m_aliases.insert(id, QList<ParentalEntry>{ entry });
}

void ParentalControls::grant(const QString &key)
{
    requireAdministrator();
    m_grants.insert(key);
    changed(true);
}

void ParentalControls::lock()
{
    // All state is changed before changed() runs, because its signals reach listeners that read it
    // at once, such as the boundary comparing lock revisions.
    ++m_generation;
    setAdministratorDeadline(std::nullopt);
    m_grants.clear();
    ++m_lockRevision;
    changed(true);
}

void ParentalControls::changed(bool catalog)
{
    if (catalog)
        ++m_catalogRevision;
    // The sets and counters are updated before the first signal, so listeners already see the new
    // state.
    m_denied = m_record ? stringSet(*m_record, "denied") : QSet<QString>();
    m_allowed = m_record ? stringSet(*m_record, "allowed") : QSet<QString>();
    ++m_revision;
    publish();
    if (catalog)
        Q_EMIT catalogRevisionChanged();
    Q_EMIT revisionChanged();
}

void ParentalControls::publish()
{
    const Published next{
        .loaded = m_loaded,
        .unavailable = m_unavailable,
        .hasRecord = hasRecord(),
        .enabled = enabled(),
        .childMode = childMode(),
        .administrator = isAdministrator(),
        .lockRevision = m_lockRevision,
    };
    // Storing the new snapshot before emitting keeps a nested publish(), called from a listener,
    // from comparing with the old one and repeating signals.
    const Published previous = std::exchange(m_published, next);
    if (next.loaded != previous.loaded)
        Q_EMIT loadedChanged();
    if (next.unavailable != previous.unavailable)
        Q_EMIT unavailableChanged();
    if (next.hasRecord != previous.hasRecord)
        Q_EMIT hasRecordChanged();
    if (next.enabled != previous.enabled)
        Q_EMIT enabledChanged();
    if (next.childMode != previous.childMode)
        Q_EMIT childModeChanged();
    if (next.administrator != previous.administrator)
        Q_EMIT isAdministratorChanged();
    if (next.lockRevision != previous.lockRevision)
        Q_EMIT lockRevisionChanged();
}

} // namespace vexa
