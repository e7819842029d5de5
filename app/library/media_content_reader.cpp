/*
 * Turns the JSON text of one item into a MediaContent in a single pass. EventReader walks the
 * bytes, checks the grammar and reports keys, values and brackets to ItemHandler, which tracks its
 * place with m_depth, m_skip and m_field and writes accepted values into the reader's
 * MediaRecordBuilder. A false from the handler ends the walk. Wrong types are only noted as bits
 * on the way; MediaContentReader::read asks failure() about them once the text has parsed, then
 * applies the sourceId and builds. Reads share the one builder, so a reader can serve only one
 * call at a time.
 */
#include "library/media_content_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

constexpr int kUnknown = -1;

// The index found here is cast to MediaField throughout the handler, so kMediaFields must stay in
// the order of that enum. The match is exact, case included.
int fieldOf(std::string_view name)
{
    for (int i = 0; i < kMediaFieldCount; ++i) {
        if (name == kMediaFields[i].key)
            return i;
    }
    return kUnknown;
}

bool isRequired(FieldKind kind)
{
    return kind == FieldKind::Id || kind == FieldKind::RequiredText
        || kind == FieldKind::RequiredInteger || kind == FieldKind::RequiredMillis;
}

// The masks m_given and m_errors hold one bit per field, so the table may have at most 64 entries.
// The index must be a known field, since shifting by kUnknown is undefined.
quint64 bit(int index)
{
    return quint64(1) << index;
}

