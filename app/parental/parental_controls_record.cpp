// The stored half of ParentalControls: loading and committing the protection
// record, the operation chain, PIN configuration, verification with back-off
// and the record edits.

#include "parental/parental_controls.h"

#include "core/detached_task.h"
#include "parental/parental_secrets.h"

#include <QCoroFuture>
#include <QPointer>

#include <algorithm>
#include <unordered_set>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// Byte lengths that parseRecord() demands of salts and verifiers, and digit counts for the two
// codes. Changing one makes stored records, or codes already handed out, fail their check.
constexpr qsizetype kSaltBytes = 16;
constexpr qsizetype kVerifierBytes = 32;
constexpr qsizetype kPinDigits = 6;
constexpr qsizetype kRecoveryDigits = 20;
constexpr qint64 kFreeAttempts = 4;
constexpr qint64 kFirstBlockSeconds = 30;
constexpr qint64 kLongestBlockSeconds = 3600;

// Marked noreturn so that a caller can end a branch with it and return no value, as the catch
// block in requireInteger() does.
[[noreturn]] void invalidRecord()
{
    throw ParentalFormatError(QString::fromUtf16(parental_text::kInvalidRecord));
}

// Call this after a co_await and before touching a member: the object may have been destroyed
// while the coroutine was suspended, and only the QPointer kept in the coroutine frame still shows
// it.
void requireAlive(const QPointer<ParentalControls> &self)
{
    if (!self)
        throw CancelledError(u"İşlem iptal edildi."_s);
}

const Json &requireMember(const Json &record, const char *key)
{
    const Json *value = json::member(record, key);
    if (!value)
        invalidRecord();
    return *value;
}

// Translates the JSON layer's RecordFormatError, so that a bad number is reported with the same
// error as a bad string, boolean or array.
qint64 requireInteger(const Json &record, const char *key)
{
    try {
        return json::requiredInteger(record, key);
    } catch (const RecordFormatError &) {
        invalidRecord();
    }
}

void requireBoolean(const Json &record, const char *key)
{
    if (!requireMember(record, key).is_boolean())
        invalidRecord();
}

void requireStringArray(const Json &record, const char *key)
{
    const Json &value = requireMember(record, key);
    if (!value.is_array())
        invalidRecord();
    for (const Json &element : value) {
        if (!element.is_string())
            invalidRecord();
    }
}

void requireBase64(const Json &record, const char *key, qsizetype bytes)
{
    const Json &value = requireMember(record, key);
    // The type test has to come first, because get_ref() on a value that is not a string throws
    // the JSON library's own exception instead of the parental one.
    if (!value.is_string()
        || !parental::decodeBase64(fromStd(value.get_ref<const std::string &>()), bytes))
        invalidRecord();
}

// Accepts exactly the records this program writes, plus members it does not
// know; anything else could weaken a lock, so it is refused as a whole.
Json parseRecord(const QString &text)
{
    // Later code relies on these checks: stringMember() and authenticate() read members with at(),
    // get_ref() and get() and do not test their presence or type again.
    Json record;
    try {
        record = json::parse(text.toUtf8());
    } catch (const RecordFormatError &) {
        invalidRecord();
    }
    if (!record.is_object())
        invalidRecord();
    if (requireInteger(record, "version") != 1)
        invalidRecord();
    // The bounds also matter for authenticate(), which narrows this 64-bit value to int before
    // deriving a verifier.
    const qint64 iterations = requireInteger(record, "iterations");
    if (iterations < ParentalControls::kMinIterations
        || iterations > ParentalControls::kMaxIterations)
        invalidRecord();
    requireBoolean(record, "enabled");
    requireBoolean(record, "childMode");
    requireStringArray(record, "denied");
    requireStringArray(record, "allowed");
    requireBase64(record, "salt", kSaltBytes);
    requireBase64(record, "verifier", kVerifierBytes);
    requireBase64(record, "recoverySalt", kSaltBytes);
    requireBase64(record, "recoveryVerifier", kVerifierBytes);
    requireInteger(record, "attempts");
    requireInteger(record, "blockedUntil");
    return record;
}

