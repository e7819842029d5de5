// Feeds the guide reader arbitrary documents cut into arbitrary pieces. The
// answer, a guide or an error text, must not depend on the cuts; the same
// document packed with gzip must answer as the plain one does; and a body
// that is itself gzip must never crash the inflater or the reader.
#include "guide/gzip_fixture.h"
#include "guide/gzip_inflater.h"
#include "guide/xmltv_reader.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;
using vexa::EpgFormatError;
using vexa::GzipInflater;
using vexa::XmltvReader;

namespace {

const QDateTime kNow(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);

struct Outcome
{
    QString error;
    QHash<QString, QList<vexa::EpgProgramme>> programmes;

    bool operator==(const Outcome &) const = default;
};

// Piece sizes drawn from a small generator, so that every input is cut in
// several reproducible ways. A zero seed hands the body over whole.
class Cuts
{
public:
    Cuts(quint32 seed, qsizetype largest)
        : m_state(seed)
        , m_largest(largest)
    {
    }
    qsizetype next(qsizetype left)
    {
        if (m_state == 0)
            return left;
        m_state = m_state * 1664525u + 1013904223u;
        return std::min(left, qsizetype(1 + (m_state >> 8) % quint32(m_largest)));
    }

private:
    quint32 m_state;
    qsizetype m_largest;
};

Outcome read(const QByteArray &body, bool packed, quint32 seed, qsizetype largest)
{
    Outcome outcome;
    try {
        vexa::XmltvLimits limits;
        limits.programmes = 20;
        XmltvReader reader({ u"a"_s, u"B"_s, u"kanal.tr"_s }, kNow, limits);
        std::optional<GzipInflater> inflater;
        if (packed)
            inflater.emplace([&reader](QByteArray piece) { reader.feed(std::move(piece)); },
                qsizetype(1 + seed % 97));
        Cuts cuts(seed, largest);
        for (qsizetype at = 0; at < body.size();) {
            const qsizetype size = cuts.next(body.size() - at);
            if (inflater)
                inflater->feed(QByteArrayView(body.constData() + at, size));
            else
                reader.feed(body.mid(at, size));
            at += size;
        }
        if (inflater)
            inflater->finish();
        outcome.programmes = reader.finish().programmes();
    } catch (const EpgFormatError &error) {
        outcome.error = error.message();
    } catch (const GzipInflater::GzipError &) {
        outcome.error = u"gzip"_s;
    }
    return outcome;
}

void expectSame(const Outcome &expected, const Outcome &actual, const char *how)
{
    if (expected == actual)
        return;
    std::fprintf(stderr, "%s: \"%s\" (%d channels) against \"%s\" (%d channels)\n", how,
        qPrintable(expected.error), int(expected.programmes.size()), qPrintable(actual.error),
        int(actual.programmes.size()));
    std::abort();
}

quint32 hashOf(const QByteArray &bytes)
{
    quint32 hash = 2166136261u;
    for (char c : bytes)
        hash = (hash ^ quint8(c)) * 16777619u;
    return hash | 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const quint32 seed = hashOf(body);
    if (GzipInflater::isGzip(body)) {
        // A broken stream may fail in the inflater or in the reader first,
        // depending on the cuts; what succeeds must agree.
        const Outcome whole = read(body, true, 0, 1);
        const Outcome cut = read(body, true, seed, 64);
        if (whole.error.isEmpty() || cut.error.isEmpty())
            expectSame(whole, cut, "gzip body");
        return 0;
    }
    const Outcome whole = read(body, false, 0, 1);
    expectSame(whole, read(body, false, seed, 1), "bytes one by one");
    expectSame(whole, read(body, false, seed, 16), "small pieces");
    expectSame(whole, read(body, false, seed ^ 0x5bd1e995u, 4096), "large pieces");
    expectSame(whole, read(vexa::test::gzip(body), true, seed, 32), "packed");
    return 0;
}
