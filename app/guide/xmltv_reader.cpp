#include "guide/xmltv_reader.h"

#include <cstring>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

constexpr qint64 kWindowBeforeMs = 2LL * 3600 * 1000;
constexpr qint64 kWindowAfterMs = 30LL * 3600 * 1000;
constexpr qsizetype kTitleLimit = 300;
constexpr qsizetype kDescriptionLimit = 1200;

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

} // namespace

XmltvReader::XmltvReader(const QSet<QString> &channelIds, const QDateTime &now, XmltvLimits limits)
    : m_limits(limits)
{
    for (const QString &id : channelIds)
        m_wanted.insert(id.toLower());
    const qint64 nowMs = now.toMSecsSinceEpoch();
    m_windowStart = nowMs - kWindowBeforeMs;
    m_windowEnd = nowMs + kWindowAfterMs;
    // Names are compared as written, prefix included, so an undeclared
    // prefix must not be an error.
    m_xml.setNamespaceProcessing(false);
    // Text added as a string fixes the decoding to UTF-8 whatever the
    // document declares.
    m_xml.addData(QString());
}

void XmltvReader::feed(QByteArray chunk)
{
    m_bytesFed += chunk.size();
    if (m_bytesFed > m_limits.decodedBytes)
        throw EpgFormatError(u"XMLTV dosyası çok büyük."_s);
    if (!m_utf8Tail.isEmpty()) {
        chunk.prepend(m_utf8Tail);
        m_utf8Tail.clear();
    }
    push(sanitizeUtf8(std::move(chunk), &m_utf8Tail));
}

void XmltvReader::push(QByteArray bytes)
{
    if (!bytes.isEmpty())
        m_xml.addData(bytes);
    drain();
}

EpgGuide XmltvReader::finish()
{
    if (!m_utf8Tail.isEmpty()) {
        m_utf8Tail.clear();
        push(QByteArrayLiteral("\xEF\xBF\xBD"));
    }
    if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        failMalformed();
    if (!m_sawTv)
        throw EpgFormatError(u"Geçerli bir XMLTV rehberi değil."_s);
    if (m_xml.hasError())
        failMalformed(); // cut off inside the document
    return EpgGuide(std::move(m_programmes));
}

void XmltvReader::failMalformed() const
{
    throw EpgFormatError(u"XMLTV dosyası bozuk (satır %1)."_s.arg(m_xml.lineNumber()));
}

void XmltvReader::drain()
{
    while (true) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = m_xml.qualifiedName();
            if (name == u"tv") {
                m_sawTv = true;
            } else if (name == u"programme") {
                const QXmlStreamAttributes attributes = m_xml.attributes();
                m_channel.reset();
                QStringView start, stop;
                bool haveStart = false, haveStop = false;
                for (const QXmlStreamAttribute &attribute : attributes) {
                    const QStringView attributeName = attribute.qualifiedName();
                    if (!m_channel && attributeName == u"channel") {
                        m_channel = attribute.value().toString();
                    } else if (!haveStart && attributeName == u"start") {
                        start = attribute.value();
                        haveStart = true;
                    } else if (!haveStop && attributeName == u"stop") {
                        stop = attribute.value();
                        haveStop = true;
                    }
                }
                m_start = parseXmltvTime(start);
                m_stop = parseXmltvTime(stop);
                m_title.clear();
                m_description.clear();
                m_text = TextElement::None;
            } else if (m_channel) {
                if (name == u"title")
                    m_text = TextElement::Title;
                else if (name == u"desc")
                    m_text = TextElement::Description;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (!m_channel || m_xml.isCDATA())
                break;
            if (m_text == TextElement::Title && m_title.size() < kTitleLimit)
                m_title.append(m_xml.text());
            else if (m_text == TextElement::Description && m_description.size() < kDescriptionLimit)
                m_description.append(m_xml.text());
            break;
        case QXmlStreamReader::EndElement: {
            const QStringView name = m_xml.qualifiedName();
            if ((m_text == TextElement::Title && name == u"title")
                || (m_text == TextElement::Description && name == u"desc"))
                m_text = TextElement::None;
            if (name != u"programme")
                break;
            if (m_channel && m_start && m_stop && m_wanted.contains(m_channel->toLower())) {
                const qint64 start = m_start->toMSecsSinceEpoch();
                const qint64 stop = m_stop->toMSecsSinceEpoch();
                const QString title = m_title.trimmed();
                if (stop > m_windowStart && start < m_windowEnd && start < stop
                    && !title.isEmpty()) {
                    m_programmes.append(EpgProgramme{
                        *m_channel, title, m_description.trimmed(), *m_start, *m_stop });
                    if (m_programmes.size() > m_limits.programmes)
                        throw EpgFormatError(u"XMLTV rehberi çok büyük."_s);
                }
            }
            m_channel.reset();
            m_text = TextElement::None;
            break;
        }
        case QXmlStreamReader::Invalid:
            if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                failMalformed();
            return;
        case QXmlStreamReader::EndDocument:
            return;
        default:
            break;
        }
    }
}

EpgGuide parseXmltv(const QByteArray &document, const QSet<QString> &channelIds,
    const QDateTime &now, XmltvLimits limits)
{
    XmltvReader reader(channelIds, now, limits);
    reader.feed(document);
    return reader.finish();
}

} // namespace vexa