QString stringMember(const Json &record, const char *key)
{
    return fromStd(record.at(key).get_ref<const std::string &>());
}

// The array as a set in first-insertion order, with keys added or removed.
Json updatedKeySet(const Json &array, const QStringList &keys, bool add)
{
    // The vector keeps the order while the set detects duplicates, including those already in the
    // stored array. With [a, b, a], adding c and b gives [a, b, c]; removing a from the same array
    // gives [b].
    std::vector<std::string> ordered;
    std::unordered_set<std::string> seen;
    for (const Json &element : array) {
        const auto &text = element.get_ref<const std::string &>();
        if (seen.insert(text).second)
            ordered.push_back(text);
    }
    if (add) {
        for (const QString &key : keys) {
            std::string text = toStd(key);
            if (seen.insert(text).second)
                ordered.push_back(std::move(text));
        }
    } else {
        std::unordered_set<std::string> removed;
        for (const QString &key : keys)
            removed.insert(toStd(key));
        std::erase_if(ordered, [&](const std::string &text) { return removed.contains(text); });
    }
    Json result = Json::array();
    for (std::string &text : ordered)
        result.push_back(std::move(text));
    return result;
}

// Maps consecutive failures to a block in seconds. Four failures cost nothing, the fifth gives 30,
// the sixth 60, the eleventh 1920; the twelfth would give 3840 and is cut to 3600, where it stays.
qint64 blockSeconds(qint64 failures)
{
    if (failures <= kFreeAttempts)
        return 0;
    // Capping the exponent at 7 keeps the shift defined however large the failure count grows; 30
    // << 7 already exceeds the longest block.
    const qint64 doublings = std::min<qint64>(failures - kFreeAttempts - 1, 7);
    return std::min(kFirstBlockSeconds << doublings, kLongestBlockSeconds);
}

} // namespace

ParentalControls::ChainTurn::ChainTurn(OneShot<void> previous, OneShot<void> own)
    : m_previous(previous)
    , m_own(own)
{
}

// Settling in the destructor passes the turn on however the operation ends, by return or by
// exception. Without it every later operation in the chain would wait forever.
ParentalControls::ChainTurn::~ChainTurn()
{
    m_own.settle();
}

OneShot<void> ParentalControls::settledShot()
{
    const OneShot<void> shot;
    shot.settle();
    return shot;
}

ParentalControls::ChainTurn ParentalControls::enterChain()
{
    // Swaps this operation's shot in as the new tail and waits for the old one, so operations run
    // one at a time in the order they entered. The swap must happen before the caller first
    // suspends, or two operations could wait on the same predecessor and run together.
    const OneShot<void> own;
    const OneShot<void> previous = std::exchange(m_chainTail, own);
    return ChainTurn(previous, own);
}

// Starts a read on the first call or on a retry; other calls join the read already under way or
// finished. It reports no failure itself: load() leaves that in m_unavailable.
QCoro::Task<> ParentalControls::initialize(bool retry)
{
    QPointer<ParentalControls> self(this);
    if (retry || !m_initialization) {
        const OneShot<void> done;
        m_initialization = done;
        runDetached(load(++m_loadGeneration, done));
    }
    // A retry while this one waits supersedes it; wait for the newest read.
    quint64 awaited = 0;
    do {
        awaited = m_loadGeneration;
        const OneShot<void> pending = *m_initialization;
        co_await pending;
    } while (self && awaited != m_loadGeneration);
}