// Receives the parser's events for one item object and fills the builder by
// the rules of MediaContent::fromJson over the document that nlohmann's
// reader would build: a member given twice counts with its last value, so a
// type error is only an error when no later value of the member replaces it.
class ItemHandler
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit ItemHandler(MediaRecordBuilder &builder)
        : m_builder(builder)
    {
        // The builder is reused between reads. Without this, values of the previous item, or of
        // one that failed halfway, would leak into this one.
        m_builder.clear();
    }

    // The first member, in field order, that breaks the rules; null when the
    // object is a valid item.
    const char *failure() const
    {
        if (m_notAnObject)
            return "item";
        for (int i = 0; i < kMediaFieldCount; ++i) {
            // A noted error fails a field of any kind, while absence fails only the required ones.
            // A required member given as null counts as absent, because key() clears its m_given
            // bit and null() does not set it again.
            if ((m_errors & bit(i)) || (isRequired(kMediaFields[i].kind) && !(m_given & bit(i))))
                return kMediaFields[i].key;
        }
        return nullptr;
    }

    bool null()
    {
        if (m_skip > 0 || m_depth != 0)
            return true; // a null member holds its default, which the key set
        return notAnObject();
    }

    bool boolean(bool value)
    {
        // Outside a known top-level member the type of the value no longer matters, only its
        // position, so scalarBelow() decides.
        if (!topValue())
            return scalarBelow();
        const FieldKind kind = kMediaFields[m_field].kind;
        if (kind == FieldKind::Flag || kind == FieldKind::LiveFlag)
            m_builder.setFlag(MediaField(m_field), value);
        else
            markError();
        return true;
    }

    bool number_integer(number_integer_t value)
    {
        if (!topValue())
            return scalarBelow();
        switch (kMediaFields[m_field].kind) {
        case FieldKind::RequiredInteger:
        case FieldKind::OptionalInteger:
            m_builder.setInteger(MediaField(m_field), value);
            m_given |= bit(m_field);
            break;
        case FieldKind::RequiredMillis:
        case FieldKind::Millis:
            // The conversion can yield no value. That is noted as an error of the member, so it
            // fails the item even where the field is optional.
            if (const auto span = json::millisToMicros(value)) {
                m_builder.setInteger(MediaField(m_field), span->count());
                m_given |= bit(m_field);
            } else {
                markError();
            }
            break;
        case FieldKind::OptionalReal:
        case FieldKind::Real:
            // Real fields take whole numbers too: 7 is stored as 7.0.
            m_builder.setReal(MediaField(m_field), double(value));
            break;
        default:
            markError();
        }
        return true;
    }

    // Receives whole numbers above the qint64 range, such as 9223372036854775808. As a double they
    // suit the real fields and are errors in integer and millisecond fields.
    bool number_unsigned(number_unsigned_t value) { return number_float(double(value), {}); }

    bool number_float(number_float_t value, const string_t &)
    {
        if (!topValue())
            return scalarBelow();
        const FieldKind kind = kMediaFields[m_field].kind;
        // Integer fields refuse 5.0 and 5e0 although the value is whole, because the reader
        // reports a number with a fraction or an exponent as a float.
        if (kind == FieldKind::OptionalReal || kind == FieldKind::Real)
            m_builder.setReal(MediaField(m_field), value);
        else
            markError();
        return true;
    }

    bool string(string_t &value)
    {
        // Points into the reader's text buffer, which the next key or string overwrites, so the
        // view is good only during this call. The size travels with it, so an embedded zero byte
        // does not cut the text short.
        const QByteArrayView text(value.data(), qsizetype(value.size()));
        if (m_skip > 0)
            return true;
        // Strings are handled here rather than in scalarBelow() because they are the valid content
        // of a text list and of a person. A bare string in a person list is dropped without an
        // error.
        if (m_depth == 2) {
            if (kMediaFields[m_field].kind == FieldKind::TextList)
                m_builder.addListText(MediaField(m_field), text);
            return true;
        }
        if (m_depth == 3) {
            // A copy is needed, since the person is handed to the builder only when its object
            // closes and the reader's buffer has been reused by then.
            if (m_personKey != kUnknown)
                m_person[m_personKey] = value;
            return true;
        }
        if (m_depth == 0)
            return notAnObject();
        if (m_field == kUnknown)
            return true;
        switch (kMediaFields[m_field].kind) {
        case FieldKind::Id:
        case FieldKind::RequiredText:
        case FieldKind::Text:
        case FieldKind::OptionalText:
            m_builder.setText(MediaField(m_field), text);
            m_given |= bit(m_field);
            break;
        default:
            markError();
        }
        return true;
    }

    bool binary(binary_t &) { return notAnObject(); }

    bool start_object(std::size_t)
    {
        if (m_skip > 0)
            return enterSkip();
        switch (m_depth) {
        case 0:
            m_depth = 1;
            return true;
        case 1:
            // No field takes an object as its value, so a known member is in error here. Its
            // content is still walked, as the grammar must hold and a later duplicate may replace
            // the member.
            if (m_field != kUnknown)
                markError();
            return enterSkip();
        case 2:
            // An object inside a text list is ignored, not an error.
            if (kMediaFields[m_field].kind != FieldKind::PersonList)
                return enterSkip();
            m_depth = 3;
            m_personKey = kUnknown;
            m_personErrors = 0;
            // The three strings are reused for each person. Without clearing them, one without a
            // role would inherit the role of the person before.
            for (std::string &member : m_person)
                member.clear();
            return true;
        default:
            return nestedInPerson();
        }
    }

    bool end_object()
    {
        if (m_skip > 0) {
            // This bracket closes a container inside the ignored part, so m_depth must stay as it
            // is.
            --m_skip;
            return true;
        }
        if (m_depth == 3) {
            m_depth = 2;
            // One badly typed member of a person fails the whole list field, even if that person
            // has no name. A person without errors but with a missing, null or empty name is just
            // left out.
            if (m_personErrors)
                markError();
            else if (!m_person[0].empty())
                m_builder.addPerson(view(m_person[0]), view(m_person[1]), view(m_person[2]));
            return true;
        }
        m_depth = 0;
        return true;
    }

    bool key(string_t &name)
    {
        // Keys inside an ignored container must not touch m_field, or a nested name equal to a
        // field's would reset that field.
        if (m_skip > 0)
            return true;
        if (m_depth == 1) {
            m_field = fieldOf(name);
            // Forgetting value, error and presence together is what makes the last duplicate
            // count. A required text given first as a string and then as null ends up missing, and
            // one given as 3 and then as a string ends up valid.
            if (m_field != kUnknown) {
                m_builder.reset(MediaField(m_field));
                m_errors &= ~bit(m_field);
                m_given &= ~bit(m_field);
            }
        } else if (m_depth == 3) {
            m_personKey = name == "name" ? 0
                : name == "role"         ? 1
                : name == "profileUri"   ? 2
                                         : kUnknown;
            // The same rule for duplicates within a person: the earlier text and the earlier error
            // both go.
            if (m_personKey != kUnknown) {
                m_person[m_personKey].clear();
                m_personErrors &= ~(1u << m_personKey);
            }
        }
        return true;
    }

    bool start_array(std::size_t)
    {
        if (m_skip > 0)
            return enterSkip();
        switch (m_depth) {
        case 0:
            return notAnObject();
        case 1:
            if (m_field == kUnknown)
                return enterSkip();
            if (kMediaFields[m_field].kind == FieldKind::TextList
                || kMediaFields[m_field].kind == FieldKind::PersonList) {
                // Depth 2 is entered only here, so inside a list m_field is always a known field
                // of a list kind. The code for depths 2 and 3 indexes kMediaFields on that basis.
                m_builder.startList(MediaField(m_field));
                m_depth = 2;
                return true;
            }
            markError();
            return enterSkip();
        case 2:
            return enterSkip();
        default:
            return nestedInPerson();
        }
    }

    bool end_array()
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        // With nothing being skipped, the array that closes can only be the field's own list, so
        // the handler is back in the item.
        m_depth = 1;
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return false;
    }

