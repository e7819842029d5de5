#include "guide/xmltv_reader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

constexpr qint64 kWindowBeforeMs = 2LL * 3600 * 1000;
constexpr qint64 kWindowAfterMs = 30LL * 3600 * 1000;
constexpr qsizetype kTitleLimit = 300; // UTF-16 code units
constexpr qsizetype kDescriptionLimit = 1200;
// libxml2 refuses to look ahead further than 10 MB in one go; pieces this
// size keep a whole document handed over at once well under that.
constexpr qsizetype kParsePiece = 1024 * 1024;

// Length of the valid UTF-8 sequence at `p`; -1 when the bytes there are
// the start of one cut off at `end`; 0 when they are not one, with `bad` set
// to the length of the broken part (the lead byte and the continuation bytes
// that still fitted), which becomes one replacement character.
int utf8SequenceLength(const unsigned char *p, const unsigned char *end, int *bad)
{
    *bad = 1;
    const unsigned char lead = *p;
    int length;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end)
            return -1;
        const unsigned char c = p[i];
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
            return 0;
        *bad = i + 1;
    }
    return length;
}

// Splits off an incomplete sequence at the end into `tail` and replaces
// every invalid byte with U+FFFD. Valid input is returned unchanged without
// a copy.
QByteArray sanitizeUtf8(QByteArray bytes, QByteArray *tail)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = begin + bytes.size();
    const unsigned char *p = begin;
    QByteArray repaired;
    const unsigned char *copiedUpTo = begin;
    while (p < end) {
        // Eight ASCII bytes at a time: most of a guide is markup.
        if (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int bad = 1;
        const int length = utf8SequenceLength(p, end, &bad);
        if (length > 0) {
            p += length;
            continue;
        }
        if (length < 0) {
            *tail = QByteArray(reinterpret_cast<const char *>(p), end - p);
            break;
        }
        repaired.append(reinterpret_cast<const char *>(copiedUpTo), p - copiedUpTo);
        repaired.append("\xEF\xBF\xBD");
        p += bad;
        copiedUpTo = p;
    }
    const unsigned char *validEnd = p;
    if (copiedUpTo == begin) {
        bytes.truncate(validEnd - begin);
        return bytes;
    }
    repaired.append(reinterpret_cast<const char *>(copiedUpTo), validEnd - copiedUpTo);
    return repaired;
}

// Code units a UTF-16 string of these (valid) UTF-8 bytes has.
qsizetype utf16Length(const xmlChar *text, int length)
{
    qsizetype units = 0;
    for (int i = 0; i < length; ++i) {
        const xmlChar c = text[i];
        units += (c & 0xC0) != 0x80;
        units += c >= 0xF0; // a surrogate pair
    }
    return units;
}

std::optional<QDateTime> timeOf(const xmlChar *begin, const xmlChar *end)
{
    // Times are short ASCII; widen them without a heap string.
    QVarLengthArray<char16_t, 40> wide;
    for (const xmlChar *p = begin; p < end; ++p) {
        if (*p >= 0x80)
            return parseXmltvTime(
                QString::fromUtf8(reinterpret_cast<const char *>(begin), end - begin));
        wide.append(char16_t(*p));
    }
    return parseXmltvTime(QStringView(wide.constData(), wide.size()));
}

} // namespace

// The SAX side of the reader: libxml2's push parser calls back into it as
// the document goes by. A failure inside a callback is recorded and the
// parser stopped; it is thrown once control is back in our own code, never
// through libxml2.
class XmltvReader::Parser
{
public:
    Parser(const QSet<QString> &channelIds, const QDateTime &now, int programmeLimit);
    ~Parser()
    {
        // Entity declarations land in a stand-in document that the context
        // does not own.
        if (m_context->myDoc)
            xmlFreeDoc(m_context->myDoc);
        xmlFreeParserCtxt(m_context);
    }
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // `last` ends the document. Throws the first failure, also again.
    void parse(const char *bytes, qsizetype size, bool last);
    EpgGuide result() { return EpgGuide(std::move(m_programmes)); }

private:
    enum class TextElement { None, Title, Description };