// Reads the stored record and publishes the outcome. Only the newest generation may change state,
// so a slow older read cannot overwrite a later one, but each read settles its own shot so that
// its waiters wake and look again.
QCoro::Task<> ParentalControls::load(quint64 loadGeneration, OneShot<void> done)
{
    QPointer<ParentalControls> self(this);
    std::optional<Json> record;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QString>> reading = m_storage.read();
        const std::optional<QString> text = co_await std::move(reading);
        if (self) {
            // No text and no marker means protection was never set up, which is a valid state
            // without a record. A marker without text means a record has been lost and counts as a
            // failure.
            if (text)
                record = parseRecord(*text);
            else if (m_storage.hasMarker())
                throw ParentalFormatError(QString::fromUtf16(parental_text::kMissingRecord));
        }
    } catch (...) {
        // Everything is caught because an exception leaving here would skip done.settle() and
        // leave initialize() waiting.
        failed = true;
    }
    if (self && loadGeneration == m_loadGeneration) {
        // A failed read keeps the last good record in memory, but nothing of
        // it is used while unavailable.
        m_unavailable = failed;
        if (!failed)
            setRecord(std::move(record));
        m_loaded = true;
        changed(true);
    }
    done.settle();
}

// Stores a record and adopts it in memory only after reading back exactly the same text. Any
// failure makes the protection unavailable and locks it, since the stored state is then unknown;
// configure() and authenticate() refuse while that flag is set, and a successful load() clears it.
QCoro::Task<> ParentalControls::commit(Json record)
{
    QPointer<ParentalControls> self(this);
    const QString text = QString::fromUtf8(json::dump(record));
    try {
        // The marker goes first: if the program stops between the two steps, the next load() finds
        // a marker without a record and reports a failure instead of an unprotected state.
        m_storage.mark();
        QCoro::Task<> writing = m_storage.write(text);
        co_await std::move(writing);
        requireAlive(self);
        QCoro::Task<std::optional<QString>> reading = m_storage.read();
        const std::optional<QString> stored = co_await std::move(reading);
        requireAlive(self);
        if (!stored || *stored != text)
            throw ParentalStateError(QString::fromUtf16(parental_text::kWriteUnconfirmed));
        setRecord(std::move(record));
    } catch (...) {
        // This also catches the error from requireAlive(), in which case there is no object left
        // to update and the exception is just passed on.
        if (self) {
            m_unavailable = true;
            lock();
        }
        throw;
    }
}

// Takes back a record that was stored but must not stay in force: writes the
// previous record again, or, when there was none, removes the record and its
// marker so that the next start does not take it for a lost record.
QCoro::Task<> ParentalControls::withdraw(std::optional<Json> previous)
{
    QPointer<ParentalControls> self(this);
    if (previous) {
        QCoro::Task<> restoring = commit(std::move(*previous));
        co_await std::move(restoring);
        co_return;
    }
    try {
        QCoro::Task<> removing = m_storage.remove();
        co_await std::move(removing);
        requireAlive(self);
        QCoro::Task<std::optional<QString>> reading = m_storage.read();
        const std::optional<QString> stored = co_await std::move(reading);
        requireAlive(self);
        if (stored)
            throw ParentalStateError(QString::fromUtf16(parental_text::kWriteUnconfirmed));
        // The marker goes last, once the removal is confirmed. Dropping it earlier would make an
        // interrupted removal look like protection that was never set up.
        m_storage.unmark();
        setRecord(std::nullopt);
    } catch (...) {
        if (self) {
            m_unavailable = true;
            lock();
        }
        throw;
    }
}

