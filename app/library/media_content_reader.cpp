#include "library/media_content_reader.h"

#include <charconv>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

enum class Key {
    Unknown,
    Id,
    Title,
    Subtitle,
    DurationMs,
    ColorValue,
    Uri,
    IsLive,
    MediaType,
    SeriesTitle,
    SeasonNumber,
    EpisodeNumber,
    ArtworkUri,
    BackdropUri,
    TrailerUri,
    Overview,
    TmdbId,
    TvmazeId,
    WikidataId,
    RatingSource,
    YoutubeTrailerKey,
    ReleaseYear,
    Rating,
    MetadataRuntimeMs,
    Genres,
    Cast,
    Director,
    MetadataSource,
    MetadataConfidence,
    SourceId,
    EpgId,
    IsPlaylistEntry,
};

Key keyOf(std::string_view name)
{
    static const std::unordered_map<std::string_view, Key> keys = {
        { "id", Key::Id },
        { "title", Key::Title },
        { "subtitle", Key::Subtitle },
        { "durationMs", Key::DurationMs },
        { "colorValue", Key::ColorValue },
        { "uri", Key::Uri },
        { "isLive", Key::IsLive },
        { "mediaType", Key::MediaType },
        { "seriesTitle", Key::SeriesTitle },
        { "seasonNumber", Key::SeasonNumber },
        { "episodeNumber", Key::EpisodeNumber },
        { "artworkUri", Key::ArtworkUri },
        { "backdropUri", Key::BackdropUri },
        { "trailerUri", Key::TrailerUri },
        { "overview", Key::Overview },
        { "tmdbId", Key::TmdbId },
        { "tvmazeId", Key::TvmazeId },
        { "wikidataId", Key::WikidataId },
        { "ratingSource", Key::RatingSource },
        { "youtubeTrailerKey", Key::YoutubeTrailerKey },
        { "releaseYear", Key::ReleaseYear },
        { "rating", Key::Rating },
        { "metadataRuntimeMs", Key::MetadataRuntimeMs },
        { "genres", Key::Genres },
        { "cast", Key::Cast },
        { "director", Key::Director },
        { "metadataSource", Key::MetadataSource },
        { "metadataConfidence", Key::MetadataConfidence },
        { "sourceId", Key::SourceId },
        { "epgId", Key::EpgId },
        { "isPlaylistEntry", Key::IsPlaylistEntry },
    };
    const auto it = keys.find(name);
    return it == keys.end() ? Key::Unknown : it->second;
}

const char *keyName(Key key)
{
    static const char *const names[] = { "unknown", "id", "title", "subtitle", "durationMs",
        "colorValue", "uri", "isLive", "mediaType", "seriesTitle", "seasonNumber", "episodeNumber",
        "artworkUri", "backdropUri", "trailerUri", "overview", "tmdbId", "tvmazeId", "wikidataId",
        "ratingSource", "youtubeTrailerKey", "releaseYear", "rating", "metadataRuntimeMs", "genres",
        "cast", "director", "metadataSource", "metadataConfidence", "sourceId", "epgId",
        "isPlaylistEntry" };
    return names[int(key)];
}

enum class PersonKey { Unknown, Name, Role, ProfileUri };

PersonKey personKeyOf(std::string_view name)
{
    if (name == "name")
        return PersonKey::Name;
    if (name == "role")
        return PersonKey::Role;
    if (name == "profileUri")
        return PersonKey::ProfileUri;
    return PersonKey::Unknown;
}

