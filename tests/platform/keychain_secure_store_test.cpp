/*
 * Writes, reads and removes values through the desktop's real keychain service. Entries there
 * outlive the store objects, so each test works under a service name of its own and removes what
 * it wrote. One test also opens the lower entry store under the same service name to see what the
 * platform really holds.
 */
#include "platform/keychain_secure_store.h"
#include "support/async_test.h"

#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using vexa::test::await;

// Runs against the real Secret Service that with_secret_service.sh starts.
class KeychainSecureStoreTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Runs before each test function, so neither another test nor an earlier run can leave
        // entries in its way.
        m_service = u"Vexa Player Test "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }

    void absentEntryReadsAsNone()
    {
        vexa::KeychainSecureStore store(m_service);
        QCOMPARE(await(store.read(u"missing"_s)), std::nullopt);
        // Removing what is not there must finish without an exception.
        await(store.remove(u"missing"_s));
    }

    void valueLargerThanOneWindowsEntryRoundTrips()
    {
        vexa::KeychainSecureStore store(m_service);
        const QString record
            = u"{\"salt\":\"çğıİöşü€\",\"hash\":\""_s + QString(6000, u'f') + u"\"}"_s;
        // Guards the test itself: if the limit grew past this record, nothing would be split and
        // the rest would prove little.
        QVERIFY(record.toUtf8().size() > vexa::KeychainSecureStore::kEntryLimitBytes);
        await(store.write(u"qy.parental.secure.v1"_s, record));
        QCOMPARE(await(store.read(u"qy.parental.secure.v1"_s)), std::optional<QString>(record));

        // The platform entry under the key holds only the header, not the value.
        vexa::KeychainEntryStore entries(m_service);
        const auto header = await(entries.read(u"qy.parental.secure.v1"_s));
        QVERIFY(header);
        // The record has over 6000 characters, so an entry this short cannot contain it.
        QVERIFY(header->size() < 200);

        // A short value replaces the split one under the same key, and the read must not mix the
        // two.
        await(store.write(u"qy.parental.secure.v1"_s, u"kısa"_s));
        QCOMPARE(await(store.read(u"qy.parental.secure.v1"_s)), std::optional<QString>(u"kısa"_s));
        await(store.remove(u"qy.parental.secure.v1"_s));
        QCOMPARE(await(store.read(u"qy.parental.secure.v1"_s)), std::nullopt);
    }

    void storesAreSeparatedByService()
    {
        vexa::KeychainSecureStore first(m_service);
        vexa::KeychainSecureStore second(m_service + u" other"_s);
        await(first.write(u"vexa_database_key_v2"_s, u"0f"_s.repeated(32)));
        // Same key, other service name: the value of the first store must not show through.
        QCOMPARE(await(second.read(u"vexa_database_key_v2"_s)), std::nullopt);
        QCOMPARE(await(first.read(u"vexa_database_key_v2"_s)),
            std::optional<QString>(u"0f"_s.repeated(32)));
        await(first.remove(u"vexa_database_key_v2"_s));
    }

private:
    QString m_service;
};

QTEST_GUILESS_MAIN(KeychainSecureStoreTest)
#include "keychain_secure_store_test.moc"