// Sets the first PIN or replaces the current one, and returns a new recovery code. The record
// receives only salts and derived verifiers, so the returned string is the caller's one chance to
// show that code.
QCoro::Task<QString> ParentalControls::configure(QString pin)
{
    QPointer<ParentalControls> self(this);
    ChainTurn turn = enterChain();
    {
        const OneShot<void> previous = turn.previous();
        co_await previous;
    }
    requireAlive(self);
    if (!m_loaded || m_unavailable)
        throw ParentalStateError(u"Güvenli koruma kullanılamıyor."_s);
    // The first PIN needs no rights because there is no record to protect yet; replacing one does.
    // The test stands after the wait for the turn, so it sees the state left by earlier
    // operations.
    if (m_record)
        requireAdministrator();
    if (!parental::isDigits(pin, kPinDigits))
        throw ParentalFormatError(u"6 haneli PIN girin."_s);

    const QString salt = parental::randomSalt();
    const QString recoverySalt = parental::randomSalt();
    const QString recoveryCode = parental::randomRecoveryCode();
    // Snapshot taken before the slow derivation. A different value later means the operation was
    // overtaken: before the write it simply stops, after the write it has to be withdrawn.
    const quint64 generation = m_generation;
    const int iterations = m_iterations;

    QString verifier;
    QString recoveryVerifier;
    {
        // Both run at once.
        QCoro::Task<QString> pinDerivation
            = parental::deriveVerifierOffThread(pin, salt, iterations);
        QCoro::Task<QString> recoveryDerivation
            = parental::deriveVerifierOffThread(recoveryCode, recoverySalt, iterations);
        verifier = co_await std::move(pinDerivation);
        recoveryVerifier = co_await std::move(recoveryDerivation);
    }
    requireAlive(self);
    if (verifier.isEmpty() || recoveryVerifier.isEmpty())
        throw ParentalStateError(QString::fromUtf16(parental_text::kDerivationFailed));
    if (generation != m_generation)
        throw ParentalStateError(u"İşlem iptal edildi; tekrar deneyin."_s);

    // Starting from the old record keeps the child view, the denied and allowed keys and members
    // unknown to this program. The iteration count is replaced together with both verifiers,
    // because they are only valid for the count they were derived with.
    const std::optional<Json> previousRecord = m_record;
    Json record = previousRecord.value_or(Json::object());
    record["version"] = 1;
    record["iterations"] = iterations;
    record["enabled"] = true;
    if (!previousRecord) {
        record["childMode"] = false;
        record["denied"] = Json::array();
        record["allowed"] = Json::array();
    }
    record["salt"] = toStd(salt);
    record["verifier"] = toStd(verifier);
    record["recoverySalt"] = toStd(recoverySalt);
    record["recoveryVerifier"] = toStd(recoveryVerifier);
    record["attempts"] = 0;
    record["blockedUntil"] = 0;
    {
        QCoro::Task<> committing = commit(std::move(record));
        co_await std::move(committing);
    }
    requireAlive(self);

    if (generation != m_generation) {
        // A lock overtook the write. The viewer will be told that nothing
        // changed and will never see the new recovery code, so the new PIN
        // must not stay in force.
        QCoro::Task<> withdrawing = withdraw(previousRecord);
        co_await std::move(withdrawing);
        requireAlive(self);
        // Withdrawing puts the record back but does not touch the administrator window, so it is
        // closed here before listeners are told.
        setAdministratorDeadline(std::nullopt);
        changed(true);
        throw ParentalStateError(u"İşlem iptal edildi."_s);
    }
    setAdministratorDeadline(now() + kAdministratorWindowMs);
    m_grants.clear();
    changed(true);
    co_return recoveryCode;
}

