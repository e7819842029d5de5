#include "models/catalog_metadata.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

struct EpisodeMatch
{
    qsizetype start = -1;
    QString season;
    QString episode;
};

// Tried in this order; group 1 is the season, group 2 the episode. The
// patterns are ASCII-only in their word boundaries and digits, as the
// stored catalogue has always been read.
const QRegularExpression &episodePattern(int index)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(
            u"\\bS(\\d{1,3})[ ._-]*E(\\d{1,4})\\b"_s, QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(
            u"\\b(\\d{1,3})x(\\d{1,4})\\b"_s, QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(u"\\b(\\d{1,3})[ ._-]*sezon[ ._-]*(\\d{1,4})[ ._-]*b[oö]l[uü]m\\b"_s,
            QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(u"\\bsezon[ ._-]*(\\d{1,3})[ ._-]*b[oö]l[uü]m[ ._-]*(\\d{1,4})\\b"_s,
            QRegularExpression::CaseInsensitiveOption),
    };
    return patterns[index];
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Cheap tests that rule patterns out before any expression runs; most
// titles of a large catalogue fail all of them.
struct EpisodeHints
{
    bool seasonLetter = false; // S or s followed by a digit or a separator
    bool timesDigits = false; // a digit, x or X, a digit
    bool sezon = false; // "sezon" in any letter case
};

EpisodeHints scanTitle(const QString &title)
{
    EpisodeHints hints;
    const qsizetype size = title.size();
    const QChar *chars = title.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c == u's' || c == u'S') {
            if (i + 1 < size && isAsciiDigit(chars[i + 1]))
                hints.seasonLetter = true;
            else if (i + 4 < size
                && QStringView(chars + i, 5).compare(u"sezon", Qt::CaseInsensitive) == 0)
                hints.sezon = true;
        } else if ((c == u'x' || c == u'X') && i > 0 && i + 1 < size && isAsciiDigit(chars[i - 1])
            && isAsciiDigit(chars[i + 1])) {
            hints.timesDigits = true;
        }
    }
    return hints;
}

std::optional<EpisodeMatch> matchEpisode(const QString &title)
{
    const EpisodeHints hints = scanTitle(title);
    const bool worthTrying[] = { hints.seasonLetter, hints.timesDigits, hints.sezon, hints.sezon };
    for (int i = 0; i < 4; ++i) {
        if (!worthTrying[i])
            continue;
        const QRegularExpressionMatch match = episodePattern(i).match(title);
        if (match.hasMatch())
            return EpisodeMatch{ match.capturedStart(0), match.captured(1), match.captured(2) };
    }
    return std::nullopt;
}

// The path of an address, as a URI reader would give it: after the scheme
// and the authority, up to the query or the fragment.
QStringView uriPath(const QString &uri)
{
    QStringView rest(uri);
    qsizetype colon = -1;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (i == 0 ? letter : (letter || isAsciiDigit(c) || c == u'+' || c == u'-' || c == u'.'))
            continue;
        if (c == u':' && i > 0)
            colon = i;
        break;
    }
    if (colon > 0) {
        rest = rest.mid(colon + 1);
        if (rest.startsWith(u"//")) {
            qsizetype end = 2;
            while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
                ++end;
            rest = rest.mid(end);
        }
    }
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    return rest.left(end);
}

// ASCII-only, case-insensitive: folder names are plain ASCII, and this runs
// for every item of every catalogue load.
bool pathHas(QStringView path, const char *folder)
{
    const qsizetype length = qsizetype(std::strlen(folder));
    for (qsizetype i = 0; i + length <= path.size(); ++i) {
        if (path[i] != u'/')
            continue;
        qsizetype j = 1;
        while (j < length) {
            char16_t c = path[i + j].unicode();
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c + (u'a' - u'A'));
            if (c != char16_t(folder[j]))
                break;
            ++j;
        }
        if (j == length)
            return true;
    }
    return false;
}

struct GroupHints
{
    bool series = false;
    bool film = false;
};

GroupHints groupHints(const QString &group)
{
    static const QRegularExpression seriesWords(u"\\b(dizi|diziler|series|seasons|tv shows)\\b"_s);
    static const QRegularExpression filmWords(u"\\b(film|filmler|movie|movies|vod|sinema)\\b"_s);
    // Groups repeat across a catalogue; each worker thread keeps its own
    // small memo so that bulk inference folds each group once.
    thread_local QHash<QString, GroupHints> memo;
    const auto known = memo.constFind(group);
    if (known != memo.cend())
        return *known;
    const QString folded = normalizeSearch(group);
    const GroupHints hints{ seriesWords.match(folded).hasMatch(),
        filmWords.match(folded).hasMatch() };
    if (memo.size() >= 4096)
        memo.clear();
    memo.insert(group, hints);
    return hints;
}

