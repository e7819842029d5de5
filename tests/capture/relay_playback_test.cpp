// The media engine itself reading through the stream relay: it plays, seeks
// with byte ranges (the relay keeps the source's length, so the engine knows
// where to seek), reconnects without being refused, and a recording made
// meanwhile holds what the engine read.

#include "capture/local_media_relay_session.h"
#include "capture/smb_playback_session.h"

#include "capture_fixtures.h"
#include "support/async_test.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <mpv/client.h>

#include <clocale>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::LocalMediaRelaySession;
using vexa::LoopbackHttpExchange;
using vexa::LoopbackHttpServer;
using vexa::SmbPlaybackSession;
using vexa::test::await;

namespace {

// A source that honours byte ranges, as a web server of films does.
struct RangeSource
{
    QByteArray body;
    // One entry per request, in order of arrival; "-" stands for a request without a range.
    QList<QByteArray> ranges;
};

// Works through the pointers again after each suspension, so the exchange and the source must
// outlive the coroutine.
QCoro::Task<> serveRanges(LoopbackHttpExchange *exchange, RangeSource *source)
{
    const std::optional<QByteArray> header = exchange->hasHeader("range")
        ? std::optional<QByteArray>(exchange->header("range"))
        : std::nullopt;
    source->ranges << header.value_or("-");
    const auto range = SmbPlaybackSession::parseSmbHttpRange(header, source->body.size());
    if (!range) {
        co_await exchange->respond(416);
        co_return;
    }
    const auto [start, end] = *range;
    exchange->setStatus(header ? 206 : 200);
    exchange->setHeader("content-type", "video/mp2t");
    exchange->setHeader("accept-ranges", "bytes");
    // The parsed end is inclusive, hence the 1: bytes 0 to 99 are 100 bytes.
    exchange->setHeader("content-length", QByteArray::number(end - start + 1));
    if (header) {
        exchange->setHeader("content-range",
            "bytes " + QByteArray::number(start) + '-' + QByteArray::number(end) + '/'
                + QByteArray::number(source->body.size()));
    }
    // Small pieces, so the engine is still reading when the test seeks.
    for (qint64 at = start; at <= end; at += 16 * 1024) {
        // The last piece is cut to what is left. For bytes 0 to 20000 the pieces are 16384 and
        // 20000 - 16384 + 1 = 3617.
        co_await exchange->write(
            QByteArrayView(source->body).sliced(at, std::min<qint64>(16 * 1024, end - at + 1)));
    }
}

class Engine
{
public:
    Engine()
    {
        // libmpv refuses to start unless numbers are in the C locale, and the Qt application may
        // have set another from the environment.
        std::setlocale(LC_NUMERIC, "C");
        m_mpv = mpv_create();
        mpv_set_option_string(m_mpv, "vo", "null");
        mpv_set_option_string(m_mpv, "ao", "null");
        mpv_set_option_string(m_mpv, "config", "no");
        mpv_set_option_string(m_mpv, "terminal", "no");
        // Paused, so the position after the seek stays where it landed until it is read.
        mpv_set_option_string(m_mpv, "pause", "yes");
        mpv_set_option_string(m_mpv, "keep-open", "yes");
        // Without a cache and with only 64 KiB read ahead, the seek target is not in memory yet
        // and has to be asked for from the relay.
        mpv_set_option_string(m_mpv, "cache", "no");
        mpv_set_option_string(m_mpv, "demuxer-max-bytes", "65536");
        mpv_initialize(m_mpv);
    }
    ~Engine() { mpv_terminate_destroy(m_mpv); }

    void command(std::initializer_list<const char *> arguments)
    {
        std::vector<const char *> list(arguments);
        list.push_back(nullptr);
        mpv_command(m_mpv, list.data());
    }

    // Runs the interface loop (the relay lives there) until the engine
    // reports the event.
    bool waitFor(mpv_event_id wanted, int limitMs = 20000)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Both loops get about 5 ms in turn. Events other than the wanted one are dropped, so
            // callers must wait for them in the order they arrive.
            const mpv_event *event = mpv_wait_event(m_mpv, 0.005);
            if (event->event_id == wanted)
                return true;
            if (event->event_id == MPV_EVENT_END_FILE)
                return false;
        }
        return false;
    }

    double position()
    {
        // Stays -1 when the engine has no position to give, which fails the comparison in the
        // test.
        double value = -1;
        mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &value);
        return value;
    }

private:
    mpv_handle *m_mpv = nullptr;
};

} // namespace

class RelayPlaybackTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void enginePlaysSeeksAndRecordsThroughTheRelay()
    {
        QTemporaryDir folder;
        // Declared before the server, whose handlers point to it, so that it is destroyed after
        // it.
        RangeSource source;
        {
            QFile film(vexa::test::makeTransportStream(folder.filePath(u"film.ts"_s), 12));
            QVERIFY(film.open(QIODevice::ReadOnly));
            source.body = film.readAll();
        }
        LoopbackHttpServer origin(
            [&source](LoopbackHttpExchange *exchange) { return serveRanges(exchange, &source); });
        auto relay = LocalMediaRelaySession::start(origin.url({ u"film.ts"_s }));
        const QString recording = folder.filePath(u"rec/kayıt.ts"_s);
        // Started before the engine loads the address, so the recording also covers the start of
        // the reading.
        await(relay->startRecording(recording));

        Engine engine;
        const QByteArray address = relay->playbackUri().toEncoded();
        engine.command({ "loadfile", address.constData() });
        QVERIFY(engine.waitFor(MPV_EVENT_FILE_LOADED));
        engine.command({ "seek", "8", "absolute" });
        QVERIFY(engine.waitFor(MPV_EVENT_PLAYBACK_RESTART));
        QVERIFY2(qAbs(engine.position() - 8) < 1.5, qPrintable(QString::number(engine.position())));
        // The seek reached the source as a range from inside the file.
        bool seekedIn = false;
        for (const QByteArray &range : std::as_const(source.ranges)) {
            // The number starts after the six characters of bytes=, so bytes=1500000- gives
            // 1500000. An entry of - gives 0 and is ruled out by the prefix check.
            const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            // Second 8 of 12 lies about two thirds into the file; a third leaves room for reading
            // that starts earlier.
            seekedIn = seekedIn || (range.startsWith("bytes=") && from > source.body.size() / 3);
        }
        QVERIFY2(seekedIn, source.ranges.join(' ').constData());

        const auto recorded = await(relay->stopRecording());
        QVERIFY(recorded.bytes > 0);
        QCOMPARE(QFileInfo(recording).size(), recorded.bytes);
        await(relay->dispose());
    }
};

QTEST_GUILESS_MAIN(RelayPlaybackTest)
#include "relay_playback_test.moc"
