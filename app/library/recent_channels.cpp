/*
 * Keeps a short list of ids in one preference entry; each change reads the whole list and writes
 * it back.
 */
#include "library/recent_channels.h"

#include "platform/preference_store.h"

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

const QString kKey = u"vexa.recent_channels.v1"_s;

} // namespace

QStringList RecentChannels::load(PreferenceStore &preferences)
{
    return preferences.stringList(kKey).value_or(QStringList());
}

QStringList RecentChannels::record(PreferenceStore &preferences, const QString &id)
{
    // Skipping the id's old place avoids a duplicate. With ten stored and a new one, nine old
    // entries fit and the last drops out.
    QStringList list{ id };
    for (const QString &stored : load(preferences)) {
        if (stored != id && list.size() < kLimit)
            list.append(stored);
    }
    preferences.setStringList(kKey, list);
    return list;
}

QStringList RecentChannels::remove(PreferenceStore &preferences, const QString &id)
{
    QStringList list = load(preferences);
    list.removeAll(id);
    preferences.setStringList(kKey, list);
    return list;
}

} // namespace vexa
