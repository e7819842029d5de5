/*
 * Checks SMB playback in two parts: range parsing, name checks and the connection timeout need no
 * server, while the rest works against one smbd shared by the whole run. That path goes from a
 * connected session through its pool, which lists folders, to serve, which gives a loopback HTTP
 * address that fetch reads as a player would. Served bytes are compared with a pattern that film
 * computes again each time. Tests that list or serve count on the files that initTestCase writes.
 */
#include "capture/smb_playback_session.h"

#include "samba_server.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::SmbConnectOptions;
using vexa::SmbEntry;
using vexa::SmbPlaybackSession;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::SambaServer;

namespace {

struct Answer
{
    // Stays 0 when no HTTP answer came, as with a refused connection.
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
    QByteArray contentLength;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

Answer fetch(const QUrl &url, const QByteArray &range = {}, const QByteArray &method = "GET")
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    // A custom request carries any method, so HEAD and POST take the same path as GET.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method));
    QElapsedTimer waited;
    waited.start();
    // qWait runs the event loop, through which the reply arrives; a blocking sleep would never see
    // it finish.
    while (!reply->isFinished() && waited.elapsed() < 20000)
        QTest::qWait(5);
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
        reply->rawHeader("content-range"), reply->rawHeader("content-length"), reply->error() };
}

QByteArray film()
{
    QByteArray bytes(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // i * 31 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern as it goes, so a
    // block sent from the wrong place can be noticed: byte 0 is 0, byte 4352 is 1.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + i / 4099) & 0xff);
    return bytes;
}

using Range = std::optional<std::pair<qint64, qint64>>;

} // namespace

// Lets the type be a column of a test table. The alias is needed because the comma in the pair
// would split the macro's argument.
Q_DECLARE_METATYPE(Range)

class SmbPlaybackSessionTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SambaServer> m_server;

    SmbConnectOptions options(QObject *owner = nullptr) const
    {
        SmbConnectOptions options;
        options.connection.port = m_server->port;
        options.connection.timeout = 10s;
        options.owner = owner;
        return options;
    }

    std::unique_ptr<SmbPlaybackSession> connect()
    {
        return await(SmbPlaybackSession::connect(
                         u"127.0.0.1"_s, m_server->password, u"media"_s, m_server->user, options()),
            30s);
    }

    void requireServer()
    {
        if (!m_server->problem().isEmpty())
            QSKIP(qPrintable(m_server->problem()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<SambaServer>();
        if (m_server->problem().isEmpty()) {
            m_server->addFile(u"Filmler/film.mkv"_s, film());
            m_server->addFile(u"Filmler/boş.mp4"_s, {});
            m_server->addFile(u"a.txt"_s, "hello");
        }
    }

    void cleanupTestCase() { m_server.reset(); }

    void parsesRanges_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Range>("range");
        // An empty value means refused. In the other rows both ends are inclusive, so 1000 bytes
        // run from 0 to 999.
        const Range none;
        QTest::newRow("no header") << QByteArray() << qint64(1000) << Range({ 0, 999 });
        QTest::newRow("open end") << "bytes=0-"_ba << qint64(1000) << Range({ 0, 999 });
        QTest::newRow("suffix") << "bytes=-100"_ba << qint64(1000) << Range({ 900, 999 });
        QTest::newRow("suffix beyond") << "bytes=-5000"_ba << qint64(1000) << Range({ 0, 999 });
        QTest::newRow("end beyond") << " bytes=990-2000 "_ba << qint64(1000) << Range({ 990, 999 });
        // The last byte is 999, so offset 1000 is already outside.
        QTest::newRow("start at size") << "bytes=1000-"_ba << qint64(1000) << none;
        QTest::newRow("end before start") << "bytes=500-100"_ba << qint64(1000) << none;
        QTest::newRow("empty suffix") << "bytes=-0"_ba << qint64(1000) << none;
        QTest::newRow("no numbers") << "bytes=-"_ba << qint64(1000) << none;
        QTest::newRow("two ranges") << "bytes=0-1,5-6"_ba << qint64(1000) << none;
        QTest::newRow("other unit") << "items=0-1"_ba << qint64(1000) << none;
        // Twenty digits do not fit into 64 bits; the number must be refused, not wrapped.
        QTest::newRow("huge number") << "bytes=99999999999999999999-"_ba << qint64(1000) << none;
        // With no bytes there is no valid range, even when none was asked for.
        QTest::newRow("empty file") << QByteArray() << qint64(0) << none;
    }

    void parsesRanges()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, size);
        QFETCH(Range, range);
        // Null means that the header is missing, which differs from a header with no text.
        const std::optional<QByteArray> given
            = header.isNull() ? std::nullopt : std::optional<QByteArray>(header);
        QCOMPARE(SmbPlaybackSession::parseSmbHttpRange(given, size), range);
    }

    void refusesServerAndShareNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("share");
        QTest::newRow("port") << u"nas:445"_s << u"media"_s;
        QTest::newRow("user") << u"ben@nas"_s << u"media"_s;
        QTest::newRow("path in host") << u"nas/media"_s << u"x"_s;
        QTest::newRow("backslash") << u"nas"_s << u"a\\b"_s;
        QTest::newRow("share path") << u"nas"_s << u"media/filmler"_s;
        QTest::newRow("blank host") << u"   "_s << u"media"_s;
        QTest::newRow("empty share") << u"nas"_s << QString();
    }

    void refusesServerAndShareNames()
    {
        QFETCH(QString, host);
        QFETCH(QString, share);
        // One text covers every row: host and share must each be a bare name, without port, user
        // or path.
        QCOMPARE(failureOf(SmbPlaybackSession::connect(host, u"p"_s, share, u"u"_s)),
            u"Sunucu ve paylaşım adını ayrı girin."_s);
    }

    void serverThatNeverAnswersTimesOut()
    {
        vexa::test::UnansweredPort port;
        if (!port.isStalling())
            QSKIP("this system completes every handshake");
        SmbConnectOptions options;
        options.connection.port = port.port();
        options.connection.timeout = 500ms;
        QElapsedTimer waited;
        waited.start();
        try {
            await(SmbPlaybackSession::connect(u"127.0.0.1"_s, u"p"_s, u"media"_s, u"u"_s, options),
                20s);
            QFAIL("the connection was made");
        } catch (const vexa::SmbTimeoutError &error) {
            QCOMPARE(error.message(), u"SMB sunucusu zamanında yanıt vermedi."_s);
        }
        QVERIFY(waited.elapsed() < 10000);
        // The worker ends its call and closes the connection by itself.
        QTest::qWait(1500);
    }

    void listsAndServesWithRanges()
    {
        requireServer();
        // The blanks around host, share and user must be stripped for the connection to succeed.
        auto session = await(SmbPlaybackSession::connect(u"  127.0.0.1 "_s, m_server->password,
                                 u" media "_s, u" "_s + m_server->user, options()),
            30s);
        const QList<SmbEntry> root = await(session->pool()->list(QString()));
        QStringList names;
        for (const SmbEntry &entry : root) {
            names << entry.name;
            if (entry.name == u"a.txt"_s) {
                QCOMPARE(entry.type, SmbEntry::Type::File);
                QCOMPARE(entry.size, 5);
            }
            if (entry.name == u"Filmler"_s)
                QCOMPARE(entry.type, SmbEntry::Type::Directory);
        }
        // The listing is not relied on for its order. Sorted by code, the capital F comes before
        // the small a.
        names.sort();
        QCOMPARE(names, (QStringList{ u"Filmler"_s, u"a.txt"_s }));
        QCOMPARE(await(session->pool()->list(u"Filmler"_s)).size(), 2);

        const QByteArray bytes = film();
        const QUrl address = await(session->serve(u"Filmler/film.mkv"_s));
        QCOMPARE(address.host(), u"127.0.0.1"_s);
        // The path is /token/name: section 1 is the token of 32 characters, and the rest is the
        // file name without its folder.
        QCOMPARE(address.path().section(u'/', 1, 1).size(), 32);
        QCOMPARE(address.path().section(u'/', 2), u"film.mkv"_s);

        const Answer whole = fetch(address);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.contentLength, QByteArray::number(bytes.size()));
        QVERIFY(whole.body == bytes);
        // Starts 6 bytes short of 1 MiB, so the answer crosses that mark. The expected header is
        // bytes 1048570-3145744/3145745.
        const Answer tail = fetch(address, "bytes=1048570-");
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.contentRange,
            "bytes 1048570-" + QByteArray::number(bytes.size() - 1) + '/'
                + QByteArray::number(bytes.size()));
        QVERIFY(tail.body == bytes.mid(1048570));
        const Answer suffix = fetch(address, "bytes=-100");
        QVERIFY(suffix.body == bytes.right(100));
        const Answer head = fetch(address, {}, "HEAD");
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength, QByteArray::number(bytes.size()));
        QVERIFY(head.body.isEmpty());
        const Answer beyond = fetch(address, "bytes=99999999-");
        QCOMPARE(beyond.status, 416);
        QCOMPARE(beyond.contentRange, "bytes */" + QByteArray::number(bytes.size()));
        QCOMPARE(fetch(address, {}, "POST").status, 404);
        QUrl otherToken = address;
        // The right file name under another token is not found either.
        otherToken.setPath(u"/"_s + vexa::randomPathToken() + u"/film.mkv"_s);
        QCOMPARE(fetch(otherToken).status, 404);

        const QUrl second = await(session->serve(u"a.txt"_s));
        QCOMPARE(fetch(second).body, "hello"_ba);
        // Serving a second file takes the place of the first, so the old address no longer
        // delivers it.
        QVERIFY(fetch(address).status != 200);

        await(session->close());
        QCOMPARE(fetch(second).error, QNetworkReply::ConnectionRefusedError);
        // The pool can still be asked after the close, but answers with an error instead of
        // connecting again.
        QCOMPARE(failureOf(session->pool()->list(QString())), u"SMB bağlantısı kapatıldı."_s);
    }

    void servesOnlyFilesWithContent()
    {
        requireServer();
        auto session = connect();
        QCOMPARE(failureOf(session->serve(u"Filmler"_s)), u"Oynatılabilir bir dosya seçin."_s);
        QCOMPARE(
            failureOf(session->serve(u"Filmler/boş.mp4"_s)), u"Oynatılabilir bir dosya seçin."_s);
        // A path that is not there is told apart from one that cannot be played.
        QCOMPARE(failureOf(session->serve(u"Filmler/yok.mkv"_s)),
            u"SMB paylaşımı veya yolu bulunamadı."_s);
        // The literal keeps its length, so the null character really reaches the path check.
        QCOMPARE(failureOf(session->pool()->list(u"a\0b"_s)), u"SMB yolu geçersiz."_s);
        await(session->close());
    }

    // A null user or password means the server's own, and "-" means an empty password.
    void refusedLogOns_data()
    {
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << u"media"_s << QString() << u"yanlış"_s;
        QTest::newRow("guest") << u"media"_s << u"guest"_s << QString();
        QTest::newRow("anonymous") << u"media"_s << u""_s << u"-"_s;
        QTest::newRow("missing share") << u"yok"_s << QString() << QString();
    }

    void refusedLogOns()
    {
        requireServer();
        QFETCH(QString, share);
        QFETCH(QString, user);
        QFETCH(QString, password);
        if (user.isNull())
            user = m_server->user;
        if (password.isNull())
            password = m_server->password;
        // Comes after the null check; clearing first would make the password null and bring the
        // valid one back.
        if (password == u"-"_s)
            password.clear();
        try {
            await(
                SmbPlaybackSession::connect(u"127.0.0.1"_s, password, share, user, options()), 30s);
            QFAIL("the log-on was accepted");
        } catch (const vexa::SmbError &error) {
            // The password must not show up in the error. Every text contains an empty string, so
            // for an empty password a control character that messages do not use is looked for
            // instead.
            QVERIFY(!error.message().contains(password.isEmpty() ? u"\x01"_s : password));
        }
    }

    void reconnectsAfterTheConnectionBreaks()
    {
        requireServer();
        auto session = connect();
        QVERIFY(!await(session->pool()->list(QString())).isEmpty());
        const QUrl address = await(session->serve(u"Filmler/film.mkv"_s));
        // Exactly one: the pool works over a single connection at this point.
        QCOMPARE(m_server->dropConnections(), 1);
        QTest::qWait(100);
        QCOMPARE(await(session->pool()->list(u"Filmler"_s)).size(), 2);
        // One again shows that the listing above came over a new connection; the next request has
        // to make a third.
        QCOMPARE(m_server->dropConnections(), 1);
        QTest::qWait(100);
        const Answer part = fetch(address, "bytes=10-19");
        QCOMPARE(part.status, 206);
        QVERIFY(part.body == film().mid(10, 10));
        await(session->close());
    }

    void connectionMadeForAGoneOwnerIsClosed()
    {
        requireServer();
        auto owner = std::make_unique<QObject>();
        auto connecting = SmbPlaybackSession::connect(
            u"127.0.0.1"_s, m_server->password, u"media"_s, m_server->user, options(owner.get()));
        // The owner goes before the connection is awaited. The session must then not be handed
        // over, and the wait ends with CancelledError.
        owner.reset();
        try {
            await(std::move(connecting), 30s);
            QFAIL("the session was handed over");
        } catch (const vexa::CancelledError &) {
        }
    }
};

QTEST_GUILESS_MAIN(SmbPlaybackSessionTest)
#include "smb_playback_session_test.moc"
