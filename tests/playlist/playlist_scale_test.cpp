#include "playlist_test_helpers.h"

#include "support/catalog_generator.h"
#include "support/http_test_server.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using namespace vexa::test;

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
        // Without the yields the loop would stand still for the whole parse;
        // the bounds are relative so that a busy machine cannot fail them.
        qInfo("%lld ms, %d ticks, longest gap %lld ms, %lld progress reports", elapsedMs,
            probe.ticks(), probe.longestGapMs(), qint64(progress.size()));
        QVERIFY(probe.ticks() > 50);
        QVERIFY2(probe.longestGapMs() * 8 < elapsedMs,
            qPrintable(QString::number(probe.longestGapMs())));
        QVERIFY(progress.size() <= elapsedMs / 100 + 3);
    }
};

QTEST_GUILESS_MAIN(PlaylistScaleTest)
#include "playlist_scale_test.moc"
