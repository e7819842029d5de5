/*
 * Runs the parental lock against a harness with a scripted secure store, a preference store and a
 * clock the tests move by hand, then checks both the answers given and the JSON left in the store.
 * A typical test stores a record, calls load, authenticates and edits, and compares; edits need a
 * successful authentication first. Helpers above the class build altered records, entries and the
 * lock keys derived from them. The recurring rule is that doubt locks: a damaged, lost, unreadable
 * or unconfirmed record reports itself as unavailable and enabled and refuses content. A second
 * controls object made by the same harness stands for a restart, because the store, preferences
 * and clock carry over.
 */
#include "parental_fixture.h"

#include "models/media_content.h"
#include "platform/chunked_secure_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

// A record of the fixture with one member replaced or removed (a null value
// removes it).
Json fixtureWith(const char *key, const Json &value)
{
    Json record = fixtureRecord();
    if (value.is_null())
        record.erase(key);
    else
        record[key] = value;
    return record;
}

QString text(const Json &value)
{
    return QString::fromUtf8(json::dump(value));
}

// The title differs from the one episode() sets, so a match between a media item and an entry must
// come from the id and the source.
MediaContent mediaItem(const QString &id, std::optional<QString> sourceId)
{
    MediaContentFields fields;
    fields.id = id;
    fields.title = u"Başlık"_s;
    fields.sourceId = std::move(sourceId);
    return MediaContent(std::move(fields));
}

// The argument counts decoded bytes, not characters: 15 bytes encode to 20 characters and 33 to
// 44. The text stays well-formed base64, so a row built with it fails on length alone.
std::string base64Of(qsizetype bytes)
{
    return QByteArray(bytes, 'x').toBase64().toStdString();
}

// Series and category are the same for all callers; the arguments vary just the source and the id.
// Tests that need distinct item keys therefore have to change one of these two.
ParentalEntry episode(const QString &source = u"src-1"_s, const QString &id = u"ep-1"_s)
{
    return ParentalEntry({ .id = id,
        .sourceId = source,
        .sourceName = u"Ev"_s,
        .title = u"Kuzey 1"_s,
        .category = u"Yerli Diziler"_s,
        .kind = u"series"_s,
        .seriesTitle = u"Kuzey"_s });
}

// Turns the short names used in the data tables into real keys of the entry. A name other than the
// first three gives the item key, which is how "item" is handled.
QString keyOf(const ParentalEntry &entry, const QString &which)
{
    if (which == u"source"_s)
        return entry.sourceKey();
    if (which == u"category"_s)
        return entry.categoryKey();
    if (which == u"series"_s)
        return entry.seriesKey();
    return entry.itemKey();
}

Json keysOf(const ParentalEntry &entry, const QStringList &which)
{
    // Starting from an explicit array keeps an empty list as [] in the record. A default Json
    // would be null, and the lists must be arrays to load.
    Json keys = Json::array();
    for (const QString &w : which)
        keys.push_back(toStd(keyOf(entry, w)));
    return keys;
}

} // namespace

class ParentalControlsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Redirects the standard paths to Qt's test locations, so the run does not touch the user's
    // own settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void malformedRecordsLeaveEverythingLocked_data()
    {
        QTest::addColumn<QString>("text");
        // Serialises the altered record at once, because the column holds raw text. That lets rows
        // that are no JSON at all share the table with damaged records.
        const auto row = [](const char *name, const Json &record) {
            QTest::newRow(name) << QString::fromUtf8(json::dump(record));
        };
        QTest::newRow("not JSON") << u"{\"version\":1,"_s;
        QTest::newRow("an array") << u"[]"_s;
        row("version 2", fixtureWith("version", 2));
        row("version as text", fixtureWith("version", "1"));
        // 999 and 2000001 lie one step outside the accepted range; iterationBoundsAreInclusive
        // covers 1000 and 2000000 from the inside.
        row("iterations 999", fixtureWith("iterations", 999));
        row("iterations 2000001", fixtureWith("iterations", 2000001));
        // 1000.0 is within the range, so this row turns on the type of the number: a whole value
        // written as a real is still refused.
        row("iterations as a real", fixtureWith("iterations", 1000.0));
        row("enabled as text", fixtureWith("enabled", "true"));
        // The null argument makes fixtureWith erase the member, so this row tests absence and not
        // a JSON null.
        row("childMode missing", fixtureWith("childMode", nullptr));
        row("blockedUntil missing", fixtureWith("blockedUntil", nullptr));
        row("blockedUntil as a real", fixtureWith("blockedUntil", 1.5));
        row("attempts as text", fixtureWith("attempts", "0"));
        row("salt missing", fixtureWith("salt", nullptr));
        // One valid string beside the number shows that the whole record is rejected; the reader
        // may not drop the bad element and keep the rest, as that could lose a lock.
        row("number in denied", fixtureWith("denied", Json::array({ "source:x", 1 })));
        row("allowed not an array", fixtureWith("allowed", "category:x"));
        row("short salt", fixtureWith("salt", base64Of(15)));
        row("long verifier", fixtureWith("verifier", base64Of(33)));
        row("short recovery salt", fixtureWith("recoverySalt", base64Of(8)));
        row("recovery verifier not base64", fixtureWith("recoveryVerifier", "not base64!"));
        // Deep nesting would exhaust the stack of the record's later walks.
        QString deep = text(fixtureRecord());
        // Cuts the closing brace so that another member can be appended, then closes the object
        // again. The result is a complete record whose one oddity is the depth of "later".
        deep.chop(1);
        deep += u",\"later\":"_s + QString(100000, u'[') + QString(100000, u']') + u'}';
        QTest::newRow("unknown member nested 100,000 arrays deep") << deep;
        // A reader that stops at the NUL would see a complete, valid record. The row demands that
        // what follows is noticed and the record refused.
        QTest::newRow("bytes after a NUL") << text(fixtureRecord()) + QChar(0) + u"{}"_s;
    }

    void malformedRecordsLeaveEverythingLocked()
    {
        QFETCH(QString, text);
        ParentalHarness h;
        // The text goes straight into the inner store because h.store takes a Json value, which
        // several rows could not be expressed as.
        h.scripted.inner.entries.insert(recordKey(), text);
        h.load();
        ParentalControls &c = *h.controls;
        QVERIFY(c.loaded());
        // Loading has finished, yet the state is unavailable and enabled at once. That pair is
        // what keeps content refused when the settings cannot be read.
        QVERIFY(c.unavailable());
        QVERIFY(c.enabled());
        QVERIFY(!c.allows(episode()));
        QVERIFY(!h.authenticate());
        QCOMPARE(failureOf(c.configure(u"123456"_s)), u"Güvenli koruma kullanılamıyor."_s);
        // Neither the failed authentication nor the refused configure may write, so the damaged
        // record stays as it was for a later retry.
        QCOMPARE(h.scripted.writes, 0);
    }

    void iterationBoundsAreInclusive_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::newRow("lowest") << 1000;
        QTest::newRow("highest") << 2000000;
    }

    void iterationBoundsAreInclusive()
    {
        QFETCH(int, iterations);
        ParentalHarness h;
        // The fixture's verifier does not fit these counts, so the test stops at loading and does
        // not authenticate. It also spares the run two million rounds of derivation.
        h.store(fixtureWith("iterations", iterations));
        h.load();
        QVERIFY(!h.controls->unavailable());
        QVERIFY(h.controls->enabled());
    }

    void verificationUsesTheRecordsOwnIterationCount()
    {
        // The fixture was derived by Python with 1000 iterations.
        ParentalHarness h;
        h.loadFixture();
        // The second argument selects the recovery code instead of the PIN. Both have their own
        // salt and verifier in the record.
        QVERIFY(h.authenticate(kPin));
        QVERIFY(h.authenticate(kRecoveryCode, true));
        // Six digits have the shape of a PIN, so this is refused by comparison and not by format:
        // the start of the recovery code must not work as a PIN.
        QVERIFY(!h.authenticate(kRecoveryCode.left(6)));

        // The verifier still belongs to 1000 rounds, so with 1001 in the record the correct PIN
        // must fail. If the code used a fixed count instead, it would pass here. New controls are
        // needed because a loaded object does not read the store again on a plain load.
        h.store(fixtureWith("iterations", 1001));
        h.controls = h.create();
        h.load();
        QVERIFY(!h.authenticate(kPin));
    }

    void markerDecidesWhatAnEmptyStoreMeans()
    {
        ParentalHarness h;
        h.load();
        QVERIFY(!h.controls->unavailable());
        QVERIFY(!h.controls->enabled());
        QVERIFY(h.controls->allows(episode()));

        ParentalHarness lost;
        // The marker is a boolean in the preferences under the record's key, and says that a
        // record was once written. With it set, an empty store means a lost record and locks;
        // without it, protection was never set up and everything is allowed.
        lost.preferences->setBoolean(recordKey(), true);
        lost.load();
        QVERIFY(lost.controls->unavailable());
        QVERIFY(lost.controls->enabled());
        QVERIFY(!lost.controls->allows(episode()));

        // Only a retry that reads a good record opens it again.
        lost.store(fixtureRecord());
        lost.load();
        QVERIFY(lost.controls->unavailable());
        // Passing true forces a new read. The plain load above leaves the earlier result standing
        // even though a good record is now in the store.
        await(lost.controls->initialize(true));
        QVERIFY(!lost.controls->unavailable());
        QVERIFY(lost.controls->allows(episode()));
    }

    void failingStoreLeavesProtectionUnavailable()
    {
        ParentalHarness h;
        h.scripted.inner.failReads = true;
        h.load();
        QVERIFY(h.controls->unavailable());
        QVERIFY(h.controls->enabled());
        QVERIFY(!h.controls->isAdministrator());
    }

    void everyCallerSharesOneRead()
    {
        ParentalHarness h;
        h.store(fixtureRecord());
        // Both calls are made before either is awaited, so the second finds the first still under
        // way and has to join it instead of starting its own read.
        auto first = h.controls->initialize();
        auto second = h.controls->initialize();
        await(std::move(first));
        await(std::move(second));
        QCOMPARE(h.scripted.reads, 1);
        await(h.controls->initialize(true));
        QCOMPARE(h.scripted.reads, 2);
    }

    void failuresBackOff_data()
    {
        // Up to the fourth failure there is no block. From the fifth on it lasts 30 seconds
        // doubled per further failure, capped at an hour: the 11th gives 30 x 64 = 1920, while the
        // 12th would give 3840 and is cut to 3600.
        QTest::addColumn<int>("failuresBefore");
        QTest::addColumn<int>("blockSeconds");
        QTest::newRow("1st") << 0 << 0;
        QTest::newRow("4th") << 3 << 0;
        QTest::newRow("5th") << 4 << 30;
        QTest::newRow("6th") << 5 << 60;
        QTest::newRow("7th") << 6 << 120;
        QTest::newRow("8th") << 7 << 240;
        QTest::newRow("9th") << 8 << 480;
        QTest::newRow("10th") << 9 << 960;
        QTest::newRow("11th") << 10 << 1920;
        QTest::newRow("12th") << 11 << 3600;
        QTest::newRow("30th") << 29 << 3600;
    }

    void failuresBackOff()
    {
        QFETCH(int, failuresBefore);
        QFETCH(int, blockSeconds);
        ParentalHarness h;
        // Seeding the count in the record reaches a late failure with a single attempt, and shows
        // that the count survives a restart.
        h.store(fixtureWith("attempts", failuresBefore));
        h.load();
        QVERIFY(!h.authenticate(u"000000"_s));
        const Json stored = *h.stored();
        QCOMPARE(stored.at("attempts").get<int>(), failuresBefore + 1);
        // blockedUntil is a point on the millisecond clock, or 0 when there is no block. The LL
        // suffix makes the product 64-bit before it is added to the clock.
        QCOMPARE(stored.at("blockedUntil").get<qint64>(),
            blockSeconds ? h.clock + blockSeconds * 1000LL : 0);
        QCOMPARE(h.controls->waitSeconds(), blockSeconds);
    }

    void blockRefusesWithoutCountingAndACorrectCodeResets()
    {
        ParentalHarness h;
        h.loadFixture();
        for (int i = 0; i < 4; ++i)
            QVERIFY(!h.authenticate(u"111111"_s));
        QCOMPARE(h.controls->waitSeconds(), 0);
        // A recovery code shares the counter.
        QVERIFY(!h.authenticate(u"11111111111111111111"_s, true));
        QCOMPARE(h.controls->waitSeconds(), 30);

        const int writes = h.scripted.writes;
        // The PIN is correct, yet the block comes first. It writes nothing and leaves the count at
        // 5, so trying during a block does not lengthen it.
        QVERIFY(!h.authenticate(kPin));
        QCOMPARE(h.scripted.writes, writes);
        QCOMPARE(h.stored()->at("attempts").get<int>(), 5);

        // This leaves 999 ms of the 30,000, which waitSeconds rounds up to 1. Rounding down would
        // show no wait while codes are still refused.
        h.clock += 29'001;
        QCOMPARE(h.controls->waitSeconds(), 1);
        QVERIFY(!h.authenticate(kPin));
        // The clock now stands exactly at blockedUntil, and that moment already counts as free.
        h.clock += 999;
        QCOMPARE(h.controls->waitSeconds(), 0);
        QVERIFY(h.authenticate(kRecoveryCode, true));
        QCOMPARE(h.stored()->at("attempts").get<int>(), 0);
        QCOMPARE(h.stored()->at("blockedUntil").get<qint64>(), 0);
        QVERIFY(h.controls->isAdministrator());
    }

    // These inputs fail on shape, so they cost no attempt; a typing slip cannot bring on the
    // block. A PIN is exactly six ASCII digits and a recovery code twenty.
    void malformedCodesAreRefusedWithoutCounting_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("recovery");
        QTest::newRow("five digits") << u"24681"_s << false;
        QTest::newRow("seven digits") << u"2468100"_s << false;
        QTest::newRow("letters") << u"24681a"_s << false;
        // A pattern that ends in a plain dollar sign can match before a final newline, which would
        // let this through as six digits.
        QTest::newRow("trailing newline") << u"246810\n"_s << false;
        // These six characters are decimal digits to Unicode, and QChar::isDigit accepts them, so
        // the check has to compare with the ASCII range.
        QTest::newRow("Arabic-Indic digits") << u"٢٤٦٨١٠"_s << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("recovery code as PIN") << kRecoveryCode << false;
        QTest::newRow("PIN as recovery code") << kPin << true;
        QTest::newRow("19 digits") << kRecoveryCode.left(19) << true;
    }

    void malformedCodesAreRefusedWithoutCounting()
    {
        QFETCH(QString, code);
        QFETCH(bool, recovery);
        ParentalHarness h;
        h.loadFixture();
        QVERIFY(!h.authenticate(code, recovery));
        // A counted failure would be stored, so zero writes proves that the attempt counter was
        // left alone.
        QCOMPARE(h.scripted.writes, 0);
    }

    void administratorWindowLastsFiveMinutes()
    {
        ParentalHarness h;
        h.loadFixture();
        QVERIFY(!h.controls->isAdministrator());
        QVERIFY(h.authenticate());
        // The window is 300,000 ms and its end is exclusive: at 299,999 the administrator is still
        // in, one millisecond later no longer. Moving the clock is enough; no timer has to fire.
        h.clock += 299'999;
        QVERIFY(h.controls->isAdministrator());
        h.clock += 1;
        QVERIFY(!h.controls->isAdministrator());
        // grant throws straight from the call, while setEnabled and configure deliver the same
        // kind of refusal through the result that failureOf awaits.
        QVERIFY_THROWS_EXCEPTION(ParentalStateError, h.controls->grant(u"item:x"_s));
        QCOMPARE(failureOf(h.controls->setEnabled(false)), u"PIN doğrulaması gerekli."_s);
        QCOMPARE(failureOf(h.controls->configure(u"123456"_s)), u"PIN doğrulaması gerekli."_s);
    }

    void firstConfigureWritesAFreshRecord()
    {
        ParentalHarness h;
        h.load();
        // A badly shaped PIN is refused without spoiling the state: the next configure on the same
        // object still succeeds as the first one.
        QCOMPARE(failureOf(h.controls->configure(u"12345"_s)), u"6 haneli PIN girin."_s);
        const QString code = await(h.controls->configure(u"135790"_s));
        QCOMPARE(code.size(), 20);
        QVERIFY(std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); }));
        QVERIFY(h.marker());
        QVERIFY(h.controls->isAdministrator());
        QVERIFY(h.controls->enabled());

        const Json record = *h.stored();
        QStringList order;
        for (const auto &member : record.items())
            order << fromStd(member.key());
        // Pins the order of the members in the stored text as well as their names, so a change in
        // either shows up here.
        QCOMPARE(order,
            (QStringList{ u"version"_s, u"iterations"_s, u"enabled"_s, u"childMode"_s, u"denied"_s,
                u"allowed"_s, u"salt"_s, u"verifier"_s, u"recoverySalt"_s, u"recoveryVerifier"_s,
                u"attempts"_s, u"blockedUntil"_s }));
        QCOMPARE(record.at("iterations").get<int>(), 1000);
        QCOMPARE(record.at("childMode").get<bool>(), false);
        // PIN and recovery code must not share a salt, so the two verifiers are derived
        // independently.
        QVERIFY(record.at("salt") != record.at("recoverySalt"));

        // What was written verifies from a fresh start.
        h.controls = h.create();
        h.load();
        QVERIFY(!h.controls->unavailable());
        QVERIFY(h.authenticate(u"135790"_s));
        QVERIFY(h.authenticate(code, true));
    }

    void reconfigureKeepsUnknownMembersAndKeyOrder()
    {
        ParentalHarness h;
        const Json fixture = fixtureRecord();
        Json record;
        // Rebuilds the fixture member by member to place "note" in the middle. Appended at the
        // end, it could not show that an unknown member keeps its position when the record is
        // rewritten.
        for (const auto &member : fixture.items()) {
            record[member.key()] = member.value();
            if (member.key() == "enabled")
                record["note"] = "ebeveyn";
        }
        record["childMode"] = true;
        record["denied"] = { "source:a", "item:b" };
        record["allowed"] = { "category:c" };
        record["attempts"] = 3;
        // A nested object with an integer and a real checks that unknown data passes through with
        // its structure and number types unchanged.
        record["later"] = { { "nested", Json::array({ 1, 2.5 }) } };
        h.store(record);
        h.load();
        QVERIFY(h.authenticate());

        const QString code = await(h.controls->configure(u"112233"_s));
        const Json written = *h.stored();
        QStringList before, after;
        for (const auto &member : record.items())
            before << fromStd(member.key());
        for (const auto &member : written.items())
            after << fromStd(member.key());
        // configure replaces the secrets and resets the counters inside the existing record.
        // Building a new record instead would drop the two unknown members and the lists, and
        // would change this order.
        QCOMPARE(after, before);
        QCOMPARE(text(written.at("note")), u"\"ebeveyn\""_s);
        QCOMPARE(text(written.at("later")), text(record.at("later")));
        QCOMPARE(text(written.at("childMode")), u"true"_s);
        QCOMPARE(text(written.at("denied")), text(record.at("denied")));
        QCOMPARE(text(written.at("allowed")), text(record.at("allowed")));
        QCOMPARE(written.at("attempts").get<int>(), 0);
        QCOMPARE(written.at("blockedUntil").get<qint64>(), 0);
        QVERIFY(written.at("verifier") != record.at("verifier"));

        h.controls->lock();
        QVERIFY(!h.authenticate(kPin));
        QVERIFY(h.authenticate(u"112233"_s));
        QVERIFY(h.authenticate(code, true));
    }

    void lockDuringDerivationCountsForNothing()
    {
        ParentalHarness h;
        h.loadFixture();
        auto verifying = h.controls->authenticate(kPin, false);
        // The derivation runs on a worker; its result can only arrive through
        // the event loop, so this lock lands while it runs.
        h.controls->lock();
        QVERIFY(!await(std::move(verifying)));
        QVERIFY(!h.controls->isAdministrator());
        // The PIN was correct, but the cancelled attempt is stored neither as a success nor as a
        // failure.
        QCOMPARE(h.scripted.writes, 0);

        QVERIFY(h.authenticate());
        const Json before = *h.stored();
        auto configuring = h.controls->configure(u"999999"_s);
        h.controls->lock();
        // Here the lock arrives before anything has been written, so the old record simply stays.
        // The next two tests cover a lock during the write, where a record has to be taken back.
        QCOMPARE(failureOf(std::move(configuring)), u"İşlem iptal edildi; tekrar deneyin."_s);
        QCOMPARE(text(*h.stored()), text(before));
    }

    // A lock that lands while configure writes must not leave a PIN in force
    // whose recovery code the viewer will never see.
    void lockDuringCommitKeepsThePreviousProtection()
    {
        ParentalHarness h;
        h.loadFixture();
        QVERIFY(h.authenticate());
        const Json before = *h.stored();
        // The hook fires inside the write, after the derivation is done, which is the latest
        // moment a lock can interrupt configure before it returns its code.
        h.scripted.onNextWrite = [&h] { h.controls->lock(); };
        QCOMPARE(failureOf(h.controls->configure(u"999999"_s)), u"İşlem iptal edildi."_s);
        // The new record had reached the store, so equality here means that the old one was put
        // back.
        QCOMPARE(text(*h.stored()), text(before));
        QVERIFY(!h.controls->unavailable());
        QVERIFY(!h.controls->isAdministrator());
        QVERIFY(!h.authenticate(u"999999"_s));
        QVERIFY(h.authenticate(kPin));
    }

    void lockDuringFirstCommitLeavesNoProtection()
    {
        ParentalHarness h;
        h.load();
        h.scripted.onNextWrite = [&h] { h.controls->lock(); };
        QCOMPARE(failureOf(h.controls->configure(u"999999"_s)), u"İşlem iptal edildi."_s);
        // There was no earlier record to restore, so both the record and its marker have to go. A
        // marker left behind would make the next start report a lost record and lock everything.
        QVERIFY(!h.stored());
        QVERIFY(!h.marker());
        QVERIFY(!h.controls->hasRecord());
        QVERIFY(!h.controls->enabled());

        // The next start must not take the withdrawn record for a lost one.
        h.controls = h.create();
        h.load();
        QVERIFY(!h.controls->unavailable());
        QVERIFY(!h.controls->enabled());
    }

    void readBackMismatchLocksEverything()
    {
        ParentalHarness h;
        h.loadFixture();
        QVERIFY(h.authenticate());
        // Taken before the failure so that the later check proves exactly one lock, not merely
        // some change.
        const int lockRevision = h.controls->lockRevision();
        // The write itself succeeds; just the reading back differs. What is in force is then
        // unknown, so the controls lock and end the administrator window rather than trust either
        // version.
        h.scripted.corruptReads = true;
        QCOMPARE(failureOf(h.controls->setChildMode(true)),
            QString::fromUtf16(parental_text::kWriteUnconfirmed));
        QVERIFY(h.controls->unavailable());
        QVERIFY(h.controls->enabled());
        QVERIFY(!h.controls->isAdministrator());
        QCOMPARE(h.controls->lockRevision(), lockRevision + 1);
        QVERIFY(!h.controls->allows(episode()));
        QCOMPARE(
            failureOf(h.controls->configure(u"123456"_s)), u"Güvenli koruma kullanılamıyor."_s);
    }

    void unsavableMarkerStopsBeforeTheWrite()
    {
        ParentalHarness h;
        // A directory where the INI file should be: the store cannot save.
        const QString blocked = h.dir.filePath(u"blocked.ini"_s);
        QVERIFY(QDir().mkpath(blocked));
        // The controls made with the harness belong to the earlier preferences, so they are
        // created again before loading.
        h.preferences = std::make_unique<PreferenceStore>(blocked);
        h.controls = h.create();
        h.load();
        QCOMPARE(failureOf(h.controls->configure(u"123456"_s)),
            QString::fromUtf16(parental_text::kMarkerNotSaved));
        // The marker has to be saved before the record. With the order reversed, a record could
        // exist without its marker, and losing it later would look like protection that was never
        // set up.
        QCOMPARE(h.scripted.writes, 0);
        QVERIFY(h.controls->unavailable());
    }

    void failedWriteLocksAndReachesTheCaller()
    {
        ParentalHarness h;
        h.loadFixture();
        h.scripted.inner.failWrites = true;
        // The PIN is correct, but success has to be stored to reset the counter. When that fails,
        // the caller gets an error instead of a plain false, and no administrator window opens.
        QVERIFY(!failureOf(h.controls->authenticate(kPin, false)).isEmpty());
        QVERIFY(h.controls->unavailable());
        QVERIFY(!h.controls->isAdministrator());
    }

    void operationsRunOneAfterAnother()
    {
        ParentalHarness h;
        h.loadFixture();
        // Both copy the record; run side by side the second would overwrite
        // the first's count.
        auto first = h.controls->authenticate(u"000000"_s, false);
        auto second = h.controls->authenticate(u"000001"_s, false);
        auto edit = h.controls->setEnabled(false);
        auto third = h.controls->authenticate(kPin, false);
        QVERIFY(!await(std::move(first)));
        QVERIFY(!await(std::move(second)));
        // The edit was queued behind two wrong codes and ahead of the right one, so it finds no
        // administrator. Its failure does not stop the operation queued after it.
        QCOMPARE(failureOf(std::move(edit)), u"PIN doğrulaması gerekli."_s);
        QVERIFY(await(std::move(third)));
        QCOMPARE(h.stored()->at("attempts").get<int>(), 0);
        // Two counted failures and one reset make three writes; the refused edit adds none.
        QCOMPARE(h.scripted.writes, 3);
    }

    void editsKeepSetsInInsertionOrder()
    {
        ParentalHarness h;
        h.loadFixture();
        QVERIFY(h.authenticate());
        await(h.controls->setDenied(u"a"_s, true));
        await(h.controls->setDenied(u"b"_s, true));
        // Denying a key again is no error and neither duplicates it nor moves it to the end.
        await(h.controls->setDenied(u"a"_s, true));
        QCOMPARE(text(h.stored()->at("denied")), u"[\"a\",\"b\"]"_s);
        // Of the three keys, "a" is already present and keeps its place; "c" and "d" are appended
        // in the order given.
        await(h.controls->setDeniedKeys({ u"c"_s, u"a"_s, u"d"_s }, true));
        QCOMPARE(text(h.stored()->at("denied")), u"[\"a\",\"b\",\"c\",\"d\"]"_s);
        // Removing "x", which is not in the list, is accepted, and the keys that remain keep their
        // order.
        await(h.controls->setDeniedKeys({ u"a"_s, u"c"_s, u"x"_s }, false));
        QCOMPARE(text(h.stored()->at("denied")), u"[\"b\",\"d\"]"_s);
        // The public set has no order, which is why the checks on order read the stored text
        // instead.
        QCOMPARE(h.controls->denied(), (QSet<QString>{ u"b"_s, u"d"_s }));
        await(h.controls->setAllowed(u"category:k"_s, true));
        QCOMPARE(h.controls->allowedCategories(), QSet<QString>{ u"category:k"_s });
        await(h.controls->setAllowed(u"category:k"_s, false));
        QCOMPARE(text(h.stored()->at("allowed")), u"[]"_s);
        await(h.controls->setChildMode(true));
        QVERIFY(h.controls->childMode());
        await(h.controls->setEnabled(false));
        QVERIFY(!h.controls->enabled());
        // Child mode was switched on just before, but it reads as off while protection as a whole
        // is disabled.
        QVERIFY(!h.controls->childMode());
    }

    void largeRecordRoundTrips_data()
    {
        QTest::addColumn<bool>("split");
        QTest::newRow("one entry") << false;
        QTest::newRow("split into platform-sized entries") << true;
    }

    // Two hundred locks make a record of about 15 KB, more than one entry of
    // the Windows credential store holds.
    void largeRecordRoundTrips()
    {
        QFETCH(bool, split);
        auto memory = std::make_unique<MemorySecureStore>();
        // Ownership moves into the chunked store on the next line; this plain pointer stays usable
        // for inspection as long as that store lives. Both stores are declared before the harness
        // and so outlive it.
        MemorySecureStore *entries = memory.get();
        ChunkedSecureStore chunked(std::move(memory), 2560);
        // Given a store, the harness uses it; given null, it falls back to its own scripted one,
        // which is where the unsplit size is read below.
        ParentalHarness h(split ? static_cast<SecureStore *>(&chunked) : nullptr);
        h.load();
        await(h.controls->configure(u"135790"_s));
        QStringList keys;
        for (int i = 0; i < 200; ++i)
            keys << episode(u"src-%1"_s.arg(i), u"item-%1"_s.arg(i)).itemKey();
        await(h.controls->setDeniedKeys(keys, true));
        // At 2560 bytes an entry, a record of more than 14,000 bytes needs at least six, hence the
        // bound of more than five.
        if (split)
            QVERIFY(entries->entries.size() > 5);
        else
            QVERIFY(h.scripted.inner.entries.value(recordKey()).size() > 14000);

        h.controls = h.create();
        h.load();
        QVERIFY(!h.controls->unavailable());
        QCOMPARE(h.controls->denied().size(), 200);
        // Same source, different item: the first pair was locked in the loop and the second was
        // not. This shows that the reloaded keys still tell single items apart.
        QVERIFY(!h.controls->allows(episode(u"src-7"_s, u"item-7"_s)));
        QVERIFY(h.controls->allows(episode(u"src-7"_s, u"item-8"_s)));
    }

    void derivationLeavesTheInterfaceThreadFree()
    {
        ParentalHarness h;
        // Raises the count far above the 1000 the other tests use, so that a derivation takes long
        // enough to be measured against the event loop.
        h.controls = h.create(600000);
        h.load();
        EventLoopProbe probe;
        QElapsedTimer elapsed;
        elapsed.start();
        const QString code = await(h.controls->configure(u"135790"_s), std::chrono::seconds(60));
        const qint64 took = elapsed.elapsed();
        QCOMPARE(code.size(), 20);
        QCOMPARE(h.stored()->at("iterations").get<int>(), 600000);
        // Two derivations of 600000 rounds take far longer than any gap the
        // loop may show while they run elsewhere; a derivation on this thread
        // would show as one gap as long as itself, or as no tick at all.
        QVERIFY(probe.ticks() > 0);
        // If the whole call took 900 ms, the longest gap must stay below 300. One of the two
        // derivations run on this thread would block for about 450 ms, and 450 x 3 exceeds 900.
        QVERIFY2(probe.longestGapMs() * 3 < took,
            qPrintable(u"gap %1 ms of %2 ms"_s.arg(probe.longestGapMs()).arg(took)));
    }

    void decisions_data()
    {
        // The denied, allowed and grant columns hold short names such as "source", which the test
        // turns into keys of one sample entry. An empty grant means that none is given.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("denied");
        QTest::addColumn<bool>("childMode");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<QString>("grant");
        QTest::addColumn<bool>("expected");
        const QStringList none;
        QTest::newRow("not loaded")
            << u"not loaded"_s << none << false << none << QString() << false;
        QTest::newRow("unavailable")
            << u"unavailable"_s << none << false << none << QString() << false;
        QTest::newRow("no record") << u"no record"_s << none << false << none << QString() << true;
        // The lock on the item is in the record but has no effect while protection is off.
        QTest::newRow("disabled") << u"disabled"_s << QStringList{ u"item"_s } << false << none
                                  << QString() << true;
        QTest::newRow("enabled, nothing locked")
            << u"enabled"_s << none << false << none << QString() << true;
        QTest::newRow("source denied")
            << u"enabled"_s << QStringList{ u"source"_s } << false << none << QString() << false;
        QTest::newRow("category denied")
            << u"enabled"_s << QStringList{ u"category"_s } << false << none << QString() << false;
        QTest::newRow("series denied")
            << u"enabled"_s << QStringList{ u"series"_s } << false << none << QString() << false;
        QTest::newRow("item denied")
            << u"enabled"_s << QStringList{ u"item"_s } << false << none << QString() << false;
        // A grant for the series outweighs a lock on its source, so access can be opened for a
        // while without editing the stored lists.
        QTest::newRow("series granted over denied source")
            << u"enabled"_s << QStringList{ u"source"_s } << false << none << u"series"_s << true;
        QTest::newRow("grant ended by lock")
            << u"locked after grant"_s << QStringList{ u"source"_s } << false << none << u"series"_s
            << false;
        QTest::newRow("child view, category allowed")
            << u"enabled"_s << none << true << QStringList{ u"category"_s } << QString() << true;
        QTest::newRow("child view, category not allowed")
            << u"enabled"_s << none << true << none << QString() << false;
        // In child view an allowed category is necessary but not sufficient: an explicit lock on
        // the item still wins.
        QTest::newRow("child view, allowed but item denied")
            << u"enabled"_s << QStringList{ u"item"_s } << true << QStringList{ u"category"_s }
            << QString() << false;
        QTest::newRow("child view, granted")
            << u"enabled"_s << none << true << none << u"item"_s << true;
    }

    void decisions()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, denied);
        QFETCH(bool, childMode);
        QFETCH(QStringList, allowed);
        QFETCH(QString, grant);
        QFETCH(bool, expected);
        ParentalHarness h;
        const ParentalEntry entry = episode();
        Json record = fixtureRecord();
        record["enabled"] = state != u"disabled"_s;
        record["childMode"] = childMode;
        record["denied"] = keysOf(entry, denied);
        record["allowed"] = keysOf(entry, allowed);
        // An empty object is valid JSON without the required members, which makes it a simple way
        // to reach the unavailable state.
        if (state == u"unavailable"_s)
            h.scripted.inner.entries.insert(recordKey(), u"{}"_s);
        else if (state != u"no record"_s)
            h.store(record);
        if (state != u"not loaded"_s)
            h.load();
        if (!grant.isEmpty()) {
            // Grants need an open administrator window, so authentication comes first. The grant
            // lives outside the record, and lock drops it.
            QVERIFY(h.authenticate());
            h.controls->grant(keyOf(entry, grant));
        }
        if (state == u"locked after grant"_s)
            h.controls->lock();
        QCOMPARE(h.controls->allows(entry), expected);

        const MediaContent item = mediaItem(entry.id(), entry.sourceId());
        // The media item carries just an id and a source. Registering the entry first lets
        // allowsMedia find its category and series and so reach the same verdict as allows.
        h.controls->registerEntries({ entry });
        QCOMPARE(h.controls->allowsMedia(item), expected);
    }

    void registrationAndResolution()
    {
        ParentalHarness h;
        ParentalControls &c = *h.controls;
        const ParentalEntry a = episode(u"s1"_s, u"x"_s);
        const ParentalEntry b = episode(u"s2"_s, u"x"_s);
        const ParentalEntry y = episode(u"s1"_s, u"y"_s);
        const ParentalEntry aLater({ .id = u"x"_s,
            .sourceId = u"s1"_s,
            .sourceName = u"Yeni"_s,
            .title = u"Başka"_s,
            .category = u"Film"_s,
            .kind = u"movie"_s,
            .seriesTitle = u"Başka"_s });
        // a and aLater share id and source, and so the item key. In the inventory the later one
        // replaces the values but keeps the first position, giving aLater, y, b.
        c.registerEntries({ a, y, b, aLater });
        QCOMPARE(c.inventory(), (QList<ParentalEntry>{ aLater, y, b }));

        const auto item = &mediaItem;
        QCOMPARE(c.resolve(item(u"x"_s, u"s2"_s)), b);
        // The alias list keeps the first entry of each item key.
        QCOMPARE(c.resolve(item(u"x"_s, u"s1"_s)), a);
        // Two entries answer to "x" and neither has source s9, so the result is a new entry with
        // the item's own source. For "y" there is a single candidate, and it is taken despite the
        // different source.
        QCOMPARE(c.resolve(item(u"x"_s, u"s9"_s)).sourceId(), u"s9"_s);
        QCOMPARE(c.resolve(item(u"y"_s, u"s9"_s)), y);
        const ParentalEntry fresh = c.resolve(item(u"z"_s, std::nullopt));
        QCOMPARE(fresh.sourceId(), u"local"_s);
        QCOMPARE(fresh.sourceName(), u"Oynatma listesi"_s);

        c.bindAlias(u"trailer-x"_s, b);
        QCOMPARE(c.resolve(item(u"trailer-x"_s, std::nullopt)), b);
        // Registration replaces the whole inventory and also drops bound aliases, so "trailer-x"
        // falls back to a local entry and has to be bound again after a refresh.
        c.registerEntries({ y });
        QCOMPARE(c.resolve(item(u"trailer-x"_s, std::nullopt)).sourceId(), u"local"_s);
        QCOMPARE(c.inventory(), QList<ParentalEntry>{ y });
    }

    void notificationsFireOncePerRealChange()
    {
        ParentalHarness h;
        ParentalControls &c = *h.controls;
        QSignalSpy loaded(&c, &ParentalControls::loadedChanged);
        QSignalSpy enabled(&c, &ParentalControls::enabledChanged);
        QSignalSpy record(&c, &ParentalControls::hasRecordChanged);
        QSignalSpy administrator(&c, &ParentalControls::isAdministratorChanged);
        QSignalSpy revision(&c, &ParentalControls::revisionChanged);
        QSignalSpy catalog(&c, &ParentalControls::catalogRevisionChanged);
        QSignalSpy locks(&c, &ParentalControls::lockRevisionChanged);
        // Captures the spies by reference, so a call reads the current totals. The order is
        // loaded, enabled, record, administrator, revision, catalog, locks, and the expected lists
        // below follow it.
        const auto counts = [&] {
            return QList<qsizetype>{ loaded.size(), enabled.size(), record.size(),
                administrator.size(), revision.size(), catalog.size(), locks.size() };
        };
        const auto reset = [&] {
            for (QSignalSpy *spy :
                { &loaded, &enabled, &record, &administrator, &revision, &catalog, &locks })
                spy->clear();
        };

        h.loadFixture();
        QCOMPARE(counts(), (QList<qsizetype>{ 1, 1, 1, 0, 1, 1, 0 }));
        reset();
        QVERIFY(h.authenticate());
        // Authenticating alone alters no decision about content, so the catalog revision stays
        // still; the grant that follows does move it.
        QCOMPARE(counts(), (QList<qsizetype>{ 0, 0, 0, 1, 1, 0, 0 }));
        reset();
        c.grant(u"item:x"_s);
        QCOMPARE(counts(), (QList<qsizetype>{ 0, 0, 0, 0, 1, 1, 0 }));
        reset();
        c.lock();
        QCOMPARE(counts(), (QList<qsizetype>{ 0, 0, 0, 1, 1, 1, 1 }));
        reset();
        // There is no administrator left to end, so that signal stays quiet. The revisions still
        // advance, because each lock call is an event of its own for whoever watches lockRevision.
        c.lock();
        QCOMPARE(counts(), (QList<qsizetype>{ 0, 0, 0, 0, 1, 1, 1 }));
        QCOMPARE(c.lockRevision(), 2);
    }
};

// Provides a main with a QCoreApplication, which gives the awaits an event loop without needing a
// display. The moc output is included below because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(ParentalControlsTest)
#include "parental_controls_test.moc"
