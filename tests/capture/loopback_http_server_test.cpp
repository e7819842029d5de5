/*
 * Runs handler coroutines inside a loopback HTTP server and reads their answers through a raw
 * socket or QNetworkAccessManager. Each handler notes its progress in a Probe, and the test body
 * polls that Probe with the QTRY macros, which spin the event loop so that handler, server and
 * client can advance between checks. The Probe is declared before the server that uses it, so the
 * handlers' pointer stays valid while the server is torn down. Between them the tests cover
 * back-pressure, early heads, HEAD requests, short bodies, departing clients, closing and refused
 * peers.
 */
#include "capture/loopback_http_server.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::LoopbackClientGone;
using vexa::LoopbackHttpExchange;
using vexa::LoopbackHttpServer;

namespace {

struct Probe
{
    int calls = 0;
    // Grows only after a write has returned, so it counts what the exchange accepted, not what the
    // client has read.
    qint64 written = 0;
    bool sawGone = false;
    // Set after a full body and after a lost client alike; sawGone tells the two apart.
    bool ended = false;
    bool release = false;
};

// Writes `total` bytes in pieces of 64 KiB, counting what went out.
QCoro::Task<> streamBytes(LoopbackHttpExchange *exchange, Probe *probe, qint64 total)
{
    ++probe->calls;
    const QByteArray piece(64 * 1024, 'v');
    try {
        // The limit is checked before a piece, so the sum rounds up to whole pieces; 32 MiB is
        // exactly 512 of them.
        while (probe->written < total) {
            // This is where a slow reader holds the loop: while the write is suspended, `written`
            // stands still.
            co_await exchange->write(piece);
            probe->written += piece.size();
        }
    } catch (const LoopbackClientGone &) {
        // Swallowing the exception lets the coroutine run on to set `ended`.
        probe->sawGone = true;
    }
    probe->ended = true;
}

QCoro::Task<> headThenWait(LoopbackHttpExchange *exchange, Probe *probe)
{
    ++probe->calls;
    exchange->setHeader("x-early", "1");
    co_await exchange->flush();
    // Without this wait the head and body could arrive together, and the test could not show that
    // flush() alone sends the head.
    while (!probe->release)
        co_await QCoro::sleepFor(5ms);
    co_await exchange->write("late");
    probe->ended = true;
}

QCoro::Task<> shortFixedLength(LoopbackHttpExchange *exchange, Probe *probe)
{
    // Promises ten bytes, writes five and returns normally, which leaves it to the server to end
    // the broken answer.
    ++probe->calls;
    exchange->setHeader("content-length", "10");
    co_await exchange->write("12345");
    probe->ended = true;
}

QCoro::Task<> fixedLength(LoopbackHttpExchange *exchange, Probe *probe)
{
    // Writes its body whatever the request method is, so leaving it out for HEAD is the server's
    // work.
    ++probe->calls;
    exchange->setHeader("content-length", "5");
    exchange->setHeader("content-type", "video/mp2t");
    co_await exchange->write("12345");
    probe->ended = true;
}

// A raw client, so the test decides when bytes are read.
struct RawClient
{
    explicit RawClient(const QUrl &url, QByteArray method = "GET",
        const QHostAddress &from = QHostAddress(QHostAddress::LocalHost))
    {
        // Binding before connecting fixes the source address, which is what the server sees as its
        // peer.
        socket.bind(from);
        // Without a limit Qt would keep emptying the kernel's buffer by itself, and a client that
        // reads nothing would not slow the writer.
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(url.port()));
        // The socket is still connecting here; Qt buffers the request and sends it once the
        // connection stands.
        socket.write(method + ' ' + url.path(QUrl::FullyEncoded).toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }

    void readAvailable() { received += socket.readAll(); }

    // Call this only once the blank line has arrived, since the position is taken without a check.
    QByteArray head() const { return received.left(received.indexOf("\r\n\r\n") + 4); }