private:
    static QByteArrayView view(const std::string &text)
    {
        return QByteArrayView(text.data(), qsizetype(text.size()));
    }

    // Counts the open containers of an ignored part while m_depth stands still. For an unknown
    // member holding [[1]] the count goes 1, 2, 1, 0, and at 0 normal handling resumes where it
    // stopped.
    bool enterSkip()
    {
        ++m_skip;
        return true;
    }

    // A scalar member value of a known field.
    bool topValue() const { return m_skip == 0 && m_depth == 1 && m_field != kUnknown; }

    // A scalar that is not a known member's value: in a list it is dropped,
    // in a person it breaks a known member, on its own it is no item.
    bool scalarBelow()
    {
        // Depth 1 gets here only under an unknown key, because topValue() has already taken the
        // known ones.
        if (m_skip > 0 || m_depth == 1 || m_depth == 2)
            return true;
        if (m_depth == 3) {
            if (m_personKey != kUnknown)
                m_personErrors |= 1u << m_personKey;
            return true;
        }
        return notAnObject();
    }

    // A container as the value of a name, role or profileUri breaks that member, while under
    // another key it is merely ignored. Either way its content is skipped.
    bool nestedInPerson()
    {
        if (m_personKey != kUnknown)
            m_personErrors |= 1u << m_personKey;
        return enterSkip();
    }

    // Needs a known m_field. The mark is provisional: key() removes it when the same member comes
    // again.
    void markError() { m_errors |= bit(m_field); }

    bool notAnObject()
    {
        m_notAnObject = true;
        return false;
    }

    MediaRecordBuilder &m_builder;
    int m_depth = 0; // 1: the item, 2: a list member, 3: a person in the cast
    // Open containers being ignored; while it is above zero, keys and values have no effect.
    int m_skip = 0;
    int m_field = kUnknown;
    // Fields whose latest value was accepted. Flags, reals and lists do not set their bit, so a
    // new required kind must set it in its handler.
    quint64 m_given = 0;
    quint64 m_errors = 0;
    bool m_notAnObject = false;
    // Index into m_person: 0 name, 1 role, 2 profileUri. The bits of m_personErrors use the same
    // numbers.
    int m_personKey = kUnknown;
    unsigned m_personErrors = 0;
    std::string m_person[3];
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
        // nlohmann's reader skips a byte-order mark before the value.
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipBlanks();
        if (!value())
            return false;
        // Only blanks may follow the value; a second value or a stray bracket makes the text
        // invalid.
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Checks only the word itself. In "truex" the x is left over and refused by whatever reads
    // next.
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
        // One character per open container, '{' or '[', innermost last. It tells which closing
        // bracket is valid and whether a comma must be followed by a key.
        std::vector<char> open;
        for (;;) {
            if (m_p == m_end)
                return false;
            bool scalarDone = true;
            switch (*m_p) {
            case '{':
                // Checked before the handler hears of the container, so with kMaxNesting already
                // open even an empty one is refused.
                if (open.size() >= size_t(json::kMaxNesting))
                    return false;
                ++m_p;
                if (!m_handler.start_object(std::size_t(-1)))
                    return false;
                skipBlanks();
                // An empty object never goes on the stack. It leaves the switch like a finished
                // scalar, so the code below looks for a comma or a closing bracket next.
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
                if (open.size() >= size_t(json::kMaxNesting))
                    return false;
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
                // Any other character lands here, including a misplaced bracket or comma, and
                // number() refuses whatever does not start with a digit or a minus sign.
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
                // A trailing comma fails in both containers: in an object memberKey() insists on a
                // quote, and in an array the outer loop passes the ']' to number().
                if (c == ',') {
                    skipBlanks();
                    if (open.back() == '{' && !memberKey())
                        return false;
                    skipBlanks();
                    break;
                }
                // The bracket must match the innermost container, so [1} is refused. A closed
                // container is itself a complete value of the one around it, so the loop goes on:
                // in [[1]] both brackets are taken here.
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

    // Reads a key and its colon and leaves m_p on the first character of the value, or at the end
    // of the text, which value() checks.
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

    // Takes exactly four digits in either case: 00E9 gives 233.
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

    // Expects a code point up to 0x10FFFF that is not a surrogate, which string() ensures. 0xE9
    // becomes the two bytes C3 A9, and 0x1F600 becomes F0 9F 98 80.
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
        // The narrowed ranges for the second byte shut out overlong forms (after E0 and F0),
        // surrogates (after ED) and values above U+10FFFF (after F4). The test against end comes
        // before the read, so a sequence cut off by the end of the text yields 0.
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
            // Plain ASCII is copied a run at a time. The scan stops at the four cases that need a
            // decision: the quote, a backslash, a control character and a byte of a longer UTF-8
            // sequence.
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
                // A low surrogate is valid only as the second half of a pair, which is consumed
                // below, so one met here stands alone.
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

    // Whether a valid JSON number is at least 1 in magnitude, from its digits
    // and exponent alone.
    static bool magnitudeAboveOne(const char *p, const char *end)
    {
        if (*p == '-')
            ++p;
        qint64 integerDigits = 0;
        qint64 leadingZeros = 0; // fraction zeros before the first other digit
        bool nonZero = false;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (*p != '0' || nonZero) {
                nonZero = true;
                ++integerDigits;
            }
        }
        if (p < end && *p == '.') {
            for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
                if (!nonZero && *p == '0')
                    ++leadingZeros;
                else
                    nonZero = true;
            }
        }
        qint64 exponent = 0;
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool negative = *p == '-';
            if (*p == '+' || *p == '-')
                ++p;
            // The cap keeps the next multiplication by ten from overflowing, however many digits
            // the exponent has.
            for (; p < end; ++p)
                exponent = std::min<qint64>(exponent * 10 + (*p - '0'), qint64(1) << 40);
            if (negative)
                exponent = -exponent;
        }
        if (!nonZero)
            return false;
        // The power of ten of the first nonzero digit: 2 for 250, -3 for 0.004. With the exponent
        // added, 1e400 gives 400 and is too large, while 0.004e-400 gives -403 and is too small.
        const qint64 position = integerDigits > 0 ? integerDigits - 1 : -(leadingZeros + 1);
        return position + exponent >= 0;
    }

    bool number()
    {
        const char *start = m_p;
        auto digit = [&] { return m_p < m_end && *m_p >= '0' && *m_p <= '9'; };
        if (m_p < m_end && *m_p == '-')
            ++m_p;
        if (!digit())
            return false;
        // A leading zero stands alone. In 012 the number ends after the 0, and the 1 is then
        // refused as text after a complete value.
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
            // Negative numbers need the signed type, as from_chars takes no minus sign for an
            // unsigned one. One below the qint64 range falls through and is read as a double.
            if (*start == '-') {
                qint64 value = 0;
                const auto [end, error] = std::from_chars(start, m_p, value);
                if (error == std::errc() && end == m_p)
                    return m_handler.number_integer(value);
            } else {
                quint64 value = 0;
                const auto [end, error] = std::from_chars(start, m_p, value);
                if (error == std::errc() && end == m_p) {
                    // 9223372036854775807 is still reported as an integer, one more goes out as
                    // unsigned, and from 18446744073709551616 on the parse fails and the double
                    // below takes over.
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
        if (error == std::errc::result_out_of_range) {
            // nlohmann's reader refuses a number too large for a double and
            // takes one too small for zero.
            if (magnitudeAboveOne(start, m_p))
                return false;
            // from_chars leaves value untouched when the result is out of range, so the zero is
            // set here with the sign of the text: -1e-400 becomes -0.0.
            value = *start == '-' ? -0.0 : 0.0;
        }
        m_number.assign(start, m_p);
        return m_handler.number_float(value, m_number);
    }

    const char *m_p;
    const char *m_end;
    Handler &m_handler;
    // The last key or string with its escapes resolved. It is kept as a member so its memory is
    // reused, and each new string overwrites it.
    std::string m_text;
    std::string m_number;
};

} // namespace

MediaContent MediaContentReader::read(QByteArrayView text, const std::optional<QString> &sourceId)
{
    ItemHandler handler(m_builder);
    const char *begin = text.data();
    const bool parsed = EventReader<ItemHandler>(begin, begin + text.size(), handler).run();
    if (!parsed)
        throw RecordFormatError(u"json"_s);
    // Asked only after the whole text has parsed, because until then a later duplicate could still
    // clear an error or take a value away.
    if (const char *failed = handler.failure())
        throw RecordFormatError(QString::fromUtf8(failed));
    // Set after the check, so a badly typed sourceId in the record still fails the read although
    // it would be replaced.
    if (sourceId)
        m_builder.setText(MediaField::sourceId, *sourceId);
    return m_builder.build(&m_blocks);
}

} // namespace vexa