QString text(const std::string &value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Receives the parser's events for one item object. Returning false stops
// the parse; m_failed names the member that broke the rules.
class ItemHandler
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    MediaContentFields fields;
    bool seen[6] = {}; // id, title, subtitle, durationMs, colorValue, uri
    const char *failed = nullptr;

    bool null()
    {
        if (skipping())
            return true;
        if (m_depth == 1)
            return clear();
        if (m_depth == 3 && m_mode == Mode::Person) {
            switch (m_personKey) {
            case PersonKey::Name:
                m_person.name.clear();
                break;
            case PersonKey::Role:
                m_person.role.clear();
                break;
            case PersonKey::ProfileUri:
                m_person.profileUri.clear();
                break;
            case PersonKey::Unknown:
                break;
            }
        }
        return true;
    }

    bool boolean(bool value)
    {
        if (skipping())
            return true;
        if (m_depth == 3)
            return personScalarAllowed();
        if (m_depth != 1)
            return true;
        switch (m_key) {
        case Key::IsLive:
            fields.storedIsLive = value;
            return true;
        case Key::IsPlaylistEntry:
            fields.isPlaylistEntry = value;
            return true;
        default:
            return wrongTypeUnlessUnknown();
        }
    }

    bool number_integer(number_integer_t value) { return integer(value, double(value)); }

    bool number_unsigned(number_unsigned_t value)
    {
        if (value > number_unsigned_t(std::numeric_limits<qint64>::max()))
            return real(double(value));
        return integer(qint64(value), double(value));
    }

    bool number_float(number_float_t value, const string_t &) { return real(value); }

    bool string(string_t &value)
    {
        if (skipping())
            return true;
        if (m_depth == 2 && m_mode == Mode::Genres) {
            fields.genres.append(text(value));
            return true;
        }
        if (m_depth == 3 && m_mode == Mode::Person) {
            switch (m_personKey) {
            case PersonKey::Name:
                m_person.name = text(value);
                break;
            case PersonKey::Role:
                m_person.role = text(value);
                break;
            case PersonKey::ProfileUri:
                m_person.profileUri = text(value);
                break;
            case PersonKey::Unknown:
                break;
            }
            return true;
        }
        if (m_depth != 1)
            return true;
        switch (m_key) {
        case Key::Id:
            seen[0] = true;
            fields.id = text(value);
            return true;
        case Key::Title:
            seen[1] = true;
            fields.title = text(value);
            return true;
        case Key::Subtitle:
            seen[2] = true;
            fields.subtitle = text(value);
            return true;
        case Key::Uri:
            seen[5] = true;
            fields.uri = text(value);
            return true;
        case Key::MediaType:
            fields.mediaType = text(value);
            return true;
        case Key::SeriesTitle:
            fields.seriesTitle = text(value);
            return true;
        case Key::ArtworkUri:
            fields.artworkUri = text(value);
            return true;
        case Key::BackdropUri:
            fields.backdropUri = text(value);
            return true;
        case Key::TrailerUri:
            fields.trailerUri = text(value);
            return true;
        case Key::Overview:
            fields.overview = text(value);
            return true;
        case Key::WikidataId:
            fields.wikidataId = text(value);
            return true;
        case Key::RatingSource:
            fields.ratingSource = text(value);
            return true;
        case Key::YoutubeTrailerKey:
            fields.youtubeTrailerKey = text(value);
            return true;
        case Key::Director:
            fields.director = text(value);
            return true;
        case Key::MetadataSource:
            fields.metadataSource = text(value);
            return true;
        case Key::SourceId:
            fields.sourceId = text(value);
            return true;
        case Key::EpgId:
            fields.epgId = text(value);
            return true;
        default:
            return wrongTypeUnlessUnknown();
        }
    }

    bool binary(binary_t &) { return fail("binary"); }

    bool start_object(std::size_t)
    {
        if (skipping())
            return enterSkip();
        if (m_depth == 0) {
            m_depth = 1;
            return true;
        }
        if (m_depth == 1) {
            if (m_key != Key::Unknown)
                return fail(currentKey());
            return enterSkip();
        }
        if (m_depth == 2 && m_mode == Mode::Cast) {
            m_depth = 3;
            m_mode = Mode::Person;
            m_person = MediaPerson();
            return true;
        }
        if (m_depth == 3 && m_personKey != PersonKey::Unknown)
            return fail("person");
        return enterSkip();
    }

    bool end_object()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (m_depth == 3) {
            if (!m_person.name.isEmpty())
                fields.cast.append(std::move(m_person));
            m_depth = 2;
            m_mode = Mode::Cast;
            return true;
        }
        m_depth = 0;
        return true;
    }

    bool key(string_t &name)
    {
        if (skipping())
            return true;
        if (m_depth == 1) {
            m_key = keyOf(name);
        } else if (m_depth == 3) {
            m_personKey = personKeyOf(name);
        }
        return true;
    }

    bool start_array(std::size_t)
    {
        if (skipping())
            return enterSkip();
        if (m_depth == 0)
            return fail("item");
        if (m_depth == 1) {
            if (m_key == Key::Genres) {
                fields.genres.clear();
                m_mode = Mode::Genres;
                m_depth = 2;
                return true;
            }
            if (m_key == Key::Cast) {
                fields.cast.clear();
                m_mode = Mode::Cast;
                m_depth = 2;
                return true;
            }
            if (m_key != Key::Unknown)
                return fail(currentKey());
            return enterSkip();
        }
        if (m_depth == 3 && m_personKey != PersonKey::Unknown)
            return fail("person");
        return enterSkip();
    }

    bool end_array()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        m_depth = 1;
        m_mode = Mode::Top;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return fail("json");
    }

