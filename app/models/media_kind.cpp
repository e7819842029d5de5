/*
 * Gives each catalogue kind its fixed key name and its Turkish display label.
 */
#include "models/media_kind.h"

using namespace Qt::StringLiterals;

namespace vexa {

QString mediaKindName(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Live:
        return u"live"_s;
    case MediaKind::Movie:
        return u"movie"_s;
    case MediaKind::Series:
        return u"series"_s;
    }
    // Reached only by a number cast to MediaKind that names no enumerator, such as 3.
    return QString();
}

QString label(MediaKind kind)
{
    switch (kind) {
    case MediaKind::Live:
        return u"Canlı TV"_s;
    case MediaKind::Movie:
        return u"Filmler"_s;
    case MediaKind::Series:
        return u"Diziler"_s;
    }
    return QString();
}

} // namespace vexa
