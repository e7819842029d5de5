/*
 * Runs the HLS relay between a local HTTP server and a client that plays the part of the media
 * engine. ffmpeg makes plain, encrypted and fragmented streams once, and the server then answers
 * from copies held in memory. Most tests start a relay of their own, fetch its playback address,
 * follow the rewritten addresses in the answer and compare what arrives with the files on disk.
 * The recording tests start a recording first, then let segments pass through the relay or commit
 * them directly, and check the joined file after stopping.
 */
#include "capture/hls_media_relay_session.h"
#include "capture/windows_recording_backend.h"

#include "capture_fixtures.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::HlsMediaRelaySession;
using vexa::HlsRecordingBlockReason;
using vexa::HlsSupportReport;
using vexa::MediaRelayOptions;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::HttpTestServer;
using vexa::test::runTool;
using vexa::test::writeFile;

namespace {

// Arguments for three seconds of test picture and tone, cut into HLS segments. At 10 frames a
// second, -g 10 gives a key frame each second, so -hls_time 1 can cut there and three segments
// result, a number the tests count on. A list size of 0 keeps all of them in the playlist. The
// extra options stand before the playlist path because ffmpeg applies options to the output that
// follows them.
QStringList ffmpegHls(const QString &folder, const QString &playlist, const QStringList &extra)
{
    QStringList arguments{ u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s,
        u"lavfi"_s, u"-i"_s, u"testsrc=size=64x48:rate=10:duration=3"_s, u"-f"_s, u"lavfi"_s,
        u"-i"_s, u"sine=duration=3"_s, u"-g"_s, u"10"_s, u"-f"_s, u"hls"_s, u"-hls_time"_s, u"1"_s,
        u"-hls_list_size"_s, u"0"_s };
    arguments << extra << QDir(folder).filePath(playlist);
    return arguments;
}

// What came back from one request. A status of 0 means that no HTTP answer arrived; error then
// tells why, for instance a refused connection.
struct Fetched
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Sends one request and waits up to ten seconds for it to finish. The wait runs the event loop,
// which the reply needs to make progress; a plain sleep would never see it finish. After the limit
// the result holds whatever had arrived by then.
Fetched fetch(const QUrl &url, QByteArray method = "GET", QByteArray range = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // With this header set by hand, Qt does not ask for compression or unpack the body, so the
    // bytes can be compared with the file as they are.
    request.setRawHeader("Accept-Encoding", "identity");
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // Declared after the manager, so the reply is deleted before the manager it came from.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method));
    QElapsedTimer waited;
    waited.start();
    while (!reply->isFinished() && waited.elapsed() < 10000)
        QTest::qWait(5);
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
        reply->rawHeader("content-type"), reply->readAll(), reply->error() };
}

// The local addresses of a rewritten playlist, in order.
QList<QUrl> localAddresses(const QByteArray &playlist)
{
    QList<QUrl> addresses;
    // A local address is the loopback host with a port, a part of 32 characters and a short id of
    // digits and small letters. The id ends at a quote or a line break, so addresses inside
    // URI="..." are found as well as those on lines of their own.
    static const QRegularExpression address(
        u"http://127\\.0\\.0\\.1:\\d+/[A-Za-z0-9_-]{32}/[0-9a-z]+"_s);
    auto matches = address.globalMatch(QString::fromUtf8(playlist));
    while (matches.hasNext())
        addresses << QUrl(matches.next().captured());
    return addresses;
}

// Puts the segment into a folder of its own, for sequence 11 something like
// seg11-<number>/segment.ts. The random number keeps two copies of the same sequence apart, which
// matters because the relay removes the whole folder of a segment it was given.
QString segmentFile(const QTemporaryDir &folder, qint64 sequence, const QByteArray &bytes)
{
    const QString path = folder.filePath(
        u"seg%1-%2/segment.ts"_s.arg(sequence).arg(QRandomGenerator::global()->generate()));
    writeFile(path, bytes);
    return path;
}

// Short limits, so that a test that goes wrong ends soon. The gap wait of 200 ms is how long later
// segments are held for a missing one; it has to stay well below the time QTRY_COMPARE allows.
MediaRelayOptions quickOptions()
{
    MediaRelayOptions options;
    options.limits = { .connect = 2s, .open = 2s, .head = 2s, .bodyIdle = 2s };
    options.segmentGapWait = 200ms;
    return options;
}

} // namespace

class HlsRelayTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_media;
    // Null until the end of initTestCase; afterwards a child of the test object, which deletes it.
    HttpTestServer *m_server = nullptr;

    // Registers each file under /hls/ with its path inside the folder, so variant/seg0.ts answers
    // at /hls/variant/seg0.ts. The content is read here and now: a file written later is not
    // served.
    void serveFolder()
    {
        QDirIterator files(m_media.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const QString route = u"/hls/"_s + QDir(m_media.path()).relativeFilePath(path);
            // Whatever does not end in .m3u8 goes out as video/mp2t, and that includes the
            // playlists variant/low and variant/high. Neither the name nor the type marks them as
            // playlists, yet the relay has to rewrite them.
            const QByteArray type
                = path.endsWith(u".m3u8"_s) ? "application/x-mpegURL" : "video/mp2t";
            m_server->reply(route, file.readAll(), 200, { { "Content-Type", type } });
        }
    }

    std::unique_ptr<HlsMediaRelaySession> relayFor(const QString &route)
    {
        return HlsMediaRelaySession::start(m_server->url(route), quickOptions());
    }

private Q_SLOTS:
    // Builds the media from the inside out: streams first, then the master playlist with copies
    // for its variants and its audio, and the server last.
    void initTestCase()
    {
        const QString folder = m_media.path();
        runTool(u"ffmpeg"_s,
            ffmpegHls(folder, u"plain.m3u8"_s,
                { u"-c:v"_s, u"mpeg2video"_s, u"-c:a"_s, u"mp2"_s, u"-hls_segment_filename"_s,
                    QDir(folder).filePath(u"seg%d.ts"_s) }));
        // AES-128 takes a key of exactly 16 bytes, so the text must keep its length.
        writeFile(QDir(folder).filePath(u"k.key"_s), "0123456789abcdef");
        // The first line of a key info file is the address ffmpeg writes into the playlist, the
        // second is the path it reads the key from.
        writeFile(QDir(folder).filePath(u"keyinfo"_s),
            "key.bin\n" + QDir(folder).filePath(u"k.key"_s).toUtf8() + "\n");
        runTool(u"ffmpeg"_s,
            ffmpegHls(folder, u"aes.m3u8"_s,
                { u"-c:v"_s, u"mpeg2video"_s, u"-c:a"_s, u"mp2"_s, u"-hls_key_info_file"_s,
                    QDir(folder).filePath(u"keyinfo"_s), u"-hls_segment_filename"_s,
                    QDir(folder).filePath(u"aes%d.ts"_s) }));
        // The playlist asks for key.bin, so the key has to lie in the served folder under that
        // name too. Otherwise the relay could not fetch it.
        QFile::copy(QDir(folder).filePath(u"k.key"_s), QDir(folder).filePath(u"key.bin"_s));
        runTool(u"ffmpeg"_s,
            ffmpegHls(folder, u"fmp4.m3u8"_s,
                { u"-c:v"_s, u"libx264"_s, u"-c:a"_s, u"aac"_s, u"-hls_segment_type"_s, u"fmp4"_s,
                    u"-hls_fmp4_init_filename"_s, u"init.mp4"_s, u"-hls_segment_filename"_s,
                    QDir(folder).filePath(u"f%d.m4s"_s) }));
        // Two variants whose addresses do not look like playlists, and an
        // audio rendition of its own.
        writeFile(QDir(folder).filePath(u"master.m3u8"_s),
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"tr\",URI=\"audio/plain.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=200000,AUDIO=\"a\"\nvariant/low\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=400000,AUDIO=\"a\"\nvariant/high?q=1\n");
        // The plain playlist is reused as both variants and as the audio rendition. A broken
        // ffmpeg run is noticed here, before the tests start, because the text must begin with
        // #EXTM3U.
        QFile plain(QDir(folder).filePath(u"plain.m3u8"_s));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        const QByteArray media = plain.readAll();
        QVERIFY(media.startsWith("#EXTM3U"));
        for (const QString &copy : { u"variant/low"_s, u"variant/high"_s, u"audio/plain.m3u8"_s })
            writeFile(QDir(folder).filePath(copy), media);
        // Segment names in a playlist are resolved against the playlist's own address. The copy at
        // variant/low therefore asks for variant/seg0.ts, and each folder needs the three
        // segments.
        for (int i = 0; i < 3; ++i) {
            QFile::copy(QDir(folder).filePath(u"seg%1.ts"_s.arg(i)),
                QDir(folder).filePath(u"variant/seg%1.ts"_s.arg(i)));
            QFile::copy(QDir(folder).filePath(u"seg%1.ts"_s.arg(i)),
                QDir(folder).filePath(u"audio/seg%1.ts"_s.arg(i)));
        }
        m_server = new HttpTestServer(this);
        // Has to stay the last step, since it takes the files as they are at this moment.
        serveFolder();
    }

    // The flags column lists the expected findings as words in the order in which the test
    // collects them.
    void inspectsPlaylists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("flags");
        // White space before the first tag and Windows line ends are accepted.
        QTest::newRow("plain") << u"\r\n  #EXTM3U\r\n#EXTINF:1,\r\na.ts\r\n"_s << u"playlist"_s;
        // The tags do occur in this text, but not at its start, so nothing is reported, not even
        // the key.
        QTest::newRow("not a playlist") << u"<html>#EXTM3U #EXT-X-KEY:"_s << QString();
        QTest::newRow("aes") << u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n"_s
                             << u"playlist encrypted"_s;
        // Tag and method are read without regard to case, and the method none means no encryption.
        QTest::newRow("no key") << u"#EXTM3U\n#ext-x-key:method=none\n"_s << u"playlist"_s;
        QTest::newRow("sample aes") << u"#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n"_s
                                    << u"playlist encrypted keySystem"_s;
        // A KEYFORMAT attribute is enough for keySystem, even with the ordinary AES-128 method.
        QTest::newRow("key format") << u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"x\"\n"_s
                                    << u"playlist encrypted keySystem"_s;
        // A session key tag counts as a key system whatever its method says, but it does not mark
        // the stream as encrypted.
        QTest::newRow("session key")
            << u"#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=NONE\n"_s << u"playlist keySystem"_s;
        QTest::newRow("fmp4") << u"#EXTM3U\n#EXT-X-MAP:URI=\"i.mp4\"\n"_s
                              << u"playlist fragmentedMp4"_s;
    }

    void inspectsPlaylists()
    {
        QFETCH(QString, text);
        QFETCH(QString, flags);
        const HlsSupportReport report = HlsSupportReport::inspect(text);
        // The words are compared as one string, so the order of these checks must match the order
        // used in the data rows.
        QStringList found;
        if (report.isPlaylist)
            found << u"playlist"_s;
        if (report.encrypted)
            found << u"encrypted"_s;
        if (report.keySystem)
            found << u"keySystem"_s;
        if (report.fragmentedMp4)
            found << u"fragmentedMp4"_s;
        QCOMPARE(found.join(u' '), flags);
    }

    // In the expected text ~ stands for the local address up to the id. Ids count up from 1 in the
    // order in which addresses appear.
    void rewritesPlaylists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rewritten");
        // A variant is recognised by the tag on the line before it, not by its name. Windows line
        // ends come out as plain ones.
        QTest::newRow("variants without playlist names")
            << u"#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nlow\r\n#EXT-X-STREAM-INF:BANDWIDTH=2\r\nhigh?x=1\r\n"_s
            << u"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n~1\n#EXT-X-STREAM-INF:BANDWIDTH=2\n~2\n"_s;
        // Spaces around an address are dropped, so " b.ts " becomes ~2. Blank lines stay, and a
        // missing line end after the last address is not added.
        QTest::newRow("media sequence 100")
            << u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE: 100\n#EXTINF:1,\na.ts\n\n#EXTINF:1,\n b.ts \nc.ts"_s
            << u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE: 100\n#EXTINF:1,\n~1\n\n#EXTINF:1,\n~2\n~3"_s;
        // Inside a tag only the value of URI changes; IV, BYTERANGE and TYPE stay as they were.
        // Tags and address lines share one count, which gives the last line ~4.
        QTest::newRow("keys, maps and renditions")
            << u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1\n#EXT-X-MAP:URI=\"i.mp4\",BYTERANGE=\"1@0\"\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"a/p.m3u8\"\nlive.m3u8\n"_s
            << u"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"~1\",IV=0x1\n#EXT-X-MAP:URI=\"~2\",BYTERANGE=\"1@0\"\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"~3\"\n~4\n"_s;
    }

    void rewritesPlaylists()
    {
        QFETCH(QString, text);
        QFETCH(QString, rewritten);
        auto relay = relayFor(u"/hls/plain.m3u8"_s);
        // The id of the source playlist is a single character, so cutting it off leaves the prefix
        // that the other local addresses share.
        const QString local = relay->playbackUri().toString().chopped(1);
        const QUrl base = m_server->url(u"/hls/x/list.m3u8"_s);
        // The relay rewrites the text directly, without a request; base only serves to resolve the
        // relative addresses. The same call follows a second time because an engine reloads live
        // playlists and must find known segments under their old addresses.
        QCOMPARE(
            relay->rewritePlaylist(text, base, false), QString(rewritten).replace(u"~"_s, local));
        // Seen again, every address keeps its id.
        QCOMPARE(
            relay->rewritePlaylist(text, base, false), QString(rewritten).replace(u"~"_s, local));
    }

    void numbersSegmentsByMediaSequence()
    {
        auto relay = relayFor(u"/hls/plain.m3u8"_s);
        const QUrl base = m_server->url(u"/hls/plain.m3u8"_s);
        const QString local = relay->playbackUri().toString().chopped(1);
        // Without a sequence tag the numbering starts at 0: the same address
        // at another sequence number is another resource.
        const QString first = relay->rewritePlaylist(u"#EXTM3U\na.ts\n"_s, base, false);
        // z.ts is sequence 1 and a.ts is sequence 2. z.ts takes id 2, and a.ts, known as id 1 at
        // sequence 0, gets the new id 3.
        const QString shifted = relay->rewritePlaylist(
            u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\nz.ts\na.ts\n"_s, base, false);
        // An unreadable sequence number counts as 0. That makes a.ts the resource already known,
        // and it gets id 1 again.
        const QString again
            = relay->rewritePlaylist(u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:x\na.ts\n"_s, base, false);
        QCOMPARE(first, u"#EXTM3U\n"_s + local + u"1\n"_s);
        QCOMPARE(
            shifted, u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\n"_s + local + u"2\n"_s + local + u"3\n"_s);
        QCOMPARE(again, u"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:x\n"_s + local + u"1\n"_s);
    }

    void servesAndResolvesThroughTheRelay()
    {
        auto relay = relayFor(u"/hls/master.m3u8"_s);
        const Fetched master = fetch(relay->playbackUri());
        QCOMPARE(master.status, 200);
        QCOMPARE(master.contentType, "application/vnd.apple.mpegurl; charset=utf-8"_ba);
        // The order follows the master playlist: 0 is the audio rendition, 1 the low variant and 2
        // the high one.
        const QList<QUrl> variants = localAddresses(master.body);
        QCOMPARE(variants.size(), 3);
        const Fetched low = fetch(variants[1]);
        QCOMPARE(low.status, 200);
        QCOMPARE(m_server->requestCount(u"/hls/variant/low"_s), 1);
        const QList<QUrl> segments = localAddresses(low.body);
        QCOMPARE(segments.size(), 3);
        const Fetched segment = fetch(segments[0]);
        QCOMPARE(segment.status, 200);
        QCOMPARE(segment.contentType, "video/mp2t"_ba);
        QFile expected(m_media.filePath(u"variant/seg0.ts"_s));
        QVERIFY(expected.open(QIODevice::ReadOnly));
        // The segment must arrive byte for byte, since a recording is made of these same bytes.
        QCOMPARE(segment.body, expected.readAll());
        QCOMPARE(m_server->lastRequestHeaders(u"/hls/variant/seg0.ts"_s)
                     .contains({ "Accept-Encoding", "identity" }),
            true);

        // The range of a segment request is passed on to the source. The test server answers 200
        // all the same, and the relay hands that status on instead of making up a 206.
        const Fetched part = fetch(segments[0], "GET", "bytes=0-99");
        QCOMPARE(m_server->lastRequestHeaders(u"/hls/variant/seg0.ts"_s)
                     .contains({ "Range", "bytes=0-99" }),
            true);
        QCOMPARE(part.status, 200);
        // For a playlist the range is held back: the relay needs the whole text to rewrite it, not
        // its first ten bytes.
        fetch(variants[1], "GET", "bytes=0-9");
        QVERIFY(!m_server->lastRequestHeaders(u"/hls/variant/low"_s)
                     .contains({ "Range", "bytes=0-9" }));
        QVERIFY(relay->recordingSupported());
    }

    void answersEveryRequestWithAStatus()
    {
        m_server->reply(u"/bad/notlist.m3u8"_s, "<html></html>");
        // The body starts like a playlist but is 8 bytes longer than 4 MiB. It is refused with
        // 502, just as the page that is no playlist at all.
        m_server->reply(u"/bad/huge.m3u8"_s, "#EXTM3U\n" + QByteArray(4 * 1024 * 1024, '#'));
        // Addresses with other schemes still get a local id, so the list keeps its three entries.
        // They fail only when they are fetched, with 404 and without reading the file or calling
        // the ftp host.
        m_server->reply(
            u"/bad/schemes.m3u8"_s, "#EXTM3U\nfile:///etc/passwd\nftp://h/a.ts\ngone.ts\n");
        auto invalid = relayFor(u"/bad/notlist.m3u8"_s);
        QCOMPARE(fetch(invalid->playbackUri()).status, 502);
        auto huge = relayFor(u"/bad/huge.m3u8"_s);
        QCOMPARE(fetch(huge->playbackUri()).status, 502);

        auto relay = relayFor(u"/bad/schemes.m3u8"_s);
        const Fetched list = fetch(relay->playbackUri());
        QCOMPARE(list.status, 200);
        const QList<QUrl> entries = localAddresses(list.body);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(fetch(entries[0]).status, 404);
        QCOMPARE(fetch(entries[1]).status, 404);
        QCOMPARE(fetch(entries[2]).status, 404); // the source's own answer
        // Keeps the right path but swaps the id for one that was never given out.
        QUrl unknown = relay->playbackUri();
        unknown.setPath(unknown.path().chopped(1) + u"zz"_s);
        QCOMPARE(fetch(unknown).status, 404);
        // Only GET is served. Other methods get 404 even on an address that works.
        QCOMPARE(fetch(relay->playbackUri(), "HEAD").status, 404);
        QCOMPARE(fetch(relay->playbackUri(), "POST").status, 404);
        QUrl deeper = relay->playbackUri();
        deeper.setPath(deeper.path() + u"/x"_s);
        QCOMPARE(fetch(deeper).status, 404);

        // Disposing has to be awaited before the next request. From then on there is no status at
        // all, as the connection itself is refused, and a new recording fails with a message.
        await(relay->dispose());
        QCOMPARE(fetch(relay->playbackUri()).error, QNetworkReply::ConnectionRefusedError);
        QCOMPARE(
            failureOf(relay->startRecording(m_media.filePath(u"x.ts"_s))), u"Relay kapatıldı."_s);
    }

    void refusesToRecordWhatItCannotJoin_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("reason");
        QTest::newRow("aes") << u"/hls/aes.m3u8"_s << u"encrypted"_s;
        QTest::newRow("fmp4") << u"/hls/fmp4.m3u8"_s << u"fragmentedMp4"_s;
    }

    void refusesToRecordWhatItCannotJoin()
    {
        QFETCH(QString, route);
        QFETCH(QString, reason);
        auto relay = relayFor(route);
        QTemporaryDir folder;
        // Starting succeeds because the format is still unknown; the relay learns it only from the
        // playlist fetched next. The recording is thus blocked while it is already running.
        await(relay->startRecording(folder.filePath(u"r.ts"_s)));
        const Fetched list = fetch(relay->playbackUri());
        QCOMPARE(list.status, 200);
        QVERIFY(!relay->recordingSupported());
        QCOMPARE(vexa::hlsBlockReasonName(*relay->blockReason()), reason);
        // Keys and init sections still reach the engine, through the relay.
        const QList<QUrl> addresses = localAddresses(list.body);
        // One key or init section and at least two segments. The key or map tag stands before the
        // first segment, so address 0 is the key or the init section and address 1 is a segment.
        QVERIFY(addresses.size() >= 3);
        const Fetched first = fetch(addresses[0]);
        QCOMPARE(first.status, 200);
        QVERIFY(!first.body.isEmpty());
        // The segment passes through while the recording is on, and still not a byte of it may be
        // written.
        fetch(addresses[1]);
        QCOMPARE(relay->recordedBytes(), 0);
        QCOMPARE(await(relay->stopRecording()).bytes, 0);
        // Now that the format is known, a new start fails at once and names the reason.
        QCOMPARE(failureOf(relay->startRecording(folder.filePath(u"r.ts"_s))),
            u"Bu HLS biçimi güvenli kaydı desteklemiyor: "_s + reason);
    }

    // Segments are written by sequence number and not by arrival. The flag says whether the test
    // waits for the gap timer before it stops.
    void commitsSegmentsInOrder_data()
    {
        QTest::addColumn<QList<qint64>>("arrivals");
        QTest::addColumn<QByteArray>("recorded");
        QTest::addColumn<bool>("waitForGap");
        QTest::newRow("in order") << QList<qint64>{ 11, 12 } << "[11][12]"_ba << false;
        // 12 arrives first and becomes the start of the recording, so 11 comes too late and is
        // dropped.
        QTest::newRow("later first fixes the start")
            << QList<qint64>{ 12, 11 } << "[12]"_ba << false;
        // 11 is written at once, 13 and 14 are held, and the arrival of 12 releases all three in
        // order.
        QTest::newRow("held until the gap fills")
            << QList<qint64>{ 11, 13, 14, 12 } << "[11][12][13][14]"_ba << false;
        QTest::newRow("twice counts once") << QList<qint64>{ 11, 11, 12 } << "[11][12]"_ba << false;
        // 12 never comes. After the gap wait, 13 and 14 follow directly on 11.
        QTest::newRow("missing segment is skipped")
            << QList<qint64>{ 11, 13, 14 } << "[11][13][14]"_ba << true;
    }

    void commitsSegmentsInOrder()
    {
        QFETCH(QList<qint64>, arrivals);
        QFETCH(QByteArray, recorded);
        QFETCH(bool, waitForGap);
        auto relay = relayFor(u"/hls/plain.m3u8"_s);
        QTemporaryDir folder;
        // The folder rec does not exist yet; the recording has to create it.
        const QString file = folder.filePath(u"rec/r.ts"_s);
        await(relay->startRecording(file));
        QStringList segmentFiles;
        for (const qint64 sequence : arrivals) {
            // Each segment holds its own number in brackets, so the recorded file spells out the
            // order in which it was written.
            const QString segment
                = segmentFile(folder, sequence, '[' + QByteArray::number(sequence) + ']');
            segmentFiles << segment;
            relay->commitSegment(sequence, segment);
        }
        // Waits until the 12 bytes of "[11][13][14]" are there before stopping. This way it is the
        // timer that releases the held segments, not the stop.
        if (waitForGap)
            QTRY_COMPARE(relay->recordedBytes(), recorded.size());
        const auto recording = await(relay->stopRecording());
        QCOMPARE(recording.bytes, recorded.size());
        QFile result(file);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), recorded);
        // The relay takes over each file it is given and removes it with its folder, also for a
        // duplicate or a segment that came too late.
        for (const QString &segment : segmentFiles)
            QVERIFY(!QFileInfo::exists(QFileInfo(segment).absolutePath()));
    }

    void recordsThePlainStreamIntoAnMp4()
    {
        auto relay = relayFor(u"/hls/master.m3u8"_s);
        QTemporaryDir folder;
        const QString file = folder.filePath(u"rec.ts"_s);
        // Comes before the first fetch, so that the segments requested below all pass while the
        // recording is on.
        await(relay->startRecording(file));
        const QList<QUrl> variants = localAddresses(fetch(relay->playbackUri()).body);
        QCOMPARE(variants.size(), 3);
        // The audio rendition is served but stays out of the recording.
        const QList<QUrl> audio = localAddresses(fetch(variants[0]).body);
        QCOMPARE(fetch(audio[0]).status, 200);
        QCOMPARE(relay->recordedBytes(), 0);
        const QList<QUrl> segments = localAddresses(fetch(variants[2]).body);
        QCOMPARE(segments.size(), 3);
        for (const QUrl &segment : segments)
            QCOMPARE(fetch(segment).status, 200);
        // Refetched segments are not appended again.
        fetch(segments[1]);
        // The expected size is the sum of the three variant segments, each counted once. A
        // repeated segment or audio that slipped in would make the number larger.
        const auto recording = await(relay->stopRecording());
        qint64 expected = 0;
        for (int i = 0; i < 3; ++i)
            expected += QFileInfo(m_media.filePath(u"variant/seg%1.ts"_s.arg(i))).size();
        QCOMPARE(recording.bytes, expected);

        const QString program = vexa::test::installConverter(folder.filePath(u"app"_s));
        const QString mp4 = folder.filePath(u"rec.mp4"_s);
        await(vexa::WindowsRecordingBackend(program).remux(file, mp4), 60s);
        // The length may differ from three seconds by less than 0.4. Without a readable duration
        // the probe gives -1, which is 4 away and fails here too.
        QVERIFY(qAbs(vexa::test::probedDuration(mp4) - 3.0) < 0.4);
    }
};

// No window is needed, only an event loop for the network, so the test also runs without a
// display.
QTEST_GUILESS_MAIN(HlsRelayTest)
#include "hls_relay_test.moc"
