/*
 * Drives LocalMediaRelaySession between an HttpTestServer, which plays the media source, and a
 * QNetworkAccessManager, which plays the engine. A typical test registers an answer on the source,
 * starts the relay on its address, fetches playbackUri() through Engine and compares the reply
 * with what the source sent, or the source's log with what the engine asked. Replies arrive
 * through the event loop, so waits use the QTRY_ macros or await() instead of blocking. A
 * recording has to start before the engine's request if the file is to hold the whole body, and
 * after dispose() the session takes neither recordings nor connections.
 */
#include "capture/local_media_relay_session.h"

#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::LocalMediaRelaySession;
using vexa::MediaRelayOptions;
using vexa::MediaRelaySourceKind;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::HttpTestServer;

// Lets the enum travel through QVariant, which addColumn and QFETCH use for the test rows. The
// macro has to stand at global scope, ahead of its first use in a row.
Q_DECLARE_METATYPE(MediaRelaySourceKind)

namespace {

// Builds bytes whose position can be told from their value, so lost, doubled or swapped chunks
// fail the comparison. A plain i * 7 would repeat every 256 bytes; the i / 251 term shifts that.
// Byte 0 is 0, while byte 256 is (1792 + 1) & 0xff = 1.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

struct Engine
{
    // Owns the replies as their QObject parent. An Engine must therefore outlive the unique_ptrs
    // returned by get(), or the replies would be deleted twice; the tests declare it before them.
    QNetworkAccessManager manager;

    std::unique_ptr<QNetworkReply> get(
        const QUrl &url, const QByteArray &range = {}, QByteArray method = "GET")
    {
        // Setting Accept-Encoding by hand also turns off Qt's own decompression, so readAll()
        // gives the bytes exactly as they came over the wire.
        QNetworkRequest request(url);
        // The engine reads what the source sent, compressed or not.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!range.isEmpty())
            request.setRawHeader("Range", range);
        return std::unique_ptr<QNetworkReply>(manager.sendCustomRequest(request, method));
    }
};

// Gives 0 when no HTTP answer came in, because the attribute is then an invalid QVariant.
int status(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Searches the headers of the latest request for this path, ignoring the case of the name. An
// absent header and an empty one both come back as an empty array.
QByteArray requestHeader(const HttpTestServer &server, const QString &path, QByteArrayView name)
{
    for (const auto &[key, value] : server.lastRequestHeaders(path)) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Two seconds per limit is below the five seconds a QTRY_ macro waits by default, so a relay that
// gives up does so while the test is still watching.
MediaRelayOptions quickOptions()
{
    MediaRelayOptions options;
    options.limits = { .connect = 2s, .open = 2s, .head = 2s, .bodyIdle = 2s };
    return options;
}

} // namespace

// Qt Test runs the private slots; one with a matching _data slot runs once per row. Locals are
// declared in the order source, relay, engine, reply, so they are torn down from the engine's side
// back to the source.
class StreamRelayTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The scheme is weighed before the extension: rtsp with .m3u8 is Unsupported, not Hls. The
    // extension is taken from the path without regard to case, so m3u8 in a query leaves the
    // address Direct.
    void classifiesAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<MediaRelaySourceKind>("kind");
        QTest::newRow("upper-case playlist with query")
            << u"http://tv.example/live/Kanal.M3U8?token=1"_s << MediaRelaySourceKind::Hls;
        QTest::newRow("m3u") << u"https://tv.example/a.m3u"_s << MediaRelaySourceKind::Hls;
        QTest::newRow("playlist word only in query")
            << u"http://tv.example/get.php?type=m3u8"_s << MediaRelaySourceKind::Direct;
        QTest::newRow("ts") << u"http://tv.example/1.ts"_s << MediaRelaySourceKind::Direct;
        QTest::newRow("rtsp") << u"rtsp://tv.example/a.m3u8"_s << MediaRelaySourceKind::Unsupported;
        QTest::newRow("file") << u"file:///tmp/a.ts"_s << MediaRelaySourceKind::Unsupported;
    }

    void classifiesAddresses()
    {
        QFETCH(QString, address);
        QFETCH(MediaRelaySourceKind, kind);
        QCOMPARE(LocalMediaRelaySession::classify(QUrl(address)), kind);
    }

    void refusesWhatItCannotRelay()
    {
        // start() fails at the call itself and not through a task. The co_return makes the lambda
        // a coroutine, which catches the exception in its task, where failureOf can read the
        // message.
        QCOMPARE(failureOf([]() -> QCoro::Task<> {
            LocalMediaRelaySession::start(QUrl(u"http://tv.example/a.m3u8"_s));
            co_return;
        }()),
            u"HLS kaynağı playlist-aware relay gerektiriyor."_s);
        QCOMPARE(failureOf([]() -> QCoro::Task<> {
            LocalMediaRelaySession::start(QUrl(u"ftp://tv.example/a.ts"_s));
            co_return;
        }()),
            u"HTTP(S) gerekli."_s);
    }