    static void onStart(void *self, const xmlChar *name, const xmlChar *prefix, const xmlChar *uri,
        int namespaceCount, const xmlChar **namespaces, int attributeCount, int defaultedCount,
        const xmlChar **attributes);
    static void onEnd(void *self, const xmlChar *name, const xmlChar *prefix, const xmlChar *uri);
    static void onText(void *self, const xmlChar *text, int length);
    static void onComment(void *self, const xmlChar *)
    {
        static_cast<Parser *>(self)->m_inRun = false;
    }
    static void onInstruction(void *self, const xmlChar *, const xmlChar *)
    {
        static_cast<Parser *>(self)->m_inRun = false;
    }
    static xmlEntityPtr onEntity(void *, const xmlChar *name)
    {
        return xmlGetPredefinedEntity(name);
    }
    static void onError(void *self, xmlErrorPtr error);

    void startProgramme(int attributeCount, const xmlChar **attributes);
    void endProgramme();
    void stop(QString message);
    [[noreturn]] void rethrow() const { throw EpgFormatError(m_failure); }

    xmlParserCtxtPtr m_context = nullptr;
    // The parser's own copies of the names, compared by address.
    const xmlChar *m_tvName = nullptr;
    const xmlChar *m_programmeName = nullptr;
    const xmlChar *m_titleName = nullptr;
    const xmlChar *m_descName = nullptr;
    const xmlChar *m_channelName = nullptr;
    const xmlChar *m_startName = nullptr;
    const xmlChar *m_stopName = nullptr;

    QSet<QString> m_wanted;
    qint64 m_windowStart = 0; // ms since the epoch, exclusive bound for stop
    qint64 m_windowEnd = 0; // ms since the epoch, exclusive bound for start
    int m_programmeLimit = 0;

    // Programmes come channel after channel: the last channel read is
    // remembered with its answer.
    QByteArray m_lastChannelBytes;
    QString m_lastChannel;
    bool m_lastChannelWanted = false;

    bool m_inProgramme = false; // a current channel is set
    bool m_keeping = false; // the running programme can be kept: its texts matter
    QString m_channel;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_stop;
    TextElement m_text = TextElement::None;
    // Texts as UTF-8 with their length in UTF-16 code units. The text
    // between two tags counts as one piece, however the parser hands it
    // over: a piece that begins under the limit is kept whole.
    QByteArray m_title;
    QByteArray m_description;
    qsizetype m_titleUnits = 0;
    qsizetype m_descriptionUnits = 0;
    bool m_inRun = false;
    bool m_runKept = false;

    bool m_sawTv = false;
    QList<EpgProgramme> m_programmes;

    // The first failure: our own message, or libxml2's fatal error.
    QString m_failure;
    bool m_ending = false;
};

