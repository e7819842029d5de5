/*
 * Checks how long values are split over entries of limited size and put together again. Each test
 * gets a new chain: the chunked store writes into a gate that can be told to fail, and the gate
 * forwards to a store in memory. Tests write and read at the top of the chain and look at, or
 * damage, the raw entries at the bottom. Two plain pointers, set in init(), give them access to
 * the lower layers.
 */
#include "core/app_error.h"
#include "platform/chunked_secure_store.h"
#include "support/async_test.h"

#include <QTest>

using namespace Qt::StringLiterals;
using vexa::test::await;

namespace {

// A store that accepts a fixed number of writes and then fails, as a
// platform store does when it goes away half-way through a split write.
class FailingAfterStore final : public vexa::SecureStore
{
public:
    explicit FailingAfterStore(vexa::MemorySecureStore *entries)
        : m_entries(entries)
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        return m_entries->read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // With writesLeft at 3, three writes pass and the fourth throws. Reads and removals are
        // not counted, so cleaning up still works after the failure.
        if (writesLeft-- <= 0)
            throw vexa::AppError(u"Güvenli depoya yazılamadı."_s);
        return m_entries->write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return m_entries->remove(std::move(key)); }

    // High enough that no test reaches it unless it lowers the number itself.
    int writesLeft = 1 << 30;

private:
    vexa::MemorySecureStore *m_entries;
};

// Counted in UTF-8 bytes, and small, so that a few hundred letters already need several entries.
constexpr qsizetype kLimit = 200;

} // namespace

class ChunkedSecureStoreTest : public QObject
{
    Q_OBJECT

private:
    // Not owned: m_keep holds the memory store and the chunked store holds the gate. Both pointers
    // are set anew before each test.
    vexa::MemorySecureStore *m_entries = nullptr;
    FailingAfterStore *m_gate = nullptr;
    std::unique_ptr<vexa::ChunkedSecureStore> m_store;

private Q_SLOTS:
    void init()
    {
        auto entries = std::make_unique<vexa::MemorySecureStore>();
        m_entries = entries.get();
        auto gate = std::make_unique<FailingAfterStore>(m_entries);
        m_gate = gate.get();
        // The memory store must outlive the gate that refers to it.
        m_keep = std::move(entries);
        m_store = std::make_unique<vexa::ChunkedSecureStore>(std::move(gate), kLimit);
    }

    void valuesOfEveryLengthRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        // The pair around the limit: 200 bytes still fit into one entry, 201 do not.
        QTest::newRow("exactly one entry") << QString(kLimit, u'a');
        QTest::newRow("one byte over") << QString(kLimit + 1, u'a');
        // The leading letter shifts each two-byte letter to an odd offset: one covers bytes 199
        // and 200, so a blind cut after 200 bytes would split it.
        QTest::newRow("two-byte letters across the cut") << (u"a"_s + QString(300, u'ş'));
        // Three does not divide 200: 66 signs take 198 bytes, and the 67th would cross the cut.
        QTest::newRow("three-byte signs") << QString(333, QChar(0x20AC));
        // Each sign is two UTF-16 units and four UTF-8 bytes. The x in front puts the pairs at odd
        // units, so cutting at an even unit or at byte 200 would break one.
        QTest::newRow("surrogate pairs never cut")
            << (u"x"_s + QString::fromUtf8("\xF0\x9F\x93\xBA").repeated(150));
        // A short text that starts with the control character must come back as text and not be
        // read as the head of a split value.
        QTest::newRow("begins with the marker") << (QString(QChar(0x0001)) + u"short"_s);
        // 26 bytes repeated 2000 times make 52,000, so at least 260 entries are needed.
        QTest::newRow("large record") << u"{\"pinHash\":\"çğıöşü\"}"_s.repeated(2000);
    }

    void valuesOfEveryLengthRoundTrip()
    {
        QFETCH(QString, value);
        await(m_store->write(u"record"_s, value));
        QCOMPARE(await(m_store->read(u"record"_s)), std::optional<QString>(value));
        // The limit holds for every raw entry, the one under the record's own key included, and is
        // measured in bytes because that differs from the number of characters.
        for (auto it = m_entries->entries.cbegin(); it != m_entries->entries.cend(); ++it)
            QVERIFY2(it.value().toUtf8().size() <= kLimit, qPrintable(it.key()));
    }

    void shortValuesStayPlainEntries()
    {
        // Entries written before values were split must keep reading.
        m_entries->entries.insert(u"vexa_database_key_v2"_s, u"ab"_s.repeated(32));
        QCOMPARE(await(m_store->read(u"vexa_database_key_v2"_s)),
            std::optional<QString>(u"ab"_s.repeated(32)));
        await(m_store->write(u"token"_s, u"kısa"_s));
        // Looks below the chunked store: a short value lies under its own key, unchanged.
        QCOMPARE(m_entries->entries.value(u"token"_s), u"kısa"_s);
    }

    void replacingAndRemovingLeaveNoParts()
    {
        await(m_store->write(u"record"_s, QString(1000, u'a')));
        const qsizetype firstCount = m_entries->entries.size();
        QVERIFY(firstCount > 5);
        await(m_store->write(u"record"_s, QString(900, u'b')));
        // 900 letters at 200 to an entry need five parts, plus the entry under the key itself. A
        // part left from the first value would raise the count.
        QCOMPARE(m_entries->entries.size(), qsizetype(1 + 5));
        await(m_store->write(u"record"_s, u"short"_s));
        // Going from a split value to a short one must drop all the parts.
        QCOMPARE(m_entries->entries.keys(), QStringList{ u"record"_s });
        await(m_store->write(u"record"_s, QString(1000, u'c')));
        await(m_store->remove(u"record"_s));
        QVERIFY(m_entries->entries.isEmpty());
        QCOMPARE(await(m_store->read(u"record"_s)), std::nullopt);
    }

    void interruptedWriteKeepsTheOldValue()
    {
        const QString old = QString(1000, u'o');
        await(m_store->write(u"record"_s, old));
        // A value of 1000 letters needs at least five parts, so the fourth write fails midway. The
        // old value can be read afterwards only if the new parts did not overwrite the old ones.
        m_gate->writesLeft = 3;
        QVERIFY_THROWS_EXCEPTION(
            vexa::AppError, await(m_store->write(u"record"_s, QString(1000, u'n'))));
        QCOMPARE(await(m_store->read(u"record"_s)), std::optional<QString>(old));
    }

    void damagedPartsFailInsteadOfAnsweringWrongText()
    {
        await(m_store->write(u"record"_s, QString(1000, u'a')));
        QString partKey;
        // Any entry but the record's own is a part; which one is picked does not matter.
        for (const QString &key : m_entries->entries.keys()) {
            if (key != u"record"_s)
                partKey = key;
        }
        // As long as an entry may be, so the damage lies in the content and not in an excessive
        // size.
        m_entries->entries[partKey] = QString(200, u'z');
        QVERIFY_THROWS_EXCEPTION(vexa::AppError, await(m_store->read(u"record"_s)));
        // The second kind of damage: a part that is gone must also fail the read, not shorten the
        // text.
        m_entries->entries.remove(partKey);
        QVERIFY_THROWS_EXCEPTION(vexa::AppError, await(m_store->read(u"record"_s)));
    }

private:
    std::unique_ptr<vexa::MemorySecureStore> m_keep;
};

QTEST_GUILESS_MAIN(ChunkedSecureStoreTest)
#include "chunked_secure_store_test.moc"