private:
    enum class Mode { Top, Genres, Cast, Person };

    bool skipping() const { return m_skip > 0; }
    bool enterSkip()
    {
        ++m_skip;
        return true;
    }

    bool fail(const char *what)
    {
        if (!failed)
            failed = what;
        return false;
    }

    const char *currentKey() const { return keyName(m_key); }

    bool wrongTypeUnlessUnknown() { return m_key == Key::Unknown ? true : fail(currentKey()); }

    bool personScalarAllowed()
    {
        // Person members are optional texts: a number or a boolean under a
        // known member breaks the record.
        if (m_mode == Mode::Person && m_personKey != PersonKey::Unknown)
            return fail("person");
        return true;
    }

    bool clear()
    {
        switch (m_key) {
        case Key::Id:
            seen[0] = false;
            break;
        case Key::Title:
            seen[1] = false;
            break;
        case Key::Subtitle:
            seen[2] = false;
            break;
        case Key::DurationMs:
            seen[3] = false;
            break;
        case Key::ColorValue:
            seen[4] = false;
            break;
        case Key::Uri:
            seen[5] = false;
            break;
        case Key::IsLive:
            fields.storedIsLive = false;
            break;
        case Key::IsPlaylistEntry:
            fields.isPlaylistEntry = false;
            break;
        case Key::MediaType:
            fields.mediaType.reset();
            break;
        case Key::SeriesTitle:
            fields.seriesTitle.reset();
            break;
        case Key::SeasonNumber:
            fields.seasonNumber.reset();
            break;
        case Key::EpisodeNumber:
            fields.episodeNumber.reset();
            break;
        case Key::ArtworkUri:
            fields.artworkUri.clear();
            break;
        case Key::BackdropUri:
            fields.backdropUri.clear();
            break;
        case Key::TrailerUri:
            fields.trailerUri.clear();
            break;
        case Key::Overview:
            fields.overview.clear();
            break;
        case Key::TmdbId:
            fields.tmdbId.reset();
            break;
        case Key::TvmazeId:
            fields.tvmazeId.reset();
            break;
        case Key::WikidataId:
            fields.wikidataId.clear();
            break;
        case Key::RatingSource:
            fields.ratingSource.clear();
            break;
        case Key::YoutubeTrailerKey:
            fields.youtubeTrailerKey.clear();
            break;
        case Key::ReleaseYear:
            fields.releaseYear.reset();
            break;
        case Key::Rating:
            fields.rating.reset();
            break;
        case Key::MetadataRuntimeMs:
            fields.metadataRuntime = Micros(0);
            break;
        case Key::Genres:
            fields.genres.clear();
            break;
        case Key::Cast:
            fields.cast.clear();
            break;
        case Key::Director:
            fields.director.clear();
            break;
        case Key::MetadataSource:
            fields.metadataSource.clear();
            break;
        case Key::MetadataConfidence:
            fields.metadataConfidence = 0;
            break;
        case Key::SourceId:
            fields.sourceId.reset();
            break;
        case Key::EpgId:
            fields.epgId.clear();
            break;
        case Key::Unknown:
            break;
        }
        return true;
    }

    bool integer(qint64 value, double asReal)
    {
        if (skipping())
            return true;
        if (m_depth == 3)
            return personScalarAllowed();
        if (m_depth != 1)
            return true;
        switch (m_key) {
        case Key::DurationMs:
            seen[3] = true;
            fields.duration = std::chrono::milliseconds(value);
            return true;
        case Key::ColorValue:
            seen[4] = true;
            fields.colorValue = value;
            return true;
        case Key::SeasonNumber:
            fields.seasonNumber = value;
            return true;
        case Key::EpisodeNumber:
            fields.episodeNumber = value;
            return true;
        case Key::TmdbId:
            fields.tmdbId = value;
            return true;
        case Key::TvmazeId:
            fields.tvmazeId = value;
            return true;
        case Key::ReleaseYear:
            fields.releaseYear = value;
            return true;
        case Key::MetadataRuntimeMs:
            fields.metadataRuntime = std::chrono::milliseconds(value);
            return true;
        case Key::Rating:
            fields.rating = asReal;
            return true;
        case Key::MetadataConfidence:
            fields.metadataConfidence = asReal;
            return true;
        default:
            return wrongTypeUnlessUnknown();
        }
    }

    bool real(double value)
    {
        if (skipping())
            return true;
        if (m_depth == 3)
            return personScalarAllowed();
        if (m_depth != 1)
            return true;
        switch (m_key) {
        case Key::Rating:
            fields.rating = value;
            return true;
        case Key::MetadataConfidence:
            fields.metadataConfidence = value;
            return true;
        default:
            return wrongTypeUnlessUnknown();
        }
    }

    int m_depth = 0;
    int m_skip = 0;
    Mode m_mode = Mode::Top;
    Key m_key = Key::Unknown;
    PersonKey m_personKey = PersonKey::Unknown;
    MediaPerson m_person;
};