XmltvReader::Parser::Parser(
    const QSet<QString> &channelIds, const QDateTime &now, int programmeLimit)
    : m_programmeLimit(programmeLimit)
{
    for (const QString &id : channelIds)
        m_wanted.insert(id.toLower());
    const qint64 nowMs = now.toMSecsSinceEpoch();
    m_windowStart = nowMs - kWindowBeforeMs;
    m_windowEnd = nowMs + kWindowAfterMs;

    xmlInitParser();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &Parser::onStart;
    sax.endElementNs = &Parser::onEnd;
    sax.characters = &Parser::onText;
    sax.ignorableWhitespace = &Parser::onText;
    sax.cdataBlock = &Parser::onText;
    sax.comment = &Parser::onComment;
    sax.processingInstruction = &Parser::onInstruction;
    // Only the predefined entities; no declaration is stored, no DTD and no
    // external entity is loaded (those callbacks stay empty).
    sax.getEntity = &Parser::onEntity;
    sax.serror = &Parser::onError;
    m_context = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (!m_context)
        throw std::bad_alloc();
    // Whatever the document declares, it is read as UTF-8.
    xmlCtxtUseOptions(m_context, XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    auto intern = [this](const char *name) {
        return xmlDictLookup(m_context->dict, reinterpret_cast<const xmlChar *>(name), -1);
    };
    m_tvName = intern("tv");
    m_programmeName = intern("programme");
    m_titleName = intern("title");
    m_descName = intern("desc");
    m_channelName = intern("channel");
    m_startName = intern("start");
    m_stopName = intern("stop");
}

void XmltvReader::Parser::parse(const char *bytes, qsizetype size, bool last)
{
    if (!m_failure.isEmpty())
        rethrow();
    while (size > kParsePiece && m_failure.isEmpty()) {
        xmlParseChunk(m_context, bytes, int(kParsePiece), 0);
        bytes += kParsePiece;
        size -= kParsePiece;
    }
    if (m_failure.isEmpty()) {
        m_ending = last;
        xmlParseChunk(m_context, bytes, int(size), last ? 1 : 0);
    }
    if (m_failure.isEmpty() && last && !m_sawTv)
        m_failure = u"Geçerli bir XMLTV rehberi değil."_s;
    if (!m_failure.isEmpty())
        rethrow();
}

void XmltvReader::Parser::stop(QString message)
{
    if (m_failure.isEmpty())
        m_failure = std::move(message);
    // What xmlStopParser does, less freeing the input under the parser's
    // feet while it is still inside a callback.
    m_context->disableSAX = 1;
    m_context->instate = XML_PARSER_EOF;
}

void XmltvReader::Parser::onError(void *context, xmlErrorPtr error)
{
    auto *self = static_cast<Parser *>(context);
    // Warnings and recoverable errors (an undeclared namespace prefix, an
    // unknown entity under an external DTD) do not stop the read.
    if (error->level != XML_ERR_FATAL || !self->m_failure.isEmpty())
        return;
    // A document that ends early without ever opening a guide is no guide
    // at all; anything else is a broken guide.
    if (self->m_ending && !self->m_sawTv)
        self->stop(u"Geçerli bir XMLTV rehberi değil."_s);
    else
        self->stop(u"XMLTV dosyası bozuk (satır %1)."_s.arg(error->line));
}

void XmltvReader::Parser::onStart(void *context, const xmlChar *name, const xmlChar *prefix,
    const xmlChar *, int, const xmlChar **, int attributeCount, int, const xmlChar **attributes)
{
    auto *self = static_cast<Parser *>(context);
    self->m_inRun = false;
    if (prefix)
        return; // "x:title" is not "title"
    if (name == self->m_tvName) {
        self->m_sawTv = true;
    } else if (name == self->m_programmeName) {
        self->startProgramme(attributeCount, attributes);
    } else if (self->m_inProgramme) {
        if (name == self->m_titleName)
            self->m_text = TextElement::Title;
        else if (name == self->m_descName)
            self->m_text = TextElement::Description;
    }
}

void XmltvReader::Parser::startProgramme(int attributeCount, const xmlChar **attributes)
{
    const xmlChar *channel = nullptr, *channelEnd = nullptr;
    const xmlChar *start = nullptr, *startEnd = nullptr;
    const xmlChar *stop = nullptr, *stopEnd = nullptr;
    // Five pointers per attribute: name, prefix, namespace, value, value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar **attribute = attributes + 5 * i;
        if (attribute[1])
            continue;
        if (!channel && attribute[0] == m_channelName) {
            channel = attribute[3];
            channelEnd = attribute[4];
        } else if (!start && attribute[0] == m_startName) {
            start = attribute[3];
            startEnd = attribute[4];
        } else if (!stop && attribute[0] == m_stopName) {
            stop = attribute[3];
            stopEnd = attribute[4];
        }
    }
    m_inProgramme = channel != nullptr;
    m_keeping = false;
    m_text = TextElement::None;
    m_title.clear();
    m_description.clear();
    m_titleUnits = m_descriptionUnits = 0;
    m_start.reset();
    m_stop.reset();
    if (!channel)
        return;

    const QByteArrayView channelBytes(channel, channelEnd - channel);
    if (channelBytes != m_lastChannelBytes || m_lastChannel.isNull()) {
        m_lastChannelBytes = channelBytes.toByteArray();
        m_lastChannel = QString::fromUtf8(channelBytes);
        m_lastChannelWanted = m_wanted.contains(m_lastChannel.toLower());
    }
    m_channel = m_lastChannel;
    if (!m_lastChannelWanted)
        return;
    // An absent attribute reads as the empty text, which is no time.
    static const xmlChar empty = 0;
    m_start = start ? timeOf(start, startEnd) : timeOf(&empty, &empty);
    m_stop = stop ? timeOf(stop, stopEnd) : timeOf(&empty, &empty);
    if (!m_start || !m_stop)
        return;
    const qint64 startMs = m_start->toMSecsSinceEpoch();
    const qint64 stopMs = m_stop->toMSecsSinceEpoch();
    m_keeping = stopMs > m_windowStart && startMs < m_windowEnd && startMs < stopMs;
}

