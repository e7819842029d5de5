#pragma once

#include "guide/epg_guide.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <memory>

namespace vexa {

// Hard bounds on what one guide may cost.
struct XmltvLimits
{
    qint64 decodedBytes = 80LL * 1024 * 1024; // after decompression
    int programmes = 50'000; // kept programmes
};

// Reads an XMLTV document pushed in chunks, keeping only the programmes of
// the wanted channels that overlap the window from two hours before `now` to
// thirty hours after it. Nothing but the running programme's texts is held,
// so a guide of any size costs the memory of its kept programmes, and the
// answer never depends on where the chunks are cut. Invalid UTF-8 is
// replaced, never an error; whatever encoding the document declares, it is
// read as UTF-8. No DTD is loaded, nothing is fetched and no entity but the
// five predefined ones is expanded. Failures are EpgFormatErrors; after one,
// every further call repeats it.
class XmltvReader
{
public:
    XmltvReader(const QSet<QString> &channelIds, const QDateTime &now, XmltvLimits limits = {});
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    void feed(QByteArray chunk);
    // Ends the document and answers the guide.
    EpgGuide finish();

    qint64 bytesFed() const { return m_bytesFed; }

private:
    class Parser;
    void push(const QByteArray &bytes, bool last);

    std::unique_ptr<Parser> m_parser;
    XmltvLimits m_limits;
    qint64 m_bytesFed = 0;
    QByteArray m_utf8Tail; // an incomplete UTF-8 sequence at a chunk's end
};

// Reads a whole document held in memory.
EpgGuide parseXmltv(const QByteArray &document, const QSet<QString> &channelIds,
    const QDateTime &now, XmltvLimits limits = {});

} // namespace vexa
