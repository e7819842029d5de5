/*
 * Converts the add-source form to and from a map for QML. Both directions must spell the keys
 * alike, because a key that does not match reads back as an empty string or false, without an
 * error.
 */
#include "sources/add_source_record.h"

using namespace Qt::StringLiterals;

namespace vexa {

AddSourceRecord AddSourceRecord::fromVariant(const QVariantMap &map)
{
    AddSourceRecord record;
    record.epgUrl = map.value(u"epgUrl"_s).toString();
    record.live = map.value(u"live"_s).toBool();
    record.name = map.value(u"name"_s).toString();
    record.playlist = map.value(u"playlist"_s).toBool();
    record.url = map.value(u"url"_s).toString();
    return record;
}

QVariantMap AddSourceRecord::toVariant() const
{
    return {
        { u"epgUrl"_s, epgUrl },
        { u"live"_s, live },
        { u"name"_s, name },
        { u"playlist"_s, playlist },
        { u"url"_s, url },
    };
}

} // namespace vexa