    void relaysTheSourceAndTeesTheRecording()
    {
        HttpTestServer source;
        const QByteArray body = pattern(700 * 1024);
        source.reply(u"/film.ts"_s, body, 200, { { "Content-Type", "video/mp2t" } });
        auto relay = LocalMediaRelaySession::start(source.url(u"/film.ts"_s), quickOptions());
        const QUrl address = relay->playbackUri();
        QCOMPARE(address.host(), u"127.0.0.1"_s);
        // The path has the form /key/stream. Section 0 is the empty text before the first slash,
        // so section 1 is the key, 32 characters long.
        QCOMPARE(address.path().section(u'/', 1, 1).size(), 32);
        QVERIFY(address.path().endsWith(u"/stream"_s));

        QTemporaryDir folder;
        // The folder "sub" does not exist yet; starting the recording has to create it.
        const QString file = folder.filePath(u"sub/rec.ts"_s);
        await(relay->startRecording(file));
        // Starting a recording does not by itself count any bytes; they come with the engine's
        // request below.
        QCOMPARE(relay->recordedBytes(), 0);
        Engine engine;
        auto reply = engine.get(address);
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(status(*reply), 200);
        QCOMPARE(reply->rawHeader("content-type"), "video/mp2t"_ba);
        QCOMPARE(reply->rawHeader("content-length"), QByteArray::number(body.size()));
        QCOMPARE(reply->readAll(), body);
        QCOMPARE(requestHeader(source, u"/film.ts"_s, "accept-encoding"), "identity"_ba);

        const auto recording = await(relay->stopRecording());
        QCOMPARE(recording.file, file);
        QCOMPARE(recording.bytes, body.size());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), body);
        await(relay->dispose());
    }

    void forwardsRangesAndKeepsTheLength()
    {
        HttpTestServer source;
        // The body is not really gzip. The relay has to pass both the encoding header and the
        // bytes through untouched, while Set-Cookie must not reach the engine. The range 100-199
        // is inclusive, hence 100 bytes.
        source.reply(u"/film.mp4"_s, pattern(100), 206,
            { { "Content-Range", "bytes 100-199/1000" }, { "Accept-Ranges", "bytes" },
                { "Content-Encoding", "gzip" }, { "Set-Cookie", "secret=1" } });
        auto relay = LocalMediaRelaySession::start(source.url(u"/film.mp4"_s), quickOptions());
        Engine engine;
        auto reply = engine.get(relay->playbackUri(), "bytes=100-199");
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(status(*reply), 206);
        QCOMPARE(reply->rawHeader("content-range"), "bytes 100-199/1000"_ba);
        QCOMPARE(reply->rawHeader("content-length"), "100"_ba);
        QCOMPARE(reply->rawHeader("content-encoding"), "gzip"_ba);
        QVERIFY(!reply->hasRawHeader("set-cookie"));
        QCOMPARE(reply->readAll(), pattern(100));
        QCOMPARE(requestHeader(source, u"/film.mp4"_s, "range"), "bytes=100-199"_ba);

        // A HEAD request gets the source's status, here 206, but no body.
        auto head = engine.get(relay->playbackUri(), {}, "HEAD");
        QTRY_VERIFY(head->isFinished());
        QCOMPARE(status(*head), 206);
        QCOMPARE(head->readAll(), QByteArray());
    }

    void answersEveryRequestWithAStatus_data()
    {
        QTest::addColumn<QString>("sourcePath");
        QTest::addColumn<QString>("relayPath");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("other path") << u"/a.ts"_s << u"other"_s << "GET"_ba << 404 << QByteArray();
        QTest::newRow("deeper path")
            << u"/a.ts"_s << u"stream/x"_s << "GET"_ba << 404 << QByteArray();
        QTest::newRow("post") << u"/a.ts"_s << u"stream"_s << "POST"_ba << 405 << QByteArray();
        // The path has no playlist extension, so start() accepts it as Direct. The refusal can
        // come only once the source has named its content type, which is matched despite its mixed
        // case and charset parameter.
        QTest::newRow("playlist type") << u"/list"_s << u"stream"_s << "GET"_ba << 415
                                       << "HLS playlist-aware relay gerektiriyor."_ba;
        QTest::newRow("unreachable source")
            << u"/closed"_s << u"stream"_s << "GET"_ba << 502 << "Kaynak akışı açılamadı."_ba;
        // No answer is registered for this path, so the 404 is the source's own and not the
        // relay's.
        QTest::newRow("source error passes")
            << u"/missing"_s << u"stream"_s << "GET"_ba << 404 << QByteArray();
    }

    void answersEveryRequestWithAStatus()
    {
        QFETCH(QString, sourcePath);
        QFETCH(QString, relayPath);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        HttpTestServer source;
        source.reply(u"/a.ts"_s, "data");
        source.reply(u"/list"_s, "#EXTM3U\n", 200,
            { { "Content-Type", "application/vnd.apple.mpegURL; charset=utf-8" } });
        QUrl sourceUrl = source.url(sourcePath);
        std::unique_ptr<HttpTestServer> closed;
        // A server is started and destroyed again to get an address on a port where nothing
        // listens any more.
        if (sourcePath == u"/closed"_s) {
            closed = std::make_unique<HttpTestServer>();
            sourceUrl = closed->url(sourcePath);
            closed.reset();
        }
        auto relay = LocalMediaRelaySession::start(sourceUrl, quickOptions());
        QUrl address = relay->playbackUri();
        // Keeps the key and swaps what follows it: for "stream/x", /key/stream becomes
        // /key/stream/x.
        address.setPath(address.path().section(u'/', 0, 1) + u'/' + relayPath);
        Engine engine;
        auto reply = engine.get(address, {}, method);
        QTRY_VERIFY(reply->isFinished());
        // The fetched column hides the helper function of the same name, hence the leading colons.
        QCOMPARE(::status(*reply), status);
        QCOMPARE(reply->readAll(), body);
    }

    void newestEngineRequestReplacesTheRunningOne()
    {
        HttpTestServer source;
        // Sends the five bytes of "first" and then keeps the connection open, like a live stream
        // that never ends.
        source.stall(u"/live.ts"_s, "first");
        auto relay = LocalMediaRelaySession::start(source.url(u"/live.ts"_s), quickOptions());
        Engine engine;
        auto first = engine.get(relay->playbackUri());
        QTRY_VERIFY(first->bytesAvailable() >= 5);
        QCOMPARE(source.openConnections(), 1);
        // A probe does not end the running stream.
        auto probe = engine.get(relay->playbackUri(), {}, "HEAD");
        QTRY_VERIFY(probe->isFinished());
        QCOMPARE(status(*probe), 200);
        QVERIFY(!first->isFinished());
        auto second = engine.get(relay->playbackUri());
        QTRY_VERIFY(first->isFinished());
        QTRY_VERIFY(second->bytesAvailable() >= 5);
        QCOMPARE(status(*second), 200);
        // The first stream, the probe and the second stream each reached the source.
        QCOMPARE(source.requestCount(u"/live.ts"_s), 3);
        // The replaced stream's source connection closes a little later, so the count is polled
        // until just the second one is left.
        QTRY_COMPARE(source.openConnections(), 1);
        await(relay->dispose());
        QTRY_VERIFY(second->isFinished());
        QTRY_COMPARE(source.openConnections(), 0);
    }

    void sourceStopsWhenTheEngineLeaves()
    {
        HttpTestServer source;
        source.stall(u"/live.ts"_s, "first");
        auto relay = LocalMediaRelaySession::start(source.url(u"/live.ts"_s), quickOptions());
        Engine engine;
        auto reply = engine.get(relay->playbackUri());
        QTRY_VERIFY(reply->bytesAvailable() >= 5);
        reply->abort();
        QTRY_COMPARE(source.openConnections(), 0);
    }

    void silentSourceIsDropped()
    {
        HttpTestServer source;
        source.stall(u"/live.ts"_s, "first");
        MediaRelayOptions options = quickOptions();
        // Shortens just the wait between body bytes. The source goes quiet after "first", so this
        // limit is the one that ends the stream, well inside the three seconds below.
        options.limits.bodyIdle = 300ms;
        auto relay = LocalMediaRelaySession::start(source.url(u"/live.ts"_s), options);
        Engine engine;
        auto reply = engine.get(relay->playbackUri());
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 3000);
        // A dropped stream must look broken to the engine, not like a normal end of the media.
        QVERIFY(reply->error() != QNetworkReply::NoError);
        QTRY_COMPARE(source.openConnections(), 0);
    }

    void recordingFollowsItsStates()
    {
        HttpTestServer source;
        source.reply(u"/a.ts"_s, "abc");
        auto relay = LocalMediaRelaySession::start(source.url(u"/a.ts"_s), quickOptions());
        QCOMPARE(failureOf(relay->stopRecording()), u"Kayıt başlatılmadı."_s);
        QTemporaryDir folder;
        await(relay->startRecording(folder.filePath(u"one.ts"_s)));
        // A second start during a recording succeeds but changes nothing: the first file stays the
        // target and two.ts is never created. No engine request was made, so the result has zero
        // bytes.
        await(relay->startRecording(folder.filePath(u"two.ts"_s)));
        QCOMPARE(relay->recordedBytes(), 0);
        const auto recording = await(relay->stopRecording());
        QCOMPARE(recording.file, folder.filePath(u"one.ts"_s));
        QCOMPARE(recording.bytes, 0);
        QVERIFY(!QFile::exists(folder.filePath(u"two.ts"_s)));
        await(relay->dispose());
        QCOMPARE(failureOf(relay->startRecording(folder.filePath(u"three.ts"_s))),
            u"Relay kapatıldı."_s);
        Engine engine;
        // playbackUri() still returns the old address after dispose(), but the port no longer
        // accepts connections.
        auto reply = engine.get(relay->playbackUri());
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
    }
};

// Needs an event loop but no windows. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(StreamRelayTest)
#include "stream_relay_test.moc"
