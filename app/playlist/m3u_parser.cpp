/*
 * Turns the bytes of an M3U playlist, arriving in pieces of any size, into a list of media items.
 * feed() cuts out lines and keeps an unfinished one for the next piece; addLine() lets the # lines
 * fill a pending entry, which the next accepted address completes. store() holds one item per
 * address digest and keeps the counts by kind in step. The caller feeds all bytes, then calls
 * close() for a last line without an ending, then finish() to take the items. A playlist with HLS
 * tags yields one item for its own address instead.
 */
#include "playlist/m3u_parser.h"

#include "core/format_error.h"
#include "models/content_id.h"
#include "models/media_record.h"

#include <QUrlQuery>

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <cstring>
#include <new>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

// The parser works on the raw UTF-8 bytes: every delimiter it looks for is
// ASCII, and UTF-8 never hides an ASCII byte inside a longer sequence. Only
// the texts that end up in items are decoded.

bool isSpace(char c)
{
    // A fixed ASCII set, independent of the locale. Unlike std::isspace it is also defined for the
    // negative values that bytes above 0x7F have where char is signed.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

char lowerAscii(char c)
{
    // Other bytes pass unchanged, which keeps multi-byte UTF-8 sequences whole.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// The result points into the same bytes and lives no longer than they do. For a text of blanks the
// first loop runs to the end and the result is empty.
QByteArrayView trimmedView(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool startsWith(QByteArrayView text, QByteArrayView prefix)
{
    // The length test comes first so that memcmp does not read past a text shorter than the
    // prefix.
    return text.size() >= prefix.size()
        && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Folds the first argument alone; the second must already be in lower case.
bool equalsLower(QByteArrayView name, QByteArrayView lower)
{
    if (name.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (lowerAscii(name[i]) != lower[i])
            return false;
    }
    return true;
}

QString decode(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

// Every match of (?:^|\s)([\w-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s,]+)), in
// order, as the expression would find them scanning left to right: a name
// starts the text or follows a blank that no earlier match consumed. The
// expression never needs to backtrack, so one forward pass gives the same
// matches.
template <typename OnMatch> void scanAttributes(QByteArrayView text, OnMatch &&onMatch)
{
    const qsizetype size = text.size();
    qsizetype consumed = 0; // end of the last match
    qsizetype q = 0; // candidate start of a name
    while (q < size) {
        // The blank before a name must lie behind the last match. In a="1"b="2" the first match
        // ends at 5, right where b stands, so b is no name; with a blank between them b starts at
        // 6 and is found.
        const bool anchored = (q == 0 && consumed == 0) || (q > consumed && isSpace(text[q - 1]));
        if (!anchored || !(isWordChar(text[q]) || text[q] == '-')) {
            ++q;
            continue;
        }
        qsizetype i = q;
        while (i < size && (isWordChar(text[i]) || text[i] == '-'))
            ++i;
        const QByteArrayView name = text.sliced(q, i - q);
        while (i < size && isSpace(text[i]))
            ++i;
        // A word without an equals sign is given up one character at a time. Its remaining
        // characters are not anchored, so the search goes on at the next blank.
        if (i >= size || text[i] != '=') {
            ++q;
            continue;
        }
        ++i;
        while (i < size && isSpace(text[i]))
            ++i;
        if (i >= size) {
            ++q;
            continue;
        }
        qsizetype valueStart = i;
        qsizetype valueEnd = -1;
        qsizetype matchEnd = -1;
        const char open = text[i];
        // Between quotes, blanks and commas belong to the value, and the other kind of quote does
        // too.
        if (open == '"' || open == '\'') {
            const qsizetype close = text.indexOf(open, i + 1);
            if (close >= 0) {
                valueStart = i + 1;
                valueEnd = close;
                matchEnd = close + 1;
            }
        }
        // A quote that is never closed falls back to the bare form and stays in the value: for
        // name="abc def the value is "abc with its opening quote.
        if (matchEnd < 0) {
            qsizetype j = i;
            while (j < size && !isSpace(text[j]) && text[j] != ',')
                ++j;
            // Happens when a comma follows the equals sign, as in a=,b: there is no value, so
            // there is no match.
            if (j == i) {
                ++q;
                continue;
            }
            valueStart = i;
            valueEnd = j;
            matchEnd = j;
        }
        // Both views point into the scanned text; a receiver that keeps them longer must copy.
        onMatch(name, text.sliced(valueStart, valueEnd - valueStart));
        consumed = matchEnd;
        q = matchEnd;
    }
}

// The values double as positions in kAttributeNames, so both lists must keep the same order and a
// new name goes into the same place in each. AttributeCount sizes the arrays; Unknown must be
// tested for before it is used as an index.
enum Attribute : int {
    GroupTitle,
    MediaType,
    TvgId,
    TvgName,
    TvgLogo,
    Poster,
    Cover,
    StreamIcon,
    MoviePoster,
    Logo,
    Icon,
    Backdrop,
    Fanart,
    Background,
    BackdropUrl,
    Trailer,
    TrailerUrl,
    PreviewUrl,
    ReleaseDateDashed,
    ReleaseDate,
    Year,
    Rating,
    Genre,
    Plot,
    Description,
    SeriesName,
    SeasonNumber,
    EpisodeNumber,
    AttributeCount,
    Unknown = -1,
};

// Entries must be in lower case, because only the playlist's spelling is folded when names are
// compared.
constexpr std::array<QByteArrayView, AttributeCount> kAttributeNames = {
    "group-title",
    "media-type",
    "tvg-id",
    "tvg-name",
    "tvg-logo",
    "poster",
    "cover",
    "stream-icon",
    "movie-poster",
    "logo",
    "icon",
    "backdrop",
    "fanart",
    "background",
    "backdrop-url",
    "trailer",
    "trailer-url",
    "preview-url",
    "release-date",
    "releasedate",
    "year",
    "rating",
    "genre",
    "plot",
    "description",
    "series-name",
    "season-number",
    "episode-number",
};

Attribute attributeOf(QByteArrayView name)
{
    for (int i = 0; i < AttributeCount; ++i) {
        if (equalsLower(name, kAttributeNames[i]))
            return Attribute(i);
    }
    return Unknown;
}

// An absolute http(s) address that a URI reader would give back unchanged:
// lower-case scheme and host name (or a plain dotted IPv4 address), an
// optional port without leading zeros, no user information, no percent
// escapes, no dot segments and only characters that need no escaping. Most
// playlist addresses qualify and skip the general URI reader.
bool isCanonicalHost(QByteArrayView host)
{
    if (host.isEmpty())
        return false;
    qsizetype labels = 0;
    bool allNumeric = true;
    bool lastNumericStart = false;
    qsizetype start = 0;
    // Runs one step past the last character so that the final label, which no dot ends, is checked
    // as well.
    for (qsizetype i = 0; i <= host.size(); ++i) {
        if (i < host.size() && host[i] != '.')
            continue;
        const QByteArrayView label = host.sliced(start, i - start);
        // The empty-label test turns away a leading, doubled or trailing dot.
        if (label.isEmpty() || label.front() == '-' || label.back() == '-'
            || startsWith(label, "xn--"))
            return false;
        bool numeric = true;
        int value = 0;
        for (char c : label) {
            // Upper case, underscores, a user name's @ and brackets end here and leave the address
            // to the general reader.
            if (!((c >= 'a' && c <= 'z') || isDigit(c) || c == '-'))
                return false;
            numeric = numeric && isDigit(c);
            // Limiting the label to three digits keeps the value below 1000, so a long row of
            // digits cannot overflow it.
            if (numeric && label.size() <= 3)
                value = value * 10 + (c - '0');
        }
        // Only a plain dotted quad is left as written; 127.1 or 010.0.0.1
        // would be rewritten.
        const bool octet = numeric && label.size() <= 3 && value <= 255
            && !(label.size() > 1 && label.front() == '0');
        allNumeric = allNumeric && octet;
        lastNumericStart = isDigit(label.front());
        ++labels;
        start = i + 1;
    }
    if (lastNumericStart)
        return allNumeric && labels == 4;
    return true;
}

bool isPlainUrlChar(char c)
{
    // Where char is signed, bytes above 0x7F are negative and fail the first test; where it is
    // unsigned, they fail the second. Either way non-ASCII text goes to the general reader.
    if (c <= ' ' || c >= 0x7F)
        return false;
    switch (c) {
    case '"':
    case '%':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

struct PlainUrl
{
    // A view into the checked address, starting at its slash; empty when the address ends after
    // the host.
    QByteArrayView path;
    bool https = false;
};

bool hasDotSegment(QByteArrayView path)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        // Whole segments are compared: /a/../b has a dot segment, /a/..b and /v1.2/x have none.
        // Escaped dots need no test, since the caller has already refused percent signs.
        const QByteArrayView segment = path.sliced(start, i - start);
        if (segment == "." || segment == "..")
            return true;
        start = i + 1;
    }
    return false;
}

// An empty result means that the general reader must decide, not that the address is bad. A full
// result promises that the text can be stored and hashed exactly as it stands.
std::optional<PlainUrl> plainHttpUrl(QByteArrayView text)
{
    PlainUrl url;
    qsizetype i = 0;
    if (startsWith(text, "http://")) {
        i = 7;
    } else if (startsWith(text, "https://")) {
        i = 8;
        url.https = true;
    } else {
        return std::nullopt;
    }
    qsizetype authorityEnd = i;
    while (authorityEnd < text.size() && text[authorityEnd] != '/' && text[authorityEnd] != '?'
        && text[authorityEnd] != '#')
        ++authorityEnd;
    QByteArrayView host = text.sliced(i, authorityEnd - i);
    // The first colon splits off the port. Login data with a colon, or an IPv6 address in
    // brackets, leaves something other than digits in the port and is refused.
    const qsizetype colon = host.indexOf(':');
    if (colon >= 0) {
        const QByteArrayView port = host.sliced(colon + 1);
        host = host.first(colon);
        // At most five digits keep the value within 99999, so the int below cannot overflow before
        // the range test.
        if (port.isEmpty() || port.size() > 5 || port.front() == '0')
            return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (!isDigit(c))
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 65535)
            return std::nullopt;
    }
    if (!isCanonicalHost(host))
        return std::nullopt;
    bool fragment = false;
    for (qsizetype j = authorityEnd; j < text.size(); ++j) {
        const char c = text[j];
        if (!isPlainUrlChar(c))
            return std::nullopt;
        // The first # starts the fragment; a second one would have to be escaped, so such an
        // address is not in its final form.
        if (c == '#') {
            if (fragment)
                return std::nullopt;
            fragment = true;
        }
    }
    // The path runs to the first ? or #.
    qsizetype pathEnd = authorityEnd;
    while (pathEnd < text.size() && text[pathEnd] != '?' && text[pathEnd] != '#')
        ++pathEnd;
    url.path = text.sliced(authorityEnd, pathEnd - authorityEnd);
    if (hasDotSegment(url.path))
        return std::nullopt;
    return url;
}

// The title an item without one gets: the last path segment, decoded.
QString titleFromPath(const QString &encodedPath)
{
    QStringView path(encodedPath);
    // Dropping the first slash makes the bare path / count as empty, which gives the title Video.
    if (path.startsWith(u'/'))
        path = path.sliced(1);
    if (path.isEmpty())
        return u"Video"_s;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView segment = slash >= 0 ? path.sliced(slash + 1) : path;
    if (!segment.contains(u'%'))
        return segment.toString();
    // For /movie/a/Film%201.mkv the last segment becomes Film 1.mkv. The slash is looked for
    // before decoding, so an escaped slash does not split the name.
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

// Tells files from live streams by the path without its query. Extensions match in any case, as in
// /x/FILM.MKV, while the two folder names must be in lower case.
bool isVodPath(QByteArrayView path)
{
    static constexpr std::array<QByteArrayView, 5> extensions
        = { ".mp4", ".mkv", ".webm", ".avi", ".mov" };
    for (QByteArrayView extension : extensions) {
        if (path.size() >= extension.size() && equalsLower(path.last(extension.size()), extension))
            return true;
    }
    return path.contains("/movie/") || path.contains("/series/");
}

std::optional<double> parseReal(QByteArrayView text)
{
    text = trimmedView(text);
    // std::from_chars takes neither a plus sign nor leading blanks, so both are removed first.
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: 7.5 is read, 7.5/10 is refused. The words inf and nan
    // do parse, so callers need range tests that cope with them.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> parseInteger(QByteArrayView text)
{
    text = trimmedView(text);
    if (!text.isEmpty() && text.front() == '+')
        text = text.sliced(1);
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters and numbers beyond 64 bits both give an empty result, so 2.5 is no
    // integer here.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The first \b(?:19|20)\d{2}\b.
std::optional<qint64> findYear(QByteArrayView text)
{
    for (qsizetype i = 0; i + 4 <= text.size(); ++i) {
        // The year must stand alone. 2019-05-01 gives 2019 and 05.11.1998 gives 1998, while 12019
        // and 20195 contain no year, because a word character touches the four digits.
        if (i > 0 && isWordChar(text[i - 1]))
            continue;
        const bool century
            = (text[i] == '1' && text[i + 1] == '9') || (text[i] == '2' && text[i + 1] == '0');
        if (!century || !isDigit(text[i + 2]) || !isDigit(text[i + 3]))
            continue;
        if (i + 4 < text.size() && isWordChar(text[i + 4]))
            continue;
        return (text[i] - '0') * 1000 + (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10
            + (text[i + 3] - '0');
    }
    return std::nullopt;
}

// SHA-256 of an address's UTF-8 bytes: the 32 bytes behind contentId.
class AddressHasher
{
public:
    AddressHasher()
        : m_context(EVP_MD_CTX_new())
        , m_digest(EVP_MD_fetch(nullptr, "SHA256", nullptr))
    {
    }
    ~AddressHasher()
    {
        // Both functions accept null, so a half-failed construction is cleaned up too.
        EVP_MD_free(m_digest);
        EVP_MD_CTX_free(m_context);
    }
    // A copy would free the same two handles a second time.
    AddressHasher(const AddressHasher &) = delete;
    AddressHasher &operator=(const AddressHasher &) = delete;

    // The result points into m_bytes and is overwritten by the next call on the same hasher, so it
    // has to be used or copied before that.
    QByteArrayView hash(QByteArrayView utf8)
    {
        unsigned int length = 0;
        if (!m_context || !m_digest || !EVP_DigestInit_ex2(m_context, m_digest, nullptr)
            || !EVP_DigestUpdate(m_context, utf8.data(), size_t(utf8.size()))
            || !EVP_DigestFinal_ex(m_context, m_bytes, &length) || length != 32)
            throw std::bad_alloc();
        return QByteArrayView(reinterpret_cast<const char *>(m_bytes), 32);
    }

private:
    EVP_MD_CTX *m_context;
    EVP_MD *m_digest;
    unsigned char m_bytes[EVP_MAX_MD_SIZE];
};

const QByteArray &providerSource()
{
    // Converted on first use and kept, so views of it stay valid for the whole run.
    static const QByteArray text = QString::fromUtf16(kProviderSource).toUtf8();
    return text;
}

constexpr qint64 kPlaceholderColour = 0xFF344A72;

// Sets a text from playlist bytes; malformed UTF-8 becomes replacement
// characters, as a decoder would make them.
void setPlaylistText(MediaRecordBuilder &builder, MediaField field, QByteArrayView bytes)
{
    // Well-formed bytes go in as they are, without a detour through UTF-16.
    if (bytes.isValidUtf8())
        builder.setText(field, bytes);
    else
        builder.setText(field, QString::fromUtf8(bytes));
}

// The defaults every item gets; the entry's own fields are set already.
void completeItem(
    MediaRecordBuilder &builder, QByteArrayView address, const QString &titleWhenNone, bool live)
{
    builder.setText(MediaField::uri, address);
    // Title and subtitle give way to what the entry set itself, whereas address, colour and live
    // flag are written unconditionally. This call must therefore come after the entry's fields.
    if (!builder.isSet(MediaField::title))
        builder.setText(MediaField::title, titleWhenNone);
    if (!builder.isSet(MediaField::subtitle))
        builder.setText(MediaField::subtitle, live ? u"Canlı yayın"_s : u"Video"_s);
    builder.setInteger(MediaField::colorValue, kPlaceholderColour);
    builder.setFlag(MediaField::storedIsLive, live);
}

// Picks the setter from the option's type at compile time. An empty optional leaves its field
// unset, which lets completeItem() supply a default; a type without a branch fails to compile.
template <FieldKind K>
void putOption(MediaRecordBuilder &builder, MediaField field, const FieldOption<K> &value)
{
    if constexpr (std::is_same_v<FieldOption<K>, std::optional<QString>>) {
        if (value)
            builder.setText(field, *value);
    } else if constexpr (std::is_same_v<FieldOption<K>, QString>) {
        builder.setText(field, value);
    } else if constexpr (std::is_same_v<FieldOption<K>, std::optional<qint64>>) {
        if (value)
            builder.setInteger(field, *value);
    } else {
        static_assert(std::is_same_v<FieldOption<K>, bool>);
        builder.setFlag(field, value);
    }
}

// Also decides on trailer and guide addresses: http or https, with a host and without login data.
bool acceptedImage(const QUrl &url)
{
    const QString scheme = url.scheme();
    return (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

} // namespace

MediaContent mediaFromUri(const QString &address, const MediaFromUriOptions &options)
{
    MediaRecordBuilder builder;
#define VEXA_FIELD_PUT_OPTION(kind, name, key, rank, option, use)                                  \
    VEXA_MEDIA_FIELD_IF_OPTION_##use(                                                              \
        putOption<FieldKind::kind>(builder, MediaField::name, options.option);)
    VEXA_MEDIA_CONTENT_FIELDS(VEXA_FIELD_PUT_OPTION)
#undef VEXA_FIELD_PUT_OPTION
    const QByteArray utf8 = address.toUtf8();
    AddressHasher hasher;
    // The text is hashed as given, without being normalised, so two spellings of one address get
    // different digests.
    builder.setDigest(hasher.hash(utf8));
    // The address is parsed for a title only when the options bring none.
    const QString title = options.title
        ? QString()
        : titleFromPath(QUrl(address, QUrl::TolerantMode).path(QUrl::FullyEncoded));
    if (options.title)
        builder.setText(MediaField::title, *options.title);
    completeItem(builder, utf8, title, options.live);
    return builder.build();
}

bool looksLikePlaylist(const QUrl &uri)
{
    // Lower case makes /GET.PHP and LIST.M3U match as well.
    const QString path = uri.path(QUrl::FullyEncoded).toLower();
    if (path.endsWith(u"/get.php"_s) || path.endsWith(u".m3u"_s) || path.endsWith(u".m3u8"_s))
        return true;
    const QUrlQuery query(uri);
    if (!query.hasQueryItem(u"type"_s))
        return false;
    // The value is compared in lower case, so type=M3U_PLUS counts, but the parameter's name must
    // be written as type.
    const QString type = query.queryItemValue(u"type"_s, QUrl::FullyDecoded).toLower();
    return type == u"m3u"_s || type == u"m3u_plus"_s;
}

QString resolveArtwork(const QString &text, const QUrl &base)
{
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return QString();
    cleaned.replace(u"\\/"_s, u"/"_s).replace(u"&amp;"_s, u"&"_s).replace(u"&#38;"_s, u"&"_s);
    const QUrl reference(cleaned, QUrl::TolerantMode);
    if (!reference.isValid())
        return QString();
    // Relative references resolve against the base. For a playlist read from a file this gives a
    // file address, which acceptedImage() turns away, so the result is empty.
    const QUrl resolved = base.resolved(reference);
    return acceptedImage(resolved) ? resolved.toString(QUrl::FullyEncoded) : QString();
}

std::optional<QUrl> playlistEpgUri(const QString &text, const QUrl &playlistAddress)
{
    const QUrl reference(text.trimmed(), QUrl::TolerantMode);
    // An empty reference would resolve to the playlist's own address and pass for a guide.
    if (!reference.isValid() || reference.toString().isEmpty())
        return std::nullopt;
    const QUrl resolved = playlistAddress.resolved(reference);
    if (!acceptedImage(resolved))
        return std::nullopt;
    return resolved;
}

// Holds the state of one run: the unfinished line, the pending entry, the items and the index over
// them. m_items and m_kinds run in parallel and the index stores positions in them, so items must
// not be removed or reordered one by one.
class M3uParser::Impl
{
public:
    explicit Impl(const QUrl &base)
        : m_base(base)
        , m_baseIsFile(base.scheme() == u"file"_s)
    {
    }

    void feed(QByteArrayView bytes);
    void close();
    QList<MediaContent> finish();

    qsizetype itemCount() const { return m_items.size(); }

    CatalogLoadCounter m_counter;
    std::optional<QUrl> m_guide;
    // Once set it stays set, and from then on addLine() ignores everything but header lines and
    // web pages.
    bool m_hls = false;

private:
    void addLine(QByteArrayView raw);
    void readHeader(QByteArrayView line);
    void readExtinf(QByteArrayView line);
    void addAddress(QByteArrayView line);
    void clearPending();
    void store(MediaContent item);
    quint64 *findSlot(QByteArrayView digest);
    static quint64 slotEntry(QByteArrayView digest, qsizetype position);
    void growIndex();
    QByteArrayView artworkFrom(QByteArrayView text);
    void appendPartial(QByteArrayView piece);

    QUrl m_base;
    bool m_baseIsFile;
    bool m_headerSeen = false;
    // The last piece ended in CR, so an LF at the start of the next piece belongs to the same line
    // ending.
    bool m_skipLineFeed = false;
    // The start of a line whose end has not arrived yet, at most kMaxLineBytes long.
    QByteArray m_partial;
    // Holds a line whose byte order mark was cut out. Views of that line are valid until the next
    // such line.
    QByteArray m_scratch;
    // The pending entry: what "#EXTINF:", "#EXTGRP:" and "#EXTIMG:" lines
    // gave for the next accepted address, and the entry's duration, which
    // only decides whether it is on demand.
    MediaRecordBuilder m_pending;
    // -1 stands for unknown; only a value above zero marks the entry as on demand.
    double m_duration = -1;
    MediaRecordBlocks m_blocks;
    QList<MediaContent> m_items;
    // The kind of the item at the same position, kept so that replacing an item can take the old
    // kind out of the counter.
    std::vector<MediaKind> m_kinds;
    // Open addressing keyed by the id's digest: 32 bits of the digest above
    // the item's position + 1.
    std::vector<quint64> m_index;
    // The last artwork text and its result, a cache of one entry that artworkFrom() uses.
    QByteArray m_lastArtworkText;
    QByteArray m_lastArtwork;
    AddressHasher m_hasher;
};

void M3uParser::Impl::appendPartial(QByteArrayView piece)
{
    // Tested before appending, so input without line ends cannot grow the buffer past the limit.
    if (m_partial.size() + piece.size() > kMaxLineBytes)
        throw FormatError(QString::fromUtf16(playlist_text::kNotM3u));
    m_partial.append(piece);
}

void M3uParser::Impl::feed(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    // An empty piece leaves the flag standing, since it says nothing about the next byte.
    if (m_skipLineFeed && size > 0) {
        m_skipLineFeed = false;
        if (data[0] == '\n')
            pos = 1;
    }
    // The next LF is searched once and reused until passed, so lines that end
    // in CR alone stay linear.
    qsizetype nextLf = -2;
    while (pos < size) {
        // The starting value -2 lies below any position and so triggers the first search, while -1
        // stops further ones.
        if (nextLf != -1 && nextLf < pos) {
            const void *lf = std::memchr(data + pos, '\n', size_t(size - pos));
            nextLf = lf ? static_cast<const char *>(lf) - data : -1;
        }
        // The CR search ends at the next LF, so a CR belonging to a later line is not taken for
        // this one's end.
        const qsizetype limit = nextLf >= 0 ? nextLf : size;
        const void *cr = std::memchr(data + pos, '\r', size_t(limit - pos));
        qsizetype end;
        qsizetype next;
        if (cr) {
            end = static_cast<const char *>(cr) - data;
            if (end + 1 < size)
                next = data[end + 1] == '\n' ? end + 2 : end + 1;
            else {
                // CR is the last byte here, so whether an LF follows is known only with the next
                // piece.
                next = size;
                m_skipLineFeed = true;
            }
        } else if (nextLf >= 0) {
            end = nextLf;
            next = nextLf + 1;
        } else {
            // No line end is left, so the rest waits. With the pieces #EXTI and NF:5,A plus LF,
            // the first is stored and the second completes it to #EXTINF:5,A.
            appendPartial(QByteArrayView(data + pos, size - pos));
            return;
        }
        // A line that lies wholly within this piece is parsed in place without a copy.
        if (m_partial.isEmpty()) {
            if (end - pos > kMaxLineBytes)
                throw FormatError(QString::fromUtf16(playlist_text::kNotM3u));
            addLine(QByteArrayView(data + pos, end - pos));
        } else {
            appendPartial(QByteArrayView(data + pos, end - pos));
            addLine(m_partial);
            // A very long line does not keep its memory for the rest of the run.
            if (m_partial.capacity() > 1024 * 1024)
                m_partial = QByteArray();
            else
                m_partial.resize(0);
        }
        pos = next;
    }
}

void M3uParser::Impl::close()
{
    if (!m_partial.isEmpty()) {
        // Moved out before parsing, so a second close() finds nothing left to add.
        const QByteArray last = std::exchange(m_partial, QByteArray());
        addLine(last);
    }
}

void M3uParser::Impl::addLine(QByteArrayView raw)
{
    QByteArrayView line = raw;
    // The mark would otherwise hide the # of the first line. It is looked for anywhere in the
    // line, and the first one found is removed.
    const qsizetype bom = raw.indexOf("\xEF\xBB\xBF");
    if (bom >= 0) {
        m_scratch.resize(0);
        m_scratch.append(raw.first(bom));
        m_scratch.append(raw.sliced(bom + 3));
        line = m_scratch;
    }
    line = trimmedView(line);
    if (line.isEmpty())
        return;
    // Ends the import wherever it occurs, since neither a tag line nor an address begins with this
    // character.
    if (line.front() == '<')
        throw FormatError(QString::fromUtf16(playlist_text::kWebPage));
    if (line.front() == '#') {
        if (startsWith(line, "#EXTM3U"))
            readHeader(line);
        if (m_hls)
            return;
        if (startsWith(line, "#EXT-X-")) {
            // Tags of this form mark a stream's own segment list, whose addresses are pieces of
            // one programme and not channels. What was collected so far is dropped, and finish()
            // builds the one item.
            m_hls = true;
            m_items = {};
            m_kinds = {};
            m_index = {};
            m_counter.clear();
        } else if (startsWith(line, "#EXTINF:")) {
            readExtinf(line);
        } else if (startsWith(line, "#EXTIMG:")) {
            // Counts only after the entry's #EXTINF line, which clears the pending fields; there
            // it replaces the image that line gave.
            m_pending.setText(MediaField::artworkUri, artworkFrom(line.sliced(8)));
        } else if (startsWith(line, "#EXTGRP:")) {
            setPlaylistText(m_pending, MediaField::subtitle, trimmedView(line.sliced(8)));
        }
        return;
    }
    if (!m_hls)
        addAddress(line);
}

void M3uParser::Impl::readHeader(QByteArrayView line)
{
    m_headerSeen = true;
    scanAttributes(line, [this](QByteArrayView name, QByteArrayView value) {
        // The first usable guide address wins, across attributes and repeated headers.
        if (m_guide)
            return;
        if (!equalsLower(name, "url-tvg") && !equalsLower(name, "x-tvg-url")
            && !equalsLower(name, "tvg-url"))
            return;
        for (const QString &part : decode(value).split(u',')) {
            if ((m_guide = playlistEpgUri(part, m_base)))
                return;
        }
    });
}

void M3uParser::Impl::clearPending()
{
    m_pending.clear();
    m_duration = -1;
}

void M3uParser::Impl::readExtinf(QByteArrayView line)
{
    // Finds the comma that ends the attributes, passing over commas in quotes: in #EXTINF:-1
    // group-title="A, B",News the title is News. If a quote stays open none is found, the title
    // stays unset and addAddress() takes it from the path.
    qsizetype separator = -1;
    char quote = 0;
    for (qsizetype i = 8; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            separator = i;
            break;
        }
    }

    std::array<std::optional<QByteArrayView>, AttributeCount> values;
    // Scanning stops at the separator so that a title containing an equals sign does not add
    // attributes. When a name is repeated, its first value is kept.
    scanAttributes(separator >= 0 ? line.first(separator) : line,
        [&values](QByteArrayView name, QByteArrayView value) {
            const Attribute attribute = attributeOf(name);
            if (attribute != Unknown && !values[attribute])
                values[attribute] = value;
        });
    // The first attribute present decides, even if its value is empty.
    const auto firstOf
        = [&values](std::initializer_list<Attribute> names) -> std::optional<QByteArrayView> {
        for (Attribute name : names) {
            if (values[name])
                return values[name];
        }
        return std::nullopt;
    };
    // Differs from firstOf in that an attribute without a usable address is passed over, so a
    // broken tvg-logo still lets poster supply the image.
    const auto setFirstImage = [&](MediaField field, std::initializer_list<Attribute> names) {
        for (Attribute name : names) {
            if (!values[name])
                continue;
            const QByteArrayView address = artworkFrom(*values[name]);
            if (!address.isEmpty()) {
                m_pending.setText(field, address);
                return;
            }
        }
    };

    // Drops what an earlier entry without an accepted address left behind. The collected values
    // point into the line and are not affected.
    clearPending();
    if (separator >= 0)
        setPlaylistText(m_pending, MediaField::title, trimmedView(line.sliced(separator + 1)));
    if (values[GroupTitle])
        setPlaylistText(m_pending, MediaField::subtitle, *values[GroupTitle]);
    if (values[MediaType])
        setPlaylistText(m_pending, MediaField::mediaType, *values[MediaType]);
    if (const auto id = firstOf({ TvgId, TvgName }))
        setPlaylistText(m_pending, MediaField::epgId, trimmedView(*id));
    setFirstImage(
        MediaField::artworkUri, { TvgLogo, Poster, Cover, StreamIcon, MoviePoster, Logo, Icon });
    setFirstImage(MediaField::backdropUri, { Backdrop, Fanart, Background, BackdropUrl });
    setFirstImage(MediaField::trailerUri, { Trailer, TrailerUrl, PreviewUrl });
    if (const auto date = firstOf({ ReleaseDateDashed, ReleaseDate, Year })) {
        if (const std::optional<qint64> year = findYear(*date))
            m_pending.setInteger(MediaField::releaseYear, *year);
    }
    if (values[Rating]) {
        // Works on a copy because a decimal comma is replaced: 7,5 is read as 7.5.
        QByteArray text = values[Rating]->toByteArray();
        text.replace(',', '.');
        const std::optional<double> rating = parseReal(text);
        // Zero and values above ten leave the rating unset, and NaN and infinity fail these
        // comparisons too.
        if (rating && *rating > 0 && *rating <= 10)
            m_pending.setReal(MediaField::rating, *rating);
    }
    if (values[Genre]) {
        const QByteArrayView genres = *values[Genre];
        qsizetype start = 0;
        // Goes one step past the end to take the last part. Drama, Crime/ |War gives Drama, Crime
        // and War, with the blank part left out.
        for (qsizetype i = 0; i <= genres.size(); ++i) {
            if (i < genres.size() && genres[i] != ',' && genres[i] != '/' && genres[i] != '|')
                continue;
            const QByteArrayView part = trimmedView(genres.sliced(start, i - start));
            if (!part.isEmpty()) {
                if (part.isValidUtf8())
                    m_pending.addListText(MediaField::genres, part);
                else
                    m_pending.addListText(MediaField::genres, QString::fromUtf8(part).toUtf8());
            }
            start = i + 1;
        }
    }
    if (const auto overview = firstOf({ Plot, Description }))
        setPlaylistText(m_pending, MediaField::overview, *overview);
    if (values[SeriesName])
        setPlaylistText(m_pending, MediaField::seriesTitle, *values[SeriesName]);
    if (values[SeasonNumber]) {
        if (const std::optional<qint64> season = parseInteger(*values[SeasonNumber]))
            m_pending.setInteger(MediaField::seasonNumber, *season);
    }
    if (values[EpisodeNumber]) {
        if (const std::optional<qint64> episode = parseInteger(*values[EpisodeNumber]))
            m_pending.setInteger(MediaField::episodeNumber, *episode);
    }

    // The duration ends at the first blank or comma: 5400 in #EXTINF:5400,Film and -1 in
    // #EXTINF:-1 tvg-id="x". Text that is no number counts as -1.
    QByteArrayView durationText = line.sliced(8);
    for (qsizetype i = 0; i < durationText.size(); ++i) {
        if (durationText[i] == ' ' || durationText[i] == ',') {
            durationText = durationText.first(i);
            break;
        }
    }
    m_duration = parseReal(durationText).value_or(-1);
}

void M3uParser::Impl::addAddress(QByteArrayView line)
{
    // One sign is enough for on demand: a positive duration here or, below, a path that looks like
    // a film or series.
    bool onDemand = m_duration > 0;
    QString titleWhenNone;
    QByteArray general; // the address as a URI reader wrote it back

    QByteArrayView address;
    // The quick way for addresses already in final form: they are stored and hashed without
    // building a QUrl.
    if (const std::optional<PlainUrl> plain = plainHttpUrl(line)) {
        address = line;
        onDemand = onDemand || isVodPath(plain->path);
        // Latin-1 suffices because a plain address is pure ASCII.
        if (!m_pending.isSet(MediaField::title))
            titleWhenNone = titleFromPath(QString::fromLatin1(plain->path));
    } else {
        // A line that is no address at all is skipped like one of an
        // unsupported scheme: one typo must not lose the whole list.
        const QUrl reference(decode(line), QUrl::TolerantMode);
        if (!reference.isValid())
            return;
        const QUrl resolved = m_base.resolved(reference);
        const QString scheme = resolved.scheme();
        const bool file = scheme == u"file"_s;
        // File addresses are accepted only when the playlist itself is a file, so a downloaded
        // list cannot point to local files. These early returns keep the pending entry for the
        // next address.
        if (!(scheme == u"http"_s || scheme == u"https"_s || file) || (file && !m_baseIsFile))
            return;
        general = resolved.toString(QUrl::FullyEncoded).toUtf8();
        address = general;
        const QString path = resolved.path(QUrl::FullyEncoded);
        onDemand = onDemand || isVodPath(path.toUtf8());
        if (!m_pending.isSet(MediaField::title))
            titleWhenNone = titleFromPath(path);
    }

    m_pending.setDigest(m_hasher.hash(address));
    completeItem(m_pending, address, titleWhenNone, !onDemand);
    m_pending.setFlag(MediaField::isPlaylistEntry, true);
    m_pending.setText(MediaField::metadataSource, QByteArrayView(providerSource()));
    m_pending.setText(MediaField::ratingSource, QByteArrayView(providerSource()));
    store(m_pending.build(&m_blocks));
    clearPending();
}

quint64 *M3uParser::Impl::findSlot(QByteArrayView digest)
{
    // The mask works as a modulo because the size is a power of two: 1024 at first, then doubled.
    const size_t mask = m_index.size() - 1;
    quint64 hash = 0;
    std::memcpy(&hash, digest.data(), sizeof hash);
    const quint64 tag = hash >> 32;
    // Steps to the next slot on a collision. The loop ends because store() keeps at least half of
    // the slots empty.
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        quint64 &entry = m_index[slot];
        // Zero can mark a free slot because the stored position is one higher than the real one.
        if (entry == 0)
            return &entry;
        // The tag spares reading the item's record for most other ids.
        if ((entry >> 32) == tag && m_items[qsizetype(entry & 0xFFFFFFFF) - 1].idDigest() == digest)
            return &entry;
    }
}

void M3uParser::Impl::growIndex()
{
    const size_t capacity = m_index.empty() ? 1024 : m_index.size() * 2;
    // Positions survive growth but slots do not, so all items are placed anew. Their digests
    // differ, so each lands in a free slot.
    m_index.assign(capacity, 0);
    for (qsizetype i = 0; i < m_items.size(); ++i)
        *findSlot(m_items[i].idDigest()) = slotEntry(m_items[i].idDigest(), i);
}

quint64 M3uParser::Impl::slotEntry(QByteArrayView digest, qsizetype position)
{
    quint64 hash = 0;
    std::memcpy(&hash, digest.data(), sizeof hash);
    // The upper half carries the tag findSlot() compares, the lower half the position plus one:
    // the item at position 0 is stored as 1.
    return (hash >> 32 << 32) | quint64(position + 1);
}

void M3uParser::Impl::store(MediaContent item)
{
    // Must come before findSlot(), since growing invalidates slot pointers. The first item creates
    // 1024 slots; the 513th needs 1026 and doubles them.
    if (size_t(m_items.size() + 1) * 2 > m_index.size())
        growIndex();
    // Read before the item is moved away.
    const MediaKind kind = item.metadata().kind;
    quint64 *slot = findSlot(item.idDigest());
    // A repeated address replaces the earlier item at its old position, so order and count stay
    // the same. The old kind leaves the counter here and the new one is added below.
    if (*slot != 0) {
        const qsizetype at = qsizetype(*slot & 0xFFFFFFFF) - 1;
        m_counter.add(m_kinds[size_t(at)], -1);
        m_kinds[size_t(at)] = kind;
        m_items[at] = std::move(item);
    } else {
        *slot = slotEntry(item.idDigest(), m_items.size());
        m_kinds.push_back(kind);
        m_items.append(std::move(item));
    }
    m_counter.add(kind);
}

// The result points into m_lastArtwork and holds until a call with another text. An unusable text
// is remembered as well, with an empty result.
QByteArrayView M3uParser::Impl::artworkFrom(QByteArrayView text)
{
    text = trimmedView(text);
    if (text.isEmpty())
        return QByteArrayView();
    // Episodes of one series follow each other with one poster; they share
    // its text.
    if (text == QByteArrayView(m_lastArtworkText))
        return m_lastArtwork;
    m_lastArtworkText = text.toByteArray();
    // A backslash or ampersand may be part of an escape that resolveArtwork() has to undo; other
    // plain addresses are taken over unchanged.
    if (!text.contains('\\') && !text.contains('&') && plainHttpUrl(text))
        m_lastArtwork = m_lastArtworkText;
    else
        m_lastArtwork = resolveArtwork(decode(text), m_base).toUtf8();
    return m_lastArtwork;
}

QList<MediaContent> M3uParser::Impl::finish()
{
    // Without a #EXTM3U line the input is refused, even if addresses were collected.
    if (!m_headerSeen)
        throw FormatError(QString::fromUtf16(playlist_text::kNotM3u));
    if (m_hls) {
        MediaFromUriOptions options;
        options.playlistEntry = true;
        // The stream's item comes from the playlist's own address, and the counter is set to match
        // this one item.
        MediaContent stream = mediaFromUri(m_base.toString(QUrl::FullyEncoded), options);
        m_counter.clear();
        m_counter.add(stream);
        return { stream };
    }
    m_index = {};
    m_kinds = {};
    // Hands the list over and leaves an empty one, so itemCount() gives zero afterwards, while the
    // counter keeps its numbers.
    return std::exchange(m_items, {});
}

M3uParser::M3uParser(const QUrl &base)
    : d(std::make_unique<Impl>(base))
{
}

// Defined here because destroying the unique_ptr needs the complete Impl.
M3uParser::~M3uParser() = default;

void M3uParser::feed(QByteArrayView bytes)
{
    d->feed(bytes);
}

void M3uParser::close()
{
    d->close();
}

QList<MediaContent> M3uParser::finish()
{
    return d->finish();
}

qsizetype M3uParser::itemCount() const
{
    return d->itemCount();
}

const CatalogLoadCounter &M3uParser::counter() const
{
    return d->m_counter;
}

std::optional<QUrl> M3uParser::guideAddress() const
{
    // A stream has no guide, even if its header named one.
    return d->m_hls ? std::nullopt : d->m_guide;
}

} // namespace vexa