bool isBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Removes a trailing run of blanks and of the characters | : . _ - and
// then trims.
QString stripTitleTail(QStringView head)
{
    qsizetype end = head.size();
    while (end > 0) {
        const QChar c = head[end - 1];
        if (c.isSpace() || c == u'|' || c == u':' || c == u'.' || c == u'_' || c == u'-')
            --end;
        else
            break;
    }
    return head.left(end).trimmed().toString();
}

bool isTrimSpace(char16_t c)
{
    return QChar::isSpace(c) || c == 0xFEFF;
}

} // namespace

CatalogMetadata CatalogMetadata::infer(const Input &input)
{
    const std::optional<EpisodeMatch> episode = matchEpisode(input.title);
    const QStringView path = uriPath(input.uri);
    const GroupHints hints = groupHints(input.group);

    const bool hasSeriesTitle = input.seriesTitle.has_value() && !input.seriesTitle->isEmpty();
    const bool seriesSigns = hasSeriesTitle || input.seasonNumber.has_value()
        || input.episodeNumber.has_value() || episode.has_value();

    CatalogMetadata result;
    const QString mediaType = input.mediaType ? input.mediaType->toLower() : QString();
    if (mediaType == u"live"_s)
        result.kind = MediaKind::Live;
    else if (mediaType == u"movie"_s)
        result.kind = MediaKind::Movie;
    else if (mediaType == u"series"_s)
        result.kind = MediaKind::Series;
    else if (pathHas(path, "/live/"))
        result.kind = MediaKind::Live;
    else if (input.storedIsLive && !pathHas(path, "/movie/") && !pathHas(path, "/series/")
        && !seriesSigns)
        result.kind = MediaKind::Live;
    else if (seriesSigns || pathHas(path, "/series/") || hints.series)
        result.kind = MediaKind::Series;
    else
        result.kind = MediaKind::Movie;

    const QString trimmedGroup = input.group.trimmed();
    if (trimmedGroup.isEmpty() || input.group == u"Video"_s || input.group == u"Canlı yayın"_s)
        result.category = QString::fromUtf16(kUncategorised);
    else
        result.category = trimmedGroup;

    QString production = input.title;
    if (episode)
        production = stripTitleTail(QStringView(input.title).left(episode->start));
    if (input.seriesTitle && !isBlankText(*input.seriesTitle))
        production = input.seriesTitle->trimmed();
    else if (production.isEmpty())
        production = input.title;
    result.title = production;

    result.seasonNumber = input.seasonNumber;
    if (!result.seasonNumber && episode)
        result.seasonNumber = episode->season.toLongLong();
    result.episodeNumber = input.episodeNumber;
    if (!result.episodeNumber && episode)
        result.episodeNumber = episode->episode.toLongLong();
    return result;
}

QString normalizeSearch(const QString &text)
{
    // Most titles are plain ASCII: those are lowered inline, and only other
    // text pays for full Unicode lowering. The folded text is never longer
    // than its source, so it is written straight into one buffer.
    const bool ascii
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString lowered;
    if (!ascii) {
        lowered = text;
        for (QChar &c : lowered) {
            if (c == u'I' || c == u'\u0130')
                c = u'i';
        }
        lowered = std::move(lowered).toLower();
    }
    const QString &source = ascii ? text : lowered;

    QString out(source.size(), Qt::Uninitialized);
    char16_t *written = reinterpret_cast<char16_t *>(out.data());
    qsizetype size = 0;
    bool pendingBlank = false;
    for (const QChar c : source) {
        char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            u = char16_t(u + (u'a' - u'A'));
        } else {
            switch (u) {
            case u'ı':
            case u'î':
                u = u'i';
                break;
            case u'ş':
                u = u's';
                break;
            case u'ğ':
                u = u'g';
                break;
            case u'ü':
            case u'û':
                u = u'u';
                break;
            case u'ö':
                u = u'o';
                break;
            case u'ç':
                u = u'c';
                break;
            case u'â':
                u = u'a';
                break;
            default:
                break;
            }
        }
        const bool kept = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u >= 0x80;
        if (!kept) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && size > 0)
            written[size++] = u' ';
        pendingBlank = false;
        written[size++] = u;
    }
    // Non-ASCII blanks survive the folding and are trimmed like any blank.
    qsizetype begin = 0;
    qsizetype end = size;
    while (begin < end && isTrimSpace(written[begin]))
        ++begin;
    while (end > begin && isTrimSpace(written[end - 1]))
        --end;
    if (begin == 0) {
        out.truncate(end);
        return out;
    }
    return QString(reinterpret_cast<const QChar *>(written + begin), end - begin);
}

} // namespace vexa
