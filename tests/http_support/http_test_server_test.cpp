/*
 * Runs HttpTestServer and UnansweredPort against a real QNetworkAccessManager and checks what the
 * client sees: status, headers, body, the way data arrives, and how many connections stay open. A
 * case sets up its path first, sends the request through get(), then lets the event loop run with
 * a QTRY macro or qWait, because server and client make progress only while events are processed.
 * The server or port is declared before the manager and the replies, so it is destroyed after
 * them.
 */
#include "support/http_test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using vexa::test::HttpTestServer;

namespace {

// Redirects are left to the caller, so a 301 comes back as the reply itself instead of being
// followed. The reply is also a child of the manager, so the returned pointer must go out of scope
// before the manager does.
std::unique_ptr<QNetworkReply> get(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return std::unique_ptr<QNetworkReply>(manager.get(request));
}

// Gives 0 while no status has arrived, because the attribute is then an invalid QVariant.
int status(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

// The server is shared by every network test; these cases prove that each
// mode reaches a real client as described.
class HttpTestServerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersWholeRepliesAndUnknownPaths()
    {
        HttpTestServer server;
        QVERIFY(server.port() != 0);
        server.reply(u"/a"_s, "hello", 503, { { "X-Test", "1" } });
        QNetworkAccessManager manager;
        // The path was registered without a query; the 503 and the count of 1 below show that
        // "?x=1" plays no part in the match.
        auto a = get(manager, server.url(u"/a?x=1"_s));
        auto missing = get(manager, server.url(u"/missing"_s));
        QTRY_VERIFY(a->isFinished() && missing->isFinished());
        QCOMPARE(status(*a), 503);
        QCOMPARE(a->rawHeader("X-Test"), QByteArray("1"));
        QCOMPARE(a->readAll(), QByteArray("hello"));
        QCOMPARE(status(*missing), 404);
        QCOMPARE(server.requestCount(u"/a"_s), 1);
    }

    void redirects()
    {
        HttpTestServer server;
        server.redirect(u"/old"_s, server.url(u"/new"_s), 301);
        QNetworkAccessManager manager;
        auto reply = get(manager, server.url(u"/old"_s));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(status(*reply), 301);
        QCOMPARE(reply->rawHeader("Location"), server.url(u"/new"_s).toEncoded());
    }

    void deliversChunksApart()
    {
        HttpTestServer server;
        // The cuts fall inside the CR LF pair and inside the two-byte UTF-8 sequence C3 A7, where
        // a reader that takes each chunk as whole text would go wrong.
        const QList<QByteArray> pieces{ "#EXTM3U\r", "\n\xC3", "\xA7" };
        server.chunked(u"/c"_s, pieces, std::chrono::milliseconds(50));
        QNetworkAccessManager manager;
        auto reply = get(manager, server.url(u"/c"_s));
        QList<QByteArray> seen;
        connect(
            reply.get(), &QNetworkReply::readyRead, this, [&] { seen.append(reply->readAll()); });
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // A busy machine may hand two pieces over in one read.
        QCOMPARE(seen.join(), pieces.join());
        // Three pieces with one pair merged still make two reads; a single read would mean the
        // delay between chunks had no effect.
        QVERIFY(seen.size() >= 2);
    }

    void streamsLargeBodiesAsTheClientReads()
    {
        HttpTestServer server;
        int produced = 0;
        // Calls 1 to 64 return 65536 bytes each and call 65 returns an empty array, which ends the
        // body at 4194304 bytes.
        server.stream(u"/s"_s, [&]() -> QByteArray {
            return produced++ < 64 ? QByteArray(64 * 1024, 'x') : QByteArray();
        });
        QNetworkAccessManager manager;
        auto reply = get(manager, server.url(u"/s"_s));
        qint64 received = 0;
        connect(reply.get(), &QNetworkReply::readyRead, this,
            [&] { received += reply->readAll().size(); });
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
        QCOMPARE(received, qint64(64) * 64 * 1024);
    }

    void stallsAfterTheFirstBytesAndStaysSilentOnRequest()
    {
        HttpTestServer server;
        server.stall(u"/stall"_s, "#EXTM3U\n");
        server.silent(u"/silent"_s);
        QNetworkAccessManager manager;
        auto stalled = get(manager, server.url(u"/stall"_s));
        auto silent = get(manager, server.url(u"/silent"_s));
        QSignalSpy head(silent.get(), &QNetworkReply::metaDataChanged);
        // "#EXTM3U\n" is 8 bytes long, so the whole first part has arrived.
        QTRY_COMPARE(stalled->bytesAvailable(), qint64(8));
        QTRY_COMPARE(server.requestCount(u"/silent"_s), 1);
        // Gives a reply that wrongly finishes, or a late header, time to show itself before the
        // checks.
        QTest::qWait(100);
        QVERIFY(!stalled->isFinished());
        QVERIFY(!silent->isFinished());
        QCOMPARE(head.count(), 0);
        QCOMPARE(server.openConnections(), 2);
        stalled->abort();
        silent->abort();
        // Polled, because the server learns of the aborted connections only through the event
        // loop.
        QTRY_COMPARE(server.openConnections(), 0);
    }

    void unansweredPortNeverConnects()
    {
        vexa::test::UnansweredPort port;
        if (!port.isStalling())
            QSKIP("this kernel completes every loopback handshake");
        QNetworkAccessManager manager;
        auto reply = get(manager, port.url(u"/x"_s));
        QSignalSpy sent(reply.get(), &QNetworkReply::requestSent);
        QTest::qWait(300);
        // requestSent needs an established connection, so a count of zero means the handshake
        // never completed.
        QCOMPARE(sent.count(), 0);
        QVERIFY(!reply->isFinished());
    }
};

QTEST_GUILESS_MAIN(HttpTestServerTest)
#include "http_test_server_test.moc"
