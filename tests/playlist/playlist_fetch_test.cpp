/*
 * Downloads playlists from a local test server and checks what fetchPlaylist delivers or throws.
 * Most slots set up a route on the server, call fetch or failureOf, which wait for the coroutine
 * to end, and then compare items, messages or request counts. Time-out tests use short limits,
 * while the rest use patient ones so that a slow machine cannot cause a time-out by itself.
 * Several slots also wait for the server's open connections to fall to zero, which shows that an
 * ended download lets go of its socket.
 */
#include "playlist_test_helpers.h"

#include "core/format_error.h"
#include "playlist/m3u_parser.h"
#include "support/http_test_server.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using namespace vexa::test;

namespace {

// Holds two live entries, the second without a group. Their non-ASCII letters and CRLF endings are
// what the piecewise test below cuts through.
const QByteArray kPlaylist = "#EXTM3U x-tvg-url=\"/epg.xml\"\r\n"
                             "#EXTINF:-1 group-title=\"Ulusal\",Kanal Ş\r\n"
                             "http://s.tv/live/1.ts\r\n"
                             "#EXTINF:-1,Çocuk\r\n"
                             "http://s.tv/live/2.ts\r\n";

// Short limits so that every time-out test ends quickly.
HttpTimeLimits shortLimits()
{
    // The connect limit is shorter than the open limit, so an unanswered connection runs into the
    // connect phase first.
    return HttpTimeLimits{ .connect = 300ms, .open = 400ms, .head = 300ms, .bodyIdle = 300ms };
}

// Limits that a busy test machine never reaches.
HttpTimeLimits patientLimits()
{
    return HttpTimeLimits{ .connect = 60s, .open = 60s, .head = 60s, .bodyIdle = 60s };
}

struct FetchRun
{
    QList<MediaContent> items;
    std::optional<QUrl> guide;
};

// The callbacks write into the local run, which stays alive because await does not return before
// the fetch has ended. Its 30 s bound lies below the patient limits of 60 s, so a hanging test is
// ended by the bound and not by a time-out under test.
FetchRun fetch(const QUrl &url, std::shared_ptr<ImportCancellation> token = {},
    HttpTimeLimits limits = patientLimits())
{
    FetchRun run;
    PlaylistCallbacks callbacks;
    callbacks.onGuideAddress = [&run](const std::optional<QUrl> &guide) { run.guide = guide; };
    callbacks.onItemCount = [](qint64) {};
    run.items = await(fetchPlaylist(url, std::move(token), std::move(callbacks), limits), 30s);
    return run;
}

// The message a failed fetch ends with; never an address or a client text.
template <typename Error>
QString failureOf(const QUrl &url, std::shared_ptr<ImportCancellation> token = {},
    HttpTimeLimits limits = patientLimits())
{
    try {
        fetch(url, std::move(token), limits);
    } catch (const Error &error) {
        if (error.message().contains(u"127.0.0.1"_s) || error.message().contains(u"secret"_s))
            return u"address leaked: "_s + error.message();
        return error.message();
    }
    return u"no failure"_s;
}

} // namespace

class PlaylistFetchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesTheBodyAsItArrives()
    {
        // Pieces split inside "Ş" (C5 9E), between CR and LF, and inside
        // "Ç" (C3 87).
        HttpTestServer server;
        // Adding 1 to the index puts each cut after the first byte of a two-byte sequence, so the
        // first piece ends in C5 and the second starts with 9E. The three positions must rise in
        // this order, or the lengths passed to sliced would be negative.
        const qsizetype sharp = kPlaylist.indexOf("\xC5\x9E") + 1;
        const qsizetype crlf = kPlaylist.indexOf("\r\n", sharp) + 1;
        const qsizetype cedilla = kPlaylist.indexOf("\xC3\x87") + 1;
        server.chunked(u"/get.php"_s,
            { kPlaylist.first(sharp), kPlaylist.sliced(sharp, crlf - sharp),
                kPlaylist.sliced(crlf, cedilla - crlf), kPlaylist.sliced(cedilla) },
            20ms);
        const FetchRun run = fetch(server.url(u"/get.php?username=a&type=m3u"_s));
        QCOMPARE(describeAll(run.items),
            (QStringList{ u"Kanal Ş|Ulusal|http://s.tv/live/1.ts|L||"_s,
                u"Çocuk|Canlı yayın|http://s.tv/live/2.ts|L||"_s }));
        QVERIFY(idsMatchAddresses(run.items));
        // The header names "/epg.xml", which resolves against the address of the download to the
        // same host and port.
        QCOMPARE(run.guide, server.url(u"/epg.xml"_s));
        // The server notices a closed socket through the event loop, so the count is polled
        // instead of read once.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void followsRedirects()
    {
        HttpTestServer server;
        server.reply(u"/list.m3u"_s, kPlaylist);
        server.redirect(u"/short"_s, server.url(u"/list.m3u"_s), 302);
        const FetchRun run = fetch(server.url(u"/short"_s));
        QCOMPARE(run.items.size(), 2);
        QCOMPARE(server.requestCount(u"/list.m3u"_s), 1);
    }

    void refusesWhatIsNoPlaylist_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString notServed = QString::fromUtf16(playlist_text::kNotServed);
        // The body is a valid playlist, so the status has to decide before the content is
        // accepted. The 204 row shows that a success code without content is refused in the same
        // way, whereas an empty 200 fails in the parser.
        QTest::newRow("404") << 404 << kPlaylist << notServed;
        QTest::newRow("500") << 500 << QByteArray() << notServed;
        QTest::newRow("204") << 204 << QByteArray() << notServed;
        QTest::newRow("html page") << 200 << QByteArray("<html><body>Giriş yapın</body></html>")
                                   << QString::fromUtf16(playlist_text::kWebPage);
        QTest::newRow("empty body")
            << 200 << QByteArray() << QString::fromUtf16(playlist_text::kNotM3u);
    }

    void refusesWhatIsNoPlaylist()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        HttpTestServer server;
        server.reply(u"/list.m3u"_s, body, status);
        QUrl url = server.url(u"/list.m3u"_s);
        // Credentials are part of the request so that failureOf can tell whether they reach the
        // message.
        url.setUserInfo(u"kullanici:secret"_s);
        QCOMPARE(failureOf<FormatError>(url), message);
    }

    void refusesAddressesThatAreNotHttp()
    {
        const QString invalid = QString::fromUtf16(playlist_text::kInvalidAddress);
        QCOMPARE(failureOf<FormatError>(QUrl(u"ftp://h.tv/list.m3u"_s)), invalid);
        // The scheme is right here but the host is missing, which counts as an invalid address
        // too.
        QCOMPARE(failureOf<FormatError>(QUrl(u"http:///list.m3u"_s)), invalid);
        QCOMPARE(failureOf<FormatError>(QUrl(u"file:///tmp/list.m3u"_s)), invalid);
    }

    void reportsARefusedConnectionInItsOwnWords()
    {
        // Listening briefly lets the system choose a free port. Once the socket is closed nobody
        // answers there, so the connection is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QCOMPARE(failureOf<HttpConnectionError>(
                     QUrl(u"http://127.0.0.1:"_s + QString::number(port) + u"/l.m3u"_s)),
            QString::fromUtf16(playlist_text::kConnectionFailed));
    }

    void eachTimeLimitEndsTheDownload_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("phase");
        // The mode doubles as the server path: "silent" and "stall" match the routes set up in the
        // test, while names starting with "unanswered" switch to a port that does not complete the
        // connection.
        QTest::newRow("connect") << u"unanswered"_s << int(HttpPhase::Connect);
        QTest::newRow("open") << u"unanswered-open"_s << int(HttpPhase::Open);
        QTest::newRow("response head") << u"silent"_s << int(HttpPhase::Head);
        QTest::newRow("body pause") << u"stall"_s << int(HttpPhase::Body);
    }

    void eachTimeLimitEndsTheDownload()
    {
        QFETCH(QString, mode);
        QFETCH(int, phase);
        HttpTestServer server;
        server.silent(u"/silent"_s);
        server.stall(u"/stall"_s, "#EXTM3U\n#EXTINF:-1,A\nhttp://s.tv/a\n");
        UnansweredPort unanswered;
        HttpTimeLimits limits = shortLimits();
        QUrl url = server.url(u"/"_s + mode);
        if (mode.startsWith(u"unanswered"_s)) {
            if (!unanswered.isStalling())
                QSKIP("this kernel completes every loopback handshake");
            url = unanswered.url(u"/list.m3u"_s);
            // With the usual 300 ms the connect limit would fire before the open limit of 400 ms.
            // Raising it to 5 s leaves the open phase as the first to expire.
            if (mode.endsWith(u"-open"_s))
                limits.connect = 5s;
        }
        QElapsedTimer clock;
        clock.start();
        try {
            fetch(url, {}, limits);
            QFAIL("the download did not time out");
        } catch (const HttpTimeoutError &error) {
            QCOMPARE(int(error.phase()), phase);
            QCOMPARE(error.message(), QString::fromUtf16(playlist_text::kTimedOut));
        }
        // The bound is generous for a busy machine but still below the 30 s of await.
        QVERIFY(clock.elapsed() < 20000);
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void cancelAbortsAStalledDownload_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("waiting for the head") << u"/silent"_s;
        QTest::newRow("waiting for the body") << u"/stall"_s;
    }

    void cancelAbortsAStalledDownload()
    {
        QFETCH(QString, path);
        HttpTestServer server;
        server.silent(u"/silent"_s);
        server.stall(u"/stall"_s, "#EXTM3U\n#EXTINF:-1,A\nhttp://s.tv/a\n");
        auto token = std::make_shared<ImportCancellation>();
        // The limits are far beyond the test's own, so only the cancel can end it.
        QTimer::singleShot(150ms, [token] { token->cancel(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(ImportCancelled, fetch(server.url(path), token));
        QVERIFY(clock.elapsed() < 20000);
        // One request shows that the download had reached the server before the cancel, so a wait
        // in progress was interrupted and not a start prevented.
        QCOMPARE(server.requestCount(path), 1);
        QTRY_COMPARE(server.openConnections(), 0);
        // The hook went with the download; a later cancel touches nothing.
        token->cancel();
    }

    void cancelAbortsADownloadWhileItIsParsed()
    {
        // An endless body: only the cancel can end it, at a slice or in a
        // wait for data, whichever comes first.
        HttpTestServer server;
        int sent = 0;
        server.stream(u"/endless"_s, [&sent]() -> QByteArray {
            // The header goes out with the first piece alone. The counter is raised before the
            // loop uses it, so the first piece has addresses from 1000 to 1199 and the second from
            // 2000 to 2199. Without repeats the item count keeps growing.
            QByteArray piece = sent++ == 0 ? QByteArray("#EXTM3U\n") : QByteArray();
            for (int i = 0; i < 200; ++i)
                piece += "#EXTINF:-1,K\nhttp://s.tv/live/" + QByteArray::number(sent * 1000 + i)
                    + ".ts\n";
            return piece;
        });
        auto token = std::make_shared<ImportCancellation>();
        PlaylistCallbacks callbacks;
        callbacks.onItemCount = [token](qint64 count) {
            // With 200 entries to a piece, ten pieces give exactly 2000, which is not enough; the
            // cancel needs entries from the eleventh.
            if (count > 2000)
                token->cancel();
        };
        callbacks.onGuideAddress = [](const std::optional<QUrl> &) {};
        QVERIFY_THROWS_EXCEPTION(ImportCancelled,
            await(
                fetchPlaylist(server.url(u"/endless"_s), token, callbacks, patientLimits()), 60s));
        // More than one piece was asked for, so the parse was running while the body was still
        // arriving.
        QVERIFY(sent > 1);
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void cancelledTokenNeverConnects()
    {
        HttpTestServer server;
        server.reply(u"/list.m3u"_s, kPlaylist);
        auto token = std::make_shared<ImportCancellation>();
        token->cancel();
        QVERIFY_THROWS_EXCEPTION(ImportCancelled, fetch(server.url(u"/list.m3u"_s), token));
        // The token is checked before a connection is made: the exception alone would not show
        // that, but the count of zero does.
        QCOMPARE(server.requestCount(u"/list.m3u"_s), 0);
    }
};

QTEST_GUILESS_MAIN(PlaylistFetchTest)
#include "playlist_fetch_test.moc"