    // The body of a chunked answer, or empty while incomplete.
    QByteArray chunkedBody() const
    {
        QByteArray body;
        qsizetype at = received.indexOf("\r\n\r\n") + 4;
        for (;;) {
            const qsizetype line = received.indexOf("\r\n", at);
            if (line < 0)
                return {};
            bool ok = false;
            const qint64 size = received.mid(at, line - at).toLongLong(&ok, 16);
            if (!ok)
                return {};
            if (size == 0)
                return body;
            body += received.mid(line + 2, size);
            // Skips the size line, the data and its line end. For "4\r\nlate\r\n" at 0, `line` is
            // 1 and the next chunk starts at 1 + 2 + 4 + 2 = 9. If the data is cut short, `at`
            // passes the end and the next search fails, which gives the empty result.
            at = line + 2 + size + 2;
        }
    }

    QTcpSocket socket;
    QByteArray received;
};

} // namespace

class LoopbackHttpServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tokenIsRandomAndUrlSafe()
    {
        const QString a = vexa::randomPathToken();
        QCOMPARE(a.size(), 32);
        QVERIFY(QRegularExpression(u"^[A-Za-z0-9_-]{32}$"_s).match(a).hasMatch());
        QVERIFY(a != vexa::randomPathToken());
    }

    void slowReaderHoldsTheWriterBack()
    {
        Probe probe;
        constexpr qint64 total = 32 * 1024 * 1024;
        LoopbackHttpServer server(
            [&probe](LoopbackHttpExchange *x) { return streamBytes(x, &probe, total); });
        // Qt also reads %20 as a place marker, but each arg() fills the lowest number left, so %1
        // and %2 are used up and the escaped space survives.
        QCOMPARE(server.url({ u"a b"_s }).toEncoded(),
            u"http://127.0.0.1:%1/%2/a%20b"_s.arg(server.port()).arg(server.token()).toLatin1());
        RawClient client(server.url({ u"stream"_s }));
        QTRY_VERIFY(probe.written > 0);
        QTest::qWait(300);
        // The kernel's buffers hold a few MiB; the writer waits for the rest.
        QVERIFY(probe.written < total / 2);
        QVERIFY(!probe.ended);

        qint64 bodyBytes = 0;
        // Zero lifts the limit, so the socket now drains as fast as the event loop runs.
        client.socket.setReadBufferSize(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                client.readAvailable();
                // Keep memory small: count and drop what has been read.
                if (client.received.size() > 1024 * 1024) {
                    // The end of the body may already be in the tail.
                    bodyBytes += client.received.size() - 16;
                    client.received = client.received.right(16);
                }
                return probe.ended;
            }(),
            20000);
        // The handler may end while its last bytes are still under way, so wait for the closing
        // chunk too.
        QTRY_VERIFY([&] {
            client.readAvailable();
            return client.received.endsWith("0\r\n\r\n");
        }());
        // The dropped bytes and the kept tail add up without overlap. The head and the chunk sizes
        // are counted as well, hence more than `total`.
        QVERIFY(bodyBytes + client.received.size() > total);
        QVERIFY(!probe.sawGone);
    }

    void flushSendsTheHeadBeforeAnyBody()
    {
        Probe probe;
        LoopbackHttpServer server(
            [&probe](LoopbackHttpExchange *x) { return headThenWait(x, &probe); });
        RawClient client(server.url({ u"x"_s }));
        QTRY_VERIFY([&] {
            client.readAvailable();
            return client.received.contains("\r\n\r\n");
        }());
        const QByteArray head = client.head();
        QVERIFY(head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(head.contains("x-early: 1\r\n"));
        QVERIFY(head.contains("transfer-encoding: chunked\r\n"));
        QVERIFY(head.contains("connection: close\r\n"));
        probe.release = true;
        QTRY_VERIFY([&] {
            client.readAvailable();
            return client.chunkedBody() == "late";
        }());
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
    }

    void headAnswersWithoutBody()
    {
        Probe probe;
        LoopbackHttpServer server(
            [&probe](LoopbackHttpExchange *x) { return fixedLength(x, &probe); });
        // Declared before the replies so that they are destroyed first; the manager is their
        // parent and would otherwise delete them a second time.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> head(manager.head(QNetworkRequest(server.url({ u"f"_s }))));
        std::unique_ptr<QNetworkReply> get(manager.get(QNetworkRequest(server.url({ u"f"_s }))));
        QTRY_VERIFY(head->isFinished() && get->isFinished());
        QCOMPARE(head->error(), QNetworkReply::NoError);
        QCOMPARE(head->rawHeader("content-length"), "5"_ba);
        QCOMPARE(head->rawHeader("content-type"), "video/mp2t"_ba);
        QCOMPARE(head->readAll(), QByteArray());
        QCOMPARE(get->readAll(), "12345"_ba);
        QCOMPARE(probe.calls, 2);
    }

    void shortFixedLengthBodyIsCut()
    {
        Probe probe;
        LoopbackHttpServer server(
            [&probe](LoopbackHttpExchange *x) { return shortFixedLength(x, &probe); });
        RawClient client(server.url({ u"f"_s }));
        QTRY_COMPARE(client.socket.state(), QAbstractSocket::UnconnectedState);
        client.readAvailable();
        // The five bytes follow the head directly, with neither padding nor chunk sizes.
        QVERIFY(client.received.endsWith("\r\n\r\n12345"));
        QVERIFY(probe.ended);
    }

    void clientLeavingEndsTheHandler()
    {
        Probe probe;
        LoopbackHttpServer server([&probe](LoopbackHttpExchange *x) {
            // This total is out of reach, so the loop can end only through the exception.
            return streamBytes(x, &probe, std::numeric_limits<qint64>::max());
        });
        {
            // Leaving the inner block destroys the socket and with it the connection, while the
            // handler is in the middle of its body.
            RawClient client(server.url({ u"s"_s }));
            QTRY_VERIFY(probe.written > 0);
        }
        QTRY_VERIFY(probe.sawGone);
        QVERIFY(probe.ended);
    }

    void closeDropsOpenConnections()
    {
        Probe probe;
        LoopbackHttpServer server([&probe](LoopbackHttpExchange *x) {
            return streamBytes(x, &probe, std::numeric_limits<qint64>::max());
        });
        RawClient client(server.url({ u"s"_s }));
        QTRY_VERIFY(probe.written > 0);
        server.close();
        QVERIFY(!server.isListening());
        QTRY_VERIFY(probe.ended);
        QVERIFY(probe.sawGone);
        QTRY_VERIFY([&] {
            // The limited buffer has to be emptied before the socket can reach the end of the
            // stream, so each poll reads and discards.
            client.readAvailable();
            client.received.clear();
            return client.socket.state() == QAbstractSocket::UnconnectedState;
        }());
        RawClient late(server.url({ u"s"_s }));
        QTRY_COMPARE(late.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(probe.calls, 1);
    }

    void refusesOtherTokensAndPeers()
    {
        Probe probe;
        LoopbackHttpServer server(
            [&probe](LoopbackHttpExchange *x) { return fixedLength(x, &probe); });
        QUrl other = server.url({ u"f"_s });
        // A fresh token of the same shape, so the request differs from a good one in the token's
        // value alone.
        other.setPath(u"/"_s + vexa::randomPathToken() + u"/f"_s);
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> wrong(manager.get(QNetworkRequest(other)));
        QTRY_VERIFY(wrong->isFinished());
        QCOMPARE(wrong->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        RawClient foreign(server.url({ u"f"_s }), "GET", QHostAddress(u"127.0.0.2"_s));
        QTRY_COMPARE(foreign.socket.state(), QAbstractSocket::UnconnectedState);
        foreign.readAvailable();
        QCOMPARE(foreign.received, QByteArray());
        QCOMPARE(probe.calls, 0);
    }
};

QTEST_GUILESS_MAIN(LoopbackHttpServerTest)
#include "loopback_http_server_test.moc"
