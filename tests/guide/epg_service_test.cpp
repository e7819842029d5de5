/*
 * Runs the guide service against a local HTTP server whose replies each test scripts, and checks
 * what comes out: a guide, or the exact message of an error. A settable clock stands in for the
 * real time, so that the age of a cached guide changes only when a test moves it. Loads start as
 * coroutine tasks and are then awaited, directly where success is expected and through failure()
 * where an error is. Request counts and open connections on the server show whether a load used
 * the network, joined another load or let go of its socket.
 */
#include "guide/epg_service.h"
#include "gzip_fixture.h"

#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::AppError;
using vexa::EpgFormatError;
using vexa::EpgGuide;
using vexa::EpgService;
using vexa::EpgServiceOptions;
using vexa::test::await;
using vexa::test::HttpTestServer;

namespace {

// Channel and title go in unescaped, so they must not hold characters that XML reserves, such as &
// or <.
QByteArray programme(const QByteArray &channel, const QByteArray &title)
{
    // Around the test clock's noon.
    return "<programme channel=\"" + channel
        + "\" start=\"20240101113000 +0000\" stop=\"20240101123000 +0000\"><title>" + title
        + "</title></programme>\n";
}

// Two channels with one programme each. A load with kIds keeps trt1 and drops show, so it counts
// one programme, not two.
QByteArray guideXml(const QByteArray &title = "Haberler")
{
    return "<?xml version=\"1.0\"?>\n<tv>\n" + programme("trt1", title) + programme("show", "Dizi")
        + "</tv>\n";
}

// A well-formed guide of exactly `size` bytes, produced piece by piece.
std::function<QByteArray()> sizedGuide(qint64 size)
{
    const QByteArray head = "<tv>" + programme("trt1", "Büyük");
    const QByteArray tail = "</tv>";
    // Copies of the returned function share this count, so one function serves one pass over the
    // body; a second pass would get nothing but empty pieces.
    auto sent = std::make_shared<qint64>(0);
    return [=]() -> QByteArray {
        const qint64 left = size - *sent;
        if (left <= 0)
            return {};
        QByteArray piece;
        if (*sent == 0)
            piece = head;
        const QByteArray filler = "<pad>" + QByteArray(1000, 'x') + "</pad>\n";
        // Fills the piece to about 256 KiB, or until no more than 1017 bytes are left: a filler of
        // 1012 and the tail of 5. As a filler goes in only while more than 1017 are left, at least
        // 6 remain after it, enough for the end tag. The whole size must have room for head and
        // tail.
        while (piece.size() < 256 * 1024 && left - piece.size() > tail.size() + filler.size())
            piece += filler;
        if (left - piece.size() <= tail.size() + filler.size()) {
            // The last piece: blanks up to the exact size, then the end tag.
            piece += QByteArray(left - piece.size() - tail.size(), ' ');
            piece += tail;
        }
        *sent += piece.size();
        return piece;
    };
}

// Shared between a test and its service, so that moving now in the test changes the service's time
// at its next look.
struct Clock
{
    QDateTime now{ QDate(2024, 1, 1), QTime(12, 0), Qt::UTC };
};

EpgServiceOptions options(const std::shared_ptr<Clock> &clock)
{
    EpgServiceOptions options;
    options.limits = { .connect = 2s, .open = 2s, .head = 2s, .bodyIdle = 2s };
    // The lambda owns a share of the clock, which therefore lives as long as any copy of these
    // options.
    options.clock = [clock] { return clock->now; };
    return options;
}

// Awaits a load that should fail and gives its message for comparison. The flag tells a refused
// guide (true) from a failed transfer (false). It is not written when the load succeeds, so
// callers first set it to the opposite of what they expect.
QString failure(QCoro::Task<EpgGuide> task, bool *formatError = nullptr)
{
    try {
        // The 90 s here are the outer bound; tests that set bodyIdle to 600 s rely on it being the
        // shorter one.
        await(std::move(task), 90s);
    } catch (const EpgFormatError &error) {
        if (formatError)
            *formatError = true;
        return error.message();
    } catch (const AppError &error) {
        if (formatError)
            *formatError = false;
        return error.message();
    }
    // Matches none of the messages compared against, so an unexpected success shows up as a
    // readable mismatch.
    return u"(loaded)"_s;
}

QStringList titles(const EpgGuide &guide, const QString &channel)
{
    QStringList result;
    for (const auto &p : guide.programmesFor(channel))
        result << p.title;
    return result;
}

// Upper case on purpose: the guides say trt1, so each test that finds its programme also checks
// that ids match regardless of case.
const QSet<QString> kIds{ u"TRT1"_s };

} // namespace

class EpgServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsPlainAndGzipGuides()
    {
        HttpTestServer server;
        const QByteArray xml = guideXml();
        const QByteArray packed = vexa::test::gzip(xml, 1);
        server.reply(u"/plain.xml"_s, xml);
        server.reply(u"/packed.xml.gz"_s, packed);
        // The magic number split over the first two pieces.
        server.chunked(u"/split.gz"_s, { packed.left(1), packed.mid(1, 1), packed.mid(2) });
        // A single byte is too little to tell a gzip body from a plain one, so the choice must
        // also come out right when the first piece is just "<".
        server.chunked(u"/one.xml"_s, { xml.left(1), xml.mid(1) });

        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        const EpgGuide plain = await(service.load(server.url(u"/plain.xml"_s), kIds), 90s);
        QCOMPARE(titles(plain, u"trt1"_s), QStringList{ u"Haberler"_s });
        QVERIFY(plain.programmesFor(u"show"_s).isEmpty());
        // Compares all programmes with those of the plain guide, so packing and the cutting into
        // pieces must leave no trace in the result.
        for (const QString &path : { u"/packed.xml.gz"_s, u"/split.gz"_s, u"/one.xml"_s })
            QCOMPARE(
                await(service.load(server.url(path), kIds), 90s).programmes(), plain.programmes());
        // The guide is asked for as it is stored, never compressed on the way.
        bool sentIdentity = false;
        for (const auto &[name, value] : server.lastRequestHeaders(u"/plain.xml"_s)) {
            if (name.compare("accept-encoding", Qt::CaseInsensitive) == 0)
                sentIdentity = value == "identity";
            // Holds for every header but a user-agent whose value contains the application's name.
            QVERIFY(
                name.compare("user-agent", Qt::CaseInsensitive) != 0 || !value.contains("Vexa"));
        }
        // Starts false, so a request without any accept-encoding header fails here as well.
        QVERIFY(sentIdentity);
    }

    void capsTheReceivedBytes()
    {
        HttpTestServer server;
        // The limit is inclusive: 20971520 bytes load, one more is refused. Both bodies are
        // well-formed, so only their size can make the difference.
        const qint64 limit = 20LL * 1024 * 1024;
        server.stream(u"/exact.xml"_s, sizedGuide(limit));
        server.stream(u"/over.xml"_s, sizedGuide(limit + 1));
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        const EpgGuide exact = await(service.load(server.url(u"/exact.xml"_s), kIds), 90s);
        QCOMPARE(titles(exact, u"trt1"_s), QStringList{ u"Büyük"_s });
        QCOMPARE(
            failure(service.load(server.url(u"/over.xml"_s), kIds)), u"XMLTV dosyası çok büyük."_s);
    }

    void refusesAGzipBomb()
    {
        // About 100 MiB of well-formed XML in a body of about 100 KiB.
        QByteArray xml = "<tv>";
        const QByteArray filler = "<pad>" + QByteArray(4096, 'x') + "</pad>\n";
        xml.reserve(100 * 1024 * 1024 + 16);
        while (xml.size() < 100 * 1024 * 1024)
            xml += filler;
        xml += "</tv>";
        HttpTestServer server;
        // The packed body is far below the 20 MiB limit on received bytes, so the refusal must
        // come from counting the unpacked ones.
        server.reply(u"/bomb.gz"_s, vexa::test::gzip(xml, 1));
        // Frees the 100 MiB before the load begins; the server needs only the packed copy.
        xml.clear();
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        QCOMPARE(
            failure(service.load(server.url(u"/bomb.gz"_s), kIds)), u"XMLTV dosyası çok büyük."_s);
    }

    void followsRedirectsByHand()
    {
        HttpTestServer server;
        server.reply(u"/guide.xml"_s, guideXml());
        // Five redirects, one of them relative, reach the guide.
        for (int i = 1; i < 5; ++i)
            server.redirect(u"/r%1"_s.arg(i), server.url(u"/r%1"_s.arg(i + 1)), 301 + i % 3);
        // Relative to /r5 this is /guide.xml; an address taken as it stands would have no host.
        server.reply(u"/r5"_s, {}, 307, { { "Location", "guide.xml" } });
        // Six are too many.
        server.redirect(u"/r0"_s, server.url(u"/r1"_s), 308);
        server.redirect(u"/to-ftp"_s, QUrl(u"ftp://127.0.0.1/guide.xml"_s));
        server.reply(u"/no-location"_s, "moved", 302);

        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        QCOMPARE(titles(await(service.load(server.url(u"/r1"_s), kIds), 90s), u"trt1"_s),
            QStringList{ u"Haberler"_s });
        QCOMPARE(
            failure(service.load(server.url(u"/r0"_s), kIds)), u"Çok fazla XMLTV yönlendirmesi."_s);
        QCOMPARE(failure(service.load(server.url(u"/to-ftp"_s), kIds)),
            u"XMLTV yönlendirmesi geçersiz."_s);
        QCOMPARE(failure(service.load(server.url(u"/no-location"_s), kIds)),
            u"XMLTV yönlendirmesi bozuk."_s);
        // Neither address can be requested: the first has another scheme, the next one has no
        // host.
        QCOMPARE(failure(service.load(QUrl(u"file:///etc/passwd"_s), kIds)),
            u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s);
        QCOMPARE(failure(service.load(QUrl(u"http:///guide.xml"_s), kIds)),
            u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s);
    }

    void refusesOtherStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("206") << 206;
        QTest::newRow("204") << 204;
        QTest::newRow("500") << 500;
    }
    void refusesOtherStatuses()
    {
        QFETCH(int, status);
        HttpTestServer server;
        // A 204 carries no body. The others send a valid guide, so the status alone must cause the
        // refusal, even for the 206 of the success range.
        server.reply(u"/g"_s, status == 204 ? QByteArray() : guideXml(), status);
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        bool formatError = false;
        QCOMPARE(failure(service.load(server.url(u"/g"_s), kIds), &formatError),
            u"XMLTV yüklenemedi (HTTP %1)."_s.arg(status));
        // An answer with the wrong status counts as a format error, unlike the time-outs and lost
        // connections in timeLimitsAreTransferFailures.
        QVERIFY(formatError);
    }

    // A server that never ends the body of a refusal or of a redirect must
    // not hold the load, nor the loads that join it.
    void doesNotReadTheBodyOfARefusalOrRedirect()
    {
        HttpTestServer server;
        server.stall(u"/refused"_s, "<html>", 404);
        server.stall(u"/moved"_s, "<html>", 302);
        auto clock = std::make_shared<Clock>();
        EpgServiceOptions patient = options(clock);
        // Longer than the 90 s that failure() waits, so a load that tried to read the endless body
        // could not pass by timing out.
        patient.limits.bodyIdle = 600s;
        EpgService service(patient);
        // The second round repeats the addresses: a first load still held by its body would be
        // joined and would hold this one too.
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(failure(service.load(server.url(u"/refused"_s), kIds)),
                u"XMLTV yüklenemedi (HTTP 404)."_s);
            QCOMPARE(failure(service.load(server.url(u"/moved"_s), kIds)),
                u"XMLTV yönlendirmesi bozuk."_s);
        }
        // The server never ends these bodies, so the connections can only go away if the client
        // drops them.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 5000);
    }

    void timeLimitsAreTransferFailures()
    {
        HttpTestServer server;
        server.silent(u"/silent"_s);
        // The head arrives and the body then stops, so this is the idle limit of the body, where
        // /silent never gets as far as a head.
        server.stall(u"/stalled"_s, "<tv><programme");
        auto clock = std::make_shared<Clock>();
        EpgServiceOptions quick = options(clock);
        quick.limits = { .connect = 300ms, .open = 300ms, .head = 300ms, .bodyIdle = 300ms };
        EpgService service(quick);
        bool formatError = true;
        QCOMPARE(failure(service.load(server.url(u"/silent"_s), kIds), &formatError),
            u"XMLTV sunucusu zamanında yanıt vermedi."_s);
        QVERIFY(!formatError);
        formatError = true;
        QCOMPARE(failure(service.load(server.url(u"/stalled"_s), kIds), &formatError),
            u"XMLTV sunucusu zamanında yanıt vermedi."_s);
        QVERIFY(!formatError);

        QUrl refused;
        {
            // The inner server takes a port and gives it up at the end of the block, which leaves
            // an address where nothing listens.
            HttpTestServer gone;
            refused = gone.url(u"/g"_s);
        }
        formatError = true;
        QCOMPARE(failure(service.load(refused, kIds), &formatError),
            u"XMLTV sunucusuna bağlanılamadı."_s);
        QVERIFY(!formatError);

        // Broken compression is not the guide's format either.
        QByteArray packed = vexa::test::gzip(guideXml(), 1);
        // A gzip member ends with 4 bytes of checksum and 4 of length, so the sixth byte from the
        // end lies in the checksum. The packed data stay intact and unpack to a valid guide; only
        // a check of the trailer can notice.
        packed[packed.size() - 6] = char(packed[packed.size() - 6] ^ 1);
        server.reply(u"/corrupt.gz"_s, packed);
        formatError = true;
        QCOMPARE(failure(service.load(server.url(u"/corrupt.gz"_s), kIds), &formatError),
            u"XMLTV dosyasının sıkıştırması bozuk."_s);
        QVERIFY(!formatError);
    }

    void servesRepeatsFromTheCacheForThreeHours()
    {
        HttpTestServer server;
        server.reply(u"/g"_s, guideXml());
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        const QUrl address = server.url(u"/g"_s);
        const QSet<QString> both{ u"TRT1"_s, u"show"_s };
        QCOMPARE(await(service.load(address, both), 90s).programmeCount(), 2);
        QCOMPARE(server.requestCount(u"/g"_s), 1);
        // A subset of the ids, within three hours: no request.
        clock->now = clock->now.addSecs(3 * 3600 - 1);
        // Still 2, though only show is asked for: the cached guide is returned whole and not cut
        // down to the ids of this call.
        QCOMPARE(await(service.load(address, { u"show"_s }), 90s).programmeCount(), 2);
        QCOMPARE(server.requestCount(u"/g"_s), 1);
        // An id the entry was not loaded for: a new download.
        QCOMPARE(await(service.load(address, { u"other"_s }), 90s).programmeCount(), 0);
        QCOMPARE(server.requestCount(u"/g"_s), 2);
        // That download replaced the entry, which is now for "other" only.
        QCOMPARE(await(service.load(address, { u"other"_s }), 90s).programmeCount(), 0);
        QCOMPARE(server.requestCount(u"/g"_s), 2);
        // Three hours later, or with the refresh flag, the guide is fetched.
        clock->now = clock->now.addSecs(3 * 3600);
        await(service.load(address, { u"other"_s }), 90s);
        QCOMPARE(server.requestCount(u"/g"_s), 3);
        await(service.load(address, { u"other"_s }, true), 90s);
        QCOMPARE(server.requestCount(u"/g"_s), 4);
        // A failed download leaves the entry as it was.
        server.reply(u"/g"_s, "broken", 500);
        QVERIFY(!failure(service.load(address, { u"other"_s }, true)).isEmpty());
        // The count stays at 5: one request for the failed refresh, none for this load.
        await(service.load(address, { u"other"_s }), 90s);
        QCOMPARE(server.requestCount(u"/g"_s), 5);
    }

    void sharesOneDownloadBetweenOverlappingLoads()
    {
        HttpTestServer server;
        const QByteArray xml = guideXml();
        // The pauses keep the first download running while the other loads start.
        server.chunked(u"/slow"_s, { xml.left(10), xml.mid(10, 10), xml.mid(20) }, 100ms);
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        const QUrl address = server.url(u"/slow"_s);
        // A QCoro task starts running when it is called, not when it is awaited, so all three
        // loads are under way before the first await.
        auto first = service.load(address, { u"a"_s, u"TRT1"_s });
        auto second = service.load(address, { u"TRT1"_s, u"a"_s }, true);
        auto other = service.load(address, { u"TRT1"_s });
        QCOMPARE(titles(await(std::move(first), 90s), u"trt1"_s), QStringList{ u"Haberler"_s });
        QCOMPARE(titles(await(std::move(second), 90s), u"trt1"_s), QStringList{ u"Haberler"_s });
        QCOMPARE(titles(await(std::move(other), 90s), u"trt1"_s), QStringList{ u"Haberler"_s });
        // Equal sets of ids share a download, whatever their order and even with the refresh flag.
        // The smaller set gets its own: a finished entry serves subsets, a running download does
        // not.
        QCOMPARE(server.requestCount(u"/slow"_s), 2);

        // Joined loads share a failure too.
        server.reply(u"/bad"_s, "nope", 503);
        auto a = service.load(server.url(u"/bad"_s), kIds);
        auto b = service.load(server.url(u"/bad"_s), kIds);
        QCOMPARE(failure(std::move(a)), u"XMLTV yüklenemedi (HTTP 503)."_s);
        QCOMPARE(failure(std::move(b)), u"XMLTV yüklenemedi (HTTP 503)."_s);
        QCOMPARE(server.requestCount(u"/bad"_s), 1);
    }

    void triesAddressesInOrder()
    {
        HttpTestServer server;
        server.reply(u"/empty"_s, "<tv></tv>");
        server.reply(u"/full"_s, guideXml());
        server.reply(u"/broken"_s, "<tv>", 200);
        server.reply(u"/gone"_s, {}, 404);
        auto clock = std::make_shared<Clock>();
        EpgService service(options(clock));
        const QUrl empty = server.url(u"/empty"_s), full = server.url(u"/full"_s),
                   gone = server.url(u"/gone"_s);

        // The error of gone and the guide without programmes both lead on to the next address. The
        // repeated one costs no second request.
        QCOMPARE(
            await(service.loadFirst({ gone, empty, empty, full }, kIds), 90s).programmeCount(), 1);
        QCOMPARE(server.requestCount(u"/empty"_s), 1);
        // A guide that loaded but is empty wins over an error, so the failure of gone after it is
        // not reported.
        QCOMPARE(await(service.loadFirst({ empty, gone }, kIds, true), 90s).programmeCount(), 0);
        // When all addresses fail, the error of the last one is given; the same two in reverse
        // order give the other message.
        QCOMPARE(failure(service.loadFirst({ server.url(u"/broken"_s), gone }, kIds)),
            u"XMLTV yüklenemedi (HTTP 404)."_s);
        QCOMPARE(failure(service.loadFirst({ gone, server.url(u"/broken"_s) }, kIds)),
            u"XMLTV dosyası bozuk (satır 1)."_s);
        QCOMPARE(failure(service.loadFirst({}, kIds)), u"Listede EPG adresi bulunamadı."_s);
    }

    void closeAbortsRunningDownloads()
    {
        HttpTestServer server;
        server.stall(u"/stalled"_s, "<tv>");
        auto clock = std::make_shared<Clock>();
        EpgServiceOptions patient = options(clock);
        patient.limits.bodyIdle = 600s;
        EpgService service(patient);
        auto running = service.load(server.url(u"/stalled"_s), kIds);
        // Makes sure the request has reached the server, so that close() meets a running transfer
        // and not one yet to begin.
        QTRY_COMPARE(server.requestCount(u"/stalled"_s), 1);
        service.close();
        bool formatError = true;
        // An aborted load ends with the message of a failed connection and is no format error.
        QCOMPARE(failure(std::move(running), &formatError), u"XMLTV sunucusuna bağlanılamadı."_s);
        QVERIFY(!formatError);
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void destroyingTheServiceEndsItsLoads()
    {
        HttpTestServer server;
        server.stall(u"/stalled"_s, "<tv>");
        auto clock = std::make_shared<Clock>();
        EpgServiceOptions patient = options(clock);
        patient.limits.bodyIdle = 600s;
        auto *service = new EpgService(patient);
        auto running = service->load(server.url(u"/stalled"_s), kIds);
        QTRY_COMPARE(server.requestCount(u"/stalled"_s), 1);
        // The task outlives its service here. It must still end with a result that can be awaited,
        // and not wait for a body that never ends.
        delete service;
        QVERIFY(!failure(std::move(running)).isEmpty());
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void derivesTheProviderGuideAddress_data()
    {
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<QString>("guide");
        // Only the last part of the path changes. Host and port stay, and of the query only the
        // user name and password are kept.
        QTest::newRow("provider")
            << u"http://tv.example:8080/get.php?username=u&password=p&type=m3u_plus&output=ts"_s
            << u"http://tv.example:8080/xmltv.php?username=u&password=p"_s;
        // The user name comes first whatever the order in the playlist address. The escapes must
        // survive: a decoded %26 would split the password at the &.
        QTest::newRow("nested path, encoded values")
            << u"https://tv.example/p/get.php?password=a%26b%3D&x=1&username=%C3%BC"_s
            << u"https://tv.example/p/xmltv.php?username=%C3%BC&password=a%26b%3D"_s;
        QTest::newRow("empty password")
            << u"http://tv.example/get.php?username=u&password="_s << QString();
        QTest::newRow("no user") << u"http://tv.example/get.php?password=p"_s << QString();
        // The file name must match exactly, in its case and, in the next row, to its last
        // character.
        QTest::newRow("capital path")
            << u"http://tv.example/GET.PHP?username=u&password=p"_s << QString();
        QTest::newRow("other file")
            << u"http://tv.example/get.php5?username=u&password=p"_s << QString();
        QTest::newRow("ftp") << u"ftp://tv.example/get.php?username=u&password=p"_s << QString();
    }
    void derivesTheProviderGuideAddress()
    {
        QFETCH(QString, playlist);
        QFETCH(QString, guide);
        const auto derived = vexa::xtreamEpgUri(QUrl(playlist));
        // No derived address is compared as an empty string. The full encoding keeps ü as %C3%BC,
        // as the rows spell it.
        QCOMPARE(derived ? derived->toString(QUrl::FullyEncoded) : QString(), guide);
    }
};

QTEST_GUILESS_MAIN(EpgServiceTest)
#include "epg_service_test.moc"