void XmltvReader::Parser::onText(void *context, const xmlChar *text, int length)
{
    auto *self = static_cast<Parser *>(context);
    if (!self->m_keeping || self->m_text == TextElement::None)
        return;
    const bool title = self->m_text == TextElement::Title;
    qsizetype &units = title ? self->m_titleUnits : self->m_descriptionUnits;
    if (!self->m_inRun) {
        self->m_inRun = true;
        self->m_runKept = units < (title ? kTitleLimit : kDescriptionLimit);
    }
    if (!self->m_runKept)
        return;
    (title ? self->m_title : self->m_description)
        .append(reinterpret_cast<const char *>(text), length);
    units += utf16Length(text, length);
}

void XmltvReader::Parser::onEnd(
    void *context, const xmlChar *name, const xmlChar *prefix, const xmlChar *)
{
    auto *self = static_cast<Parser *>(context);
    self->m_inRun = false;
    if (prefix)
        return;
    if ((self->m_text == TextElement::Title && name == self->m_titleName)
        || (self->m_text == TextElement::Description && name == self->m_descName))
        self->m_text = TextElement::None;
    if (name == self->m_programmeName)
        self->endProgramme();
}

void XmltvReader::Parser::endProgramme()
{
    if (m_keeping) {
        const QString title = QString::fromUtf8(m_title).trimmed();
        if (!title.isEmpty()) {
            m_programmes.append(EpgProgramme{
                m_channel, title, QString::fromUtf8(m_description).trimmed(), *m_start, *m_stop });
            if (m_programmes.size() > m_programmeLimit)
                stop(u"XMLTV rehberi çok büyük."_s);
        }
    }
    m_inProgramme = false;
    m_keeping = false;
    m_text = TextElement::None;
}

XmltvReader::XmltvReader(const QSet<QString> &channelIds, const QDateTime &now, XmltvLimits limits)
    : m_parser(std::make_unique<Parser>(channelIds, now, limits.programmes))
    , m_limits(limits)
{
}

XmltvReader::~XmltvReader() = default;

void XmltvReader::feed(QByteArray chunk)
{
    m_bytesFed += chunk.size();
    if (m_bytesFed > m_limits.decodedBytes)
        throw EpgFormatError(u"XMLTV dosyası çok büyük."_s);
    if (!m_utf8Tail.isEmpty()) {
        chunk.prepend(m_utf8Tail);
        m_utf8Tail.clear();
    }
    push(sanitizeUtf8(std::move(chunk), &m_utf8Tail), false);
}

void XmltvReader::push(const QByteArray &bytes, bool last)
{
    m_parser->parse(bytes.constData(), bytes.size(), last);
}

EpgGuide XmltvReader::finish()
{
    QByteArray rest;
    if (!m_utf8Tail.isEmpty()) {
        m_utf8Tail.clear();
        rest = QByteArrayLiteral("\xEF\xBF\xBD");
    }
    push(rest, true);
    return m_parser->result();
}

EpgGuide parseXmltv(const QByteArray &document, const QSet<QString> &channelIds,
    const QDateTime &now, XmltvLimits limits)
{
    XmltvReader reader(channelIds, now, limits);
    reader.feed(document);
    return reader.finish();
}

} // namespace vexa
