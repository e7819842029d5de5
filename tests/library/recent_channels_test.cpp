/*
 * Checks that the recent channel list is ordered newest first, holds no id twice, stops at ten
 * entries and survives on disk. Each case starts without a preferences file, changes the list
 * through one store, and compares the returned list or what a second store reads from the same
 * path.
 */
#include "library/recent_channels.h"
#include "platform/preference_store.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using vexa::RecentChannels;

class RecentChannelsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<vexa::PreferenceStore> m_preferences;

    QStringList reopened()
    {
        // A fresh store reads the file, not what the last one kept in memory.
        vexa::PreferenceStore again(m_dir.filePath(u"prefs.ini"_s));
        return RecentChannels::load(again);
    }

private Q_SLOTS:
    void init()
    {
        // The folder is shared by the cases, so the ids recorded by the previous one must not be
        // there to load.
        QFile::remove(m_dir.filePath(u"prefs.ini"_s));
        m_preferences = std::make_unique<vexa::PreferenceStore>(m_dir.filePath(u"prefs.ini"_s));
    }

    void firstRecordStartsTheList()
    {
        QCOMPARE(RecentChannels::load(*m_preferences), QStringList());
        QCOMPARE(RecentChannels::record(*m_preferences, u"a"_s), QStringList{ u"a"_s });
        QCOMPARE(reopened(), QStringList{ u"a"_s });
    }

    void recordingMovesAnIdToTheFront()
    {
        // Recording c, b, a leaves a, b, c. Recording c again lifts it from last place without
        // adding a second copy.
        for (const QString &id : { u"c"_s, u"b"_s, u"a"_s })
            RecentChannels::record(*m_preferences, id);
        QCOMPARE(RecentChannels::record(*m_preferences, u"c"_s),
            (QStringList{ u"c"_s, u"a"_s, u"b"_s }));
    }

    void onlyTheLastTenAreKept()
    {
        // Eleven ids compete for ten places: 1 is the oldest and drops out, leaving 11 down to 2.
        for (int i = 1; i <= 11; ++i)
            RecentChannels::record(*m_preferences, QString::number(i));
        const QStringList list = reopened();
        QCOMPARE(list.size(), 10);
        QCOMPARE(list.first(), u"11"_s);
        QCOMPARE(list.last(), u"2"_s);
    }

    void removingWritesTheListBack()
    {
        RecentChannels::record(*m_preferences, u"a"_s);
        RecentChannels::record(*m_preferences, u"b"_s);
        // An id that is not listed changes nothing.
        QCOMPARE(RecentChannels::remove(*m_preferences, u"x"_s), (QStringList{ u"b"_s, u"a"_s }));
        QCOMPARE(RecentChannels::remove(*m_preferences, u"b"_s), QStringList{ u"a"_s });
        QCOMPARE(RecentChannels::remove(*m_preferences, u"a"_s), QStringList());
        // An emptied list stays a list in the file.
        vexa::PreferenceStore again(m_dir.filePath(u"prefs.ini"_s));
        QCOMPARE(again.stringList(u"vexa.recent_channels.v1"_s),
            std::optional<QStringList>(QStringList()));
    }
};

QTEST_GUILESS_MAIN(RecentChannelsTest)
#include "recent_channels_test.moc"