// A strict JSON reader (RFC 8259) that hands its events to a handler with
// the event interface of nlohmann's SAX parser. nlohmann's own lexer keeps a
// copy of every byte for its error messages, which costs more than the rest
// of a catalogue load together.
template <typename Handler> class EventReader
{
public:
    EventReader(const char *begin, const char *end, Handler &handler)
        : m_p(begin)
        , m_end(end)
        , m_handler(handler)
    {
    }

    bool run()
    {
        skipBlanks();
        if (!value())
            return false;
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word)
    {
        for (; *word; ++word, ++m_p) {
            if (m_p == m_end || *m_p != *word)
                return false;
        }
        return true;
    }

    // Containers are walked with an explicit stack, so deep nesting cannot
    // exhaust the thread's stack.
    bool value()
    {
        std::vector<char> open;
        for (;;) {
            if (m_p == m_end)
                return false;
            bool scalarDone = true;
            switch (*m_p) {
            case '{':
                ++m_p;
                if (!m_handler.start_object(std::size_t(-1)))
                    return false;
                skipBlanks();
                if (m_p < m_end && *m_p == '}') {
                    ++m_p;
                    if (!m_handler.end_object())
                        return false;
                    break;
                }
                open.push_back('{');
                if (!memberKey())
                    return false;
                scalarDone = false;
                break;
            case '[':
                ++m_p;
                if (!m_handler.start_array(std::size_t(-1)))
                    return false;
                skipBlanks();
                if (m_p < m_end && *m_p == ']') {
                    ++m_p;
                    if (!m_handler.end_array())
                        return false;
                    break;
                }
                open.push_back('[');
                scalarDone = false;
                break;
            case '"':
                if (!string() || !m_handler.string(m_text))
                    return false;
                break;
            case 't':
                if (!literal("true") || !m_handler.boolean(true))
                    return false;
                break;
            case 'f':
                if (!literal("false") || !m_handler.boolean(false))
                    return false;
                break;
            case 'n':
                if (!literal("null") || !m_handler.null())
                    return false;
                break;
            default:
                if (!number())
                    return false;
                break;
            }
            if (!scalarDone) {
                skipBlanks();
                continue; // the first member or element follows
            }
            // After a complete value: close containers or move to the next one.
            for (;;) {
                if (open.empty())
                    return true;
                skipBlanks();
                if (m_p == m_end)
                    return false;
                const char c = *m_p++;
                if (c == ',') {
                    skipBlanks();
                    if (open.back() == '{' && !memberKey())
                        return false;
                    skipBlanks();
                    break;
                }
                if ((c == '}' && open.back() == '{') || (c == ']' && open.back() == '[')) {
                    open.pop_back();
                    if (!(c == '}' ? m_handler.end_object() : m_handler.end_array()))
                        return false;
                    continue;
                }
                return false;
            }
        }
    }

    bool memberKey()
    {
        skipBlanks();
        if (m_p == m_end || *m_p != '"' || !string() || !m_handler.key(m_text))
            return false;
        skipBlanks();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        skipBlanks();
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned &code)
    {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexDigit(*m_p++);
            if (digit < 0)
                return false;
            code = code * 16 + unsigned(digit);
        }
        return true;
    }

    void appendUtf8(unsigned code)
    {
        if (code < 0x80) {
            m_text.push_back(char(code));
        } else if (code < 0x800) {
            m_text.push_back(char(0xC0 | (code >> 6)));
            m_text.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            m_text.push_back(char(0xE0 | (code >> 12)));
            m_text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            m_text.push_back(char(0x80 | (code & 0x3F)));
        } else {
            m_text.push_back(char(0xF0 | (code >> 18)));
            m_text.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            m_text.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            m_text.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // Length of the well-formed UTF-8 sequence at p, or 0.
    static int utf8Length(const unsigned char *p, const unsigned char *end)
    {
        const unsigned char c = p[0];
        auto cont = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
            return p + i < end && p[i] >= low && p[i] <= high;
        };
        if (c >= 0xC2 && c <= 0xDF)
            return cont(1) ? 2 : 0;
        if (c == 0xE0)
            return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return cont(1) && cont(2) ? 3 : 0;
        if (c == 0xED)
            return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (c == 0xF0)
            return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (c == 0xF4)
            return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    bool string()
    {
        ++m_p; // the opening quote
        m_text.clear();
        for (;;) {
            const char *run = m_p;
            while (m_p < m_end) {
                const unsigned char c = static_cast<unsigned char>(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++m_p;
            }
            m_text.append(run, std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                const int length = utf8Length(reinterpret_cast<const unsigned char *>(m_p),
                    reinterpret_cast<const unsigned char *>(m_end));
                if (length == 0)
                    return false;
                m_text.append(m_p, std::size_t(length));
                m_p += length;
                continue;
            }
            ++m_p; // the backslash
            if (m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"':
                m_text.push_back('"');
                break;
            case '\\':
                m_text.push_back('\\');
                break;
            case '/':
                m_text.push_back('/');
                break;
            case 'b':
                m_text.push_back('\b');
                break;
            case 'f':
                m_text.push_back('\f');
                break;
            case 'n':
                m_text.push_back('\n');
                break;
            case 'r':
                m_text.push_back('\r');
                break;
            case 't':
                m_text.push_back('\t');
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(code);
                break;
            }
            default:
                return false;
            }
        }
    }

    bool number()
    {
        const char *start = m_p;
        auto digit = [&] { return m_p < m_end && *m_p >= '0' && *m_p <= '9'; };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (!digit())
            return false;
        if (*m_p == '0')
            ++m_p;
        else
            while (digit())
                ++m_p;
        bool integral = true;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (!digit())
                return false;
            while (digit())
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digit())
                return false;
            while (digit())
                ++m_p;
        }
        if (integral) {
            if (*start == '-') {
                qint64 value = 0;
                const auto [end, error] = std::from_chars(start, m_p, value);
                if (error == std::errc() && end == m_p)
                    return m_handler.number_integer(value);
            } else {
                quint64 value = 0;
                const auto [end, error] = std::from_chars(start, m_p, value);
                if (error == std::errc() && end == m_p) {
                    if (value <= quint64(std::numeric_limits<qint64>::max()))
                        return m_handler.number_integer(qint64(value));
                    return m_handler.number_unsigned(value);
                }
            }
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, m_p, value);
        if (end != m_p || (error != std::errc() && error != std::errc::result_out_of_range))
            return false;
        m_number.assign(start, m_p);
        return m_handler.number_float(value, m_number);
    }

    const char *m_p;
    const char *m_end;
    Handler &m_handler;
    std::string m_text;
    std::string m_number;
};

} // namespace

MediaContent MediaContentReader::read(QByteArrayView text)
{
    ItemHandler handler;
    const char *begin = text.data();
    const bool parsed = EventReader<ItemHandler>(begin, begin + text.size(), handler).run();
    if (!parsed || handler.failed)
        throw RecordFormatError(QString::fromUtf8(handler.failed ? handler.failed : "json"));
    static const char *const required[]
        = { "id", "title", "subtitle", "durationMs", "colorValue", "uri" };
    for (int i = 0; i < 6; ++i) {
        if (!handler.seen[i])
            throw RecordFormatError(QString::fromUtf8(required[i]));
    }
    QString &group = handler.fields.subtitle;
    const auto shared = m_groups.constFind(group);
    if (shared != m_groups.cend())
        group = *shared;
    else
        m_groups.insert(group);
    return MediaContent(std::move(handler.fields));
}

} // namespace vexa
