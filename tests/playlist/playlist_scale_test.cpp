#include "playlist_test_helpers.h"

#include "support/catalog_generator.h"
#include "support/http_test_server.h"

#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using namespace vexa::test;

namespace {

// Hands a playlist out in small pieces without ever waiting itself, and
// notes the most bytes handed out between two turns of the event loop:
// with nothing else to wait for, every turn is one of the parser's yields.
class CountingStream : public PlaylistByteStream
{
public:
    CountingStream(QByteArray data, const int *turns, qsizetype *longestRun)
        : m_data(std::move(data))
        , m_turns(turns)
        , m_longestRun(longestRun)
    {
    }

    QCoro::Task<QByteArrayView> next() override
    {
        if (*m_turns != m_lastTurn) {
            m_lastTurn = *m_turns;
            m_run = 0;
        }
        const qsizetype length = std::min<qsizetype>(kPiece, m_data.size() - m_offset);
        const QByteArrayView piece(m_data.constData() + m_offset, length);
        m_offset += length;
        m_run += length;
        *m_longestRun = std::max(*m_longestRun, m_run);
        co_return piece;
    }

private:
    static constexpr qsizetype kPiece = 16 * 1024;
    QByteArray m_data;
    const int *m_turns;
    qsizetype *m_longestRun;
    int m_lastTurn = -1;
    qsizetype m_offset = 0;
    qsizetype m_run = 0;
};

} // namespace

class PlaylistScaleTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void largePlaylistLeavesTheInterfaceResponsive()
    {
        constexpr int kEntries = 200000;
        const QByteArray playlist = generatePlaylist(kEntries, 7);
        HttpTestServer server;
        qsizetype sent = 0;
        server.stream(u"/get.php"_s, [&]() -> QByteArray {
            const qsizetype length = std::min<qsizetype>(256 * 1024, playlist.size() - sent);
            const QByteArray piece = playlist.sliced(sent, length);
            sent += length;
            return piece;
        });

        QList<CatalogLoadProgress> progress;
        PlaylistCallbacks callbacks;
        callbacks.onCatalogProgress = [&](const CatalogLoadProgress &p) { progress.append(p); };
        callbacks.onItemCount = [](qint64) {};
        callbacks.onGuideAddress = [](const std::optional<QUrl> &) {};
        EventLoopProbe probe;
        QElapsedTimer clock;
        clock.start();
        const QList<MediaContent> items
            = await(fetchPlaylist(server.url(u"/get.php?type=m3u_plus"_s), {}, callbacks), 500s);
        const qint64 elapsedMs = clock.elapsed();

        QVERIFY(items.size() > kEntries * 9 / 10);
        const CatalogLoadProgress last = progress.last();
        QVERIFY(last.finishedReading);
        QCOMPARE(last.live + last.movies + last.series, qint64(items.size()));
        QVERIFY(last.live > 0 && last.movies > 0 && last.series > 0);
        qInfo("%lld ms, %d ticks, longest gap %lld ms, %lld progress reports", elapsedMs,
            probe.ticks(), probe.longestGapMs(), qint64(progress.size()));
        QVERIFY(probe.ticks() > 50);
        QVERIFY(progress.size() <= elapsedMs / 100 + 3);
    }

    // How long the parser runs between two yields is its own 8 ms budget,
    // which a loaded machine stretches; how much it parses without one is
    // not. A 200,000-entry list parsed in one piece, or with a half-second
    // freeze anywhere, passes far more than a sixteenth of it.
    void parsingYieldsThroughoutALargePlaylist()
    {
        const QByteArray playlist = generatePlaylist(200000, 7);
        int turns = 0;
        QTimer turnCounter;
        turnCounter.setInterval(0);
        QObject::connect(&turnCounter, &QTimer::timeout, [&turns] { ++turns; });
        turnCounter.start();
        qsizetype longestRun = 0;
        const QList<MediaContent> items = await(
            parsePlaylistStream(std::make_unique<CountingStream>(playlist, &turns, &longestRun),
                QUrl(u"http://provider.test/get.php"_s), {}, PlaylistCallbacks{}),
            500s);
        qInfo("%lld bytes, %d turns, at most %lld bytes between two", qint64(playlist.size()),
            turns, qint64(longestRun));
        QVERIFY(items.size() > 180000);
        QVERIFY2(longestRun * 16 < playlist.size(), qPrintable(QString::number(longestRun)));
    }
};

QTEST_GUILESS_MAIN(PlaylistScaleTest)
#include "playlist_scale_test.moc"