// Checks a PIN or, with recovery set, the recovery code against its own salt and verifier. A
// refusal returns false, while a failed derivation or write throws, so callers can tell a wrong
// code from a broken store.
QCoro::Task<bool> ParentalControls::authenticate(QString code, bool recovery)
{
    QPointer<ParentalControls> self(this);
    ChainTurn turn = enterChain();
    {
        const OneShot<void> previous = turn.previous();
        co_await previous;
    }
    if (!self || !m_loaded || m_unavailable || !m_record || waitSeconds() >= 1)
        co_return false;
    // A code of the wrong shape is turned away before derivation and does not count as a failed
    // attempt.
    if (!parental::isDigits(code, recovery ? kRecoveryDigits : kPinDigits))
        co_return false;

    // A copy, because m_record may be replaced while the derivation runs off the thread.
    const Json record = *m_record;
    const QString salt = stringMember(record, recovery ? "recoverySalt" : "salt");
    const QString expected = stringMember(record, recovery ? "recoveryVerifier" : "verifier");
    const int iterations = int(record.at("iterations").get<qint64>());
    const quint64 generation = m_generation;

    QString derived;
    {
        QCoro::Task<QString> derivation = parental::deriveVerifierOffThread(code, salt, iterations);
        derived = co_await std::move(derivation);
    }
    if (!self || generation != m_generation)
        co_return false;
    // A reload that failed meanwhile leaves nothing to verify against.
    if (m_unavailable || !m_record)
        co_return false;
    if (derived.isEmpty())
        throw ParentalStateError(QString::fromUtf16(parental_text::kDerivationFailed));

    const bool match = parental::verifiersEqual(derived, expected);
    const qint64 attempts = record.at("attempts").get<qint64>();
    // Both codes share one counter, and a match with either resets it. The count stays at the
    // largest value instead of overflowing.
    const qint64 failures
        = match ? 0 : (attempts == std::numeric_limits<qint64>::max() ? attempts : attempts + 1);
    const qint64 block = match ? 0 : blockSeconds(failures);
    Json updated = record;
    updated["attempts"] = failures;
    // The block is in seconds and the clock in milliseconds: with 4 stored attempts, another
    // failure makes 5, the block is 30 and the end is now() + 30000. Zero means no block.
    updated["blockedUntil"] = block > 0 ? now() + block * 1000 : 0;
    {
        // The counter is stored before the answer is given, so restarting the program does not
        // reset the back-off.
        QCoro::Task<> committing = commit(std::move(updated));
        co_await std::move(committing);
    }
    if (!self)
        co_return false;
    // A lock during the write wins over a correct code: the counter is reset, but no administrator
    // window opens.
    const bool accepted = match && generation == m_generation;
    if (accepted)
        setAdministratorDeadline(now() + kAdministratorWindowMs);
    changed(false);
    co_return accepted;
}

// Common path of the record edits: wait for the turn, check rights, change a copy, commit it. If
// the commit throws, m_record still holds the old values and the grants are kept.
QCoro::Task<> ParentalControls::edit(Edit change)
{
    QPointer<ParentalControls> self(this);
    ChainTurn turn = enterChain();
    {
        const OneShot<void> previous = turn.previous();
        co_await previous;
    }
    requireAlive(self);
    // Checked when the turn comes, not when the edit was queued, so an edit that waited past the
    // end of the administrator window is refused.
    requireAdministrator();
    if (!m_record)
        throw ParentalStateError(u"Güvenli koruma kullanılamıyor."_s);
    Json record = *m_record;
    change(record);
    {
        QCoro::Task<> committing = commit(std::move(record));
        co_await std::move(committing);
    }
    requireAlive(self);
    m_grants.clear();
    changed(true);
}

QCoro::Task<> ParentalControls::setEnabled(bool enabled)
{
    // The lambda is moved into edit()'s parameter and lives in that coroutine's frame, so it must
    // hold its values by copy; this function has returned by the time it may run.
    return edit([enabled](Json &record) { record["enabled"] = enabled; });
}

QCoro::Task<> ParentalControls::setChildMode(bool childMode)
{
    return edit([childMode](Json &record) { record["childMode"] = childMode; });
}

QCoro::Task<> ParentalControls::setDenied(QString key, bool locked)
{
    return setDeniedKeys(QStringList{ std::move(key) }, locked);
}

QCoro::Task<> ParentalControls::setDeniedKeys(QStringList keys, bool locked)
{
    return edit([keys = std::move(keys), locked](Json &record) {
        // The new array is computed from the record as it stands at this edit's turn, so edits
        // queued one after another add up instead of overwriting each other.
        record["denied"] = updatedKeySet(record.at("denied"), keys, locked);
    });
}

QCoro::Task<> ParentalControls::setAllowed(QString categoryKey, bool allowed)
{
    return edit([key = std::move(categoryKey), allowed](Json &record) {
        record["allowed"] = updatedKeySet(record.at("allowed"), QStringList{ key }, allowed);
    });
}

} // namespace vexa
