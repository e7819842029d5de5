#pragma once

#include "guide/epg_guide.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

namespace vexa {

// Hard bounds on what one guide may cost.
struct XmltvLimits
{
    qint64 decodedBytes = 80LL * 1024 * 1024; // after decompression
    int programmes = 50'000; // kept programmes
};

// Reads an XMLTV document pushed in chunks, keeping only the programmes of
// the wanted channels that overlap the window from two hours before `now` to
// thirty hours after it. Nothing but the running element's text is held, so
// a guide of any size costs the memory of its kept programmes. Invalid UTF-8
// is replaced, never an error. Failures are EpgFormatErrors.
class XmltvReader
{
public:
    XmltvReader(const QSet<QString> &channelIds, const QDateTime &now, XmltvLimits limits = {});

    void feed(QByteArray chunk);
    // Ends the document and answers the guide.
    EpgGuide finish();

    qint64 bytesFed() const { return m_bytesFed; }

private:
    void push(QByteArray bytes);
    void drain();
    [[noreturn]] void failMalformed() const;

    QXmlStreamReader m_xml;
    QSet<QString> m_wanted;
    qint64 m_windowStart = 0; // ms since the epoch, exclusive bound for stop
    qint64 m_windowEnd = 0; // ms since the epoch, exclusive bound for start
    XmltvLimits m_limits;
    qint64 m_bytesFed = 0;
    QByteArray m_utf8Tail; // an incomplete UTF-8 sequence at a chunk's end

    enum class TextElement { None, Title, Description };
    std::optional<QString> m_channel;
    TextElement m_text = TextElement::None;
    QString m_title;
    QString m_description;
    std::optional<QDateTime> m_start;
    std::optional<QDateTime> m_stop;
    bool m_sawTv = false;
    QList<EpgProgramme> m_programmes;
};

// Reads a whole document held in memory.
EpgGuide parseXmltv(const QByteArray &document, const QSet<QString> &channelIds,
    const QDateTime &now, XmltvLimits limits = {});

} // namespace vexa
