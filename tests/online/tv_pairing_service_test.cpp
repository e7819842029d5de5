/*
 * Checks the TV's side of pairing with a phone against a loopback HTTP server, from the first
 * request to the decrypted transfer. A session holds a code, which the QR address carries to the
 * phone, and a poll token, with which the TV asks for the result. Most tests script the server's
 * answer to a path, run the service, and then compare its result, its error text or the request
 * the server recorded. Where a slot has a partner ending in _data, Qt Test runs it once per row of
 * that partner's table. The last test needs the zbarimg program on the path.
 */
#include "online/tv_pairing_service.h"

#include "fixture_server.h"
#include "phone_page.h"
#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::Json;
using vexa::TvPairingOptions;
using vexa::TvPairingService;
using vexa::TvPairingSession;
using vexa::TvPairingTransfer;
using vexa::test::await;
using vexa::test::failureOf;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;
using vexa::test::sealOnThePhone;

namespace {

// Works out the expected hash with Qt directly, so the comparison does not lean on the service's
// own result. toHex writes lower-case digits, and the comparison with the request is
// case-sensitive.
QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

Json bodyOf(const FixtureRequest &request)
{
    return vexa::json::parse(request.body);
}

// at() and get() throw when the field is missing or is not text, so a wrong request body ends the
// test instead of comparing as an empty string.
QString textOf(const Json &object, const char *key)
{
    return vexa::fromStd(object.at(key).get<std::string>());
}

// Holds the network client that a service takes by pointer. Declare it before the service in a
// test: locals are destroyed in reverse order, so the client then outlives the service.
struct Fixture
{
    FixtureServer server;
    QNetworkAccessManager client;

    TvPairingOptions options() const
    {
        // Only the base address is replaced. Prefixes and time limits keep their defaults, so the
        // hashes checked below are made with the default prefixes.
        TvPairingOptions options = vexa::defaultTvPairingOptions();
        options.serviceBase = server.url(u"/api"_s);
        return options;
    }

    // The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
    void startsUntil(const QByteArray &expiresAt)
    {
        server.json(u"/api/pair/start"_s, "{\"expiresAt\":\"" + expiresAt + "\"}");
    }
};

} // namespace

// Each test that needs a server builds its own, so no scripted answer or recorded request passes
// from one test to the next.
class TvPairingServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The lengths are those of "vexa-pair-v1:" and "vexa-relay-v1:", which later tests spell out.
    // Both prefixes are used with the same code, so they must differ; otherwise the hash sent to
    // the service and the sealing key would start from the same text.
    void prefixesHaveTheirAgreedShape()
    {
        const TvPairingOptions options = vexa::defaultTvPairingOptions();
        QCOMPARE(options.codeHashPrefix.size(), 13);
        QCOMPARE(options.keyPrefix.size(), 14);
        QVERIFY(options.codeHashPrefix.endsWith(':') && options.keyPrefix.endsWith(':'));
        QVERIFY(options.codeHashPrefix != options.keyPrefix);
    }

    // Follows start() from the session it returns to the request on the wire. The server's answer
    // supplies only the expiry; the code and the token are made locally.
    void startsWithOnlyHashes()
    {
        Fixture fixture;
        fixture.startsUntil("2030-01-02T03:04:05.000Z");
        const TvPairingService service(&fixture.client, fixture.options());
        const TvPairingSession session = await(service.start());

        // Twenty hex digits carry 80 bits, and the token's sixty-four carry 256. Both patterns
        // demand lower case, which matters because the hashes are taken over the exact characters.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{20}$"_s).match(session.code).hasMatch());
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(session.pollToken).hasMatch());
        QCOMPARE(session.expiresAt, QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // The displayed form has 24 characters: the 20 of the code in upper case plus 4 dashes. A
        // code typed from the screen must lose its dashes and return to lower case before it is
        // hashed.
        QCOMPARE(session.displayCode().size(), 24);
        QCOMPARE(session.displayCode().remove(u'-'), session.code.toUpper());
        // The code stands behind '#', a part of the address that browsers do not send to the web
        // server. The page address does not follow serviceBase, which points at the loopback
        // server here.
        QCOMPARE(service.qrUrl(session), u"https://vexaplayer.example/tv#code="_s + session.code);

        const auto requests = fixture.server.requests(u"/api/pair/start"_s);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(
            requests.first().header("content-type"), QByteArray("application/json; charset=utf-8"));
        const Json body = bodyOf(requests.first());
        // The code is hashed together with its prefix, the token on its own. poll() later sends
        // the token itself, which a server can check against this hash.
        QCOMPARE(textOf(body, "codeHash"), sha256Hex("vexa-pair-v1:" + session.code.toUtf8()));
        QCOMPARE(textOf(body, "pollHash"), sha256Hex(session.pollToken.toUtf8()));
        // Neither the code nor the token itself leaves the program.
        QVERIFY(!requests.first().body.contains(session.code.toUtf8()));
        QVERIFY(!requests.first().body.contains(session.pollToken.toUtf8()));

        // A second start makes a new code.
        QVERIFY(await(service.start()).code != session.code);
    }

    // The body is judged before the status: an empty body gives the same "unreadable" text with
    // 500 as with 200. Once the body reads as an object, an error status shows the server's
    // message, or the general failure text when there is none, as in the 429 row.
    void refusesBadAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no expiry") << 200 << QByteArray("{}") << u"Eşleştirme yanıtı okunamadı."_s;
        QTest::newRow("expiry not text")
            << 200 << QByteArray("{\"expiresAt\":5}") << u"Eşleştirme yanıtı okunamadı."_s;
        QTest::newRow("expiry unparsable")
            << 200 << QByteArray("{\"expiresAt\":\"soon\"}") << u"Eşleştirme yanıtı okunamadı."_s;
        QTest::newRow("empty 2xx body") << 200 << QByteArray() << u"Eşleştirme yanıtı okunamadı."_s;
        QTest::newRow("list") << 200 << QByteArray("[]") << u"Eşleştirme yanıtı okunamadı."_s;
        // 0xC3 opens a two-byte UTF-8 sequence, but the closing quote follows it, so the body is
        // not valid text.
        QTest::newRow("bad utf-8")
            << 200 << QByteArray("{\"expiresAt\":\"\xC3\"}") << u"Eşleştirme yanıtı okunamadı."_s;
        QTest::newRow("500 with message")
            << 500 << QByteArray("{\"message\":\"Çok fazla istek\"}") << u"Çok fazla istek"_s;
        QTest::newRow("429 without message")
            << 429 << QByteArray("{}") << u"Eşleştirme başarısız."_s;
        QTest::newRow("500 empty") << 500 << QByteArray() << u"Eşleştirme yanıtı okunamadı."_s;
    }
    void refusesBadAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        Fixture fixture;
        fixture.server.json(u"/api/pair/start"_s, answer, status);
        const TvPairingService service(&fixture.client, fixture.options());
        QCOMPARE(failureOf(service.start()), failure);
    }

    // A 307 redirect asks the client to repeat the same POST with its body, so following it would
    // hand the poll token to another server. That server would answer "waiting" if reached; the
    // poll must fail instead, and no request may arrive there.
    void sendsTheTokenOnlyToTheService()
    {
        Fixture fixture;
        FixtureServer elsewhere;
        elsewhere.json(u"/api/pair/poll"_s, "{\"status\":\"waiting\"}");
        const QUrl target = elsewhere.url(u"/api/pair/poll"_s);
        fixture.server.on(u"/api/pair/poll"_s, [target](const FixtureRequest &) {
            return FixtureReply{ 307, "{}", { { "Location", target.toEncoded() } } };
        });
        const TvPairingService service(&fixture.client, fixture.options());
        QCOMPARE(failureOf(service.poll(service.makeSession())), u"Eşleştirme başarısız."_s);
        QCOMPARE(elsewhere.allRequests().size(), 0);
    }

    void timesOut_data()
    {
        QTest::addColumn<bool>("connecting");
        QTest::newRow("connection") << true;
        QTest::newRow("answer head") << false;
    }
    // A server can stall at two stages: the connection never completes, or the request is taken
    // and never answered. Both must end in the same error text.
    void timesOut()
    {
        QFETCH(bool, connecting);
        vexa::test::HttpTestServer silent;
        silent.silent(u"/api/pair/start"_s);
        vexa::test::UnansweredPort unanswered;
        // Where the handshake completes anyway, the connection stage cannot be made to stall, and
        // this row would not test it.
        if (connecting && !unanswered.isStalling())
            QSKIP("this platform completes every loopback handshake");
        QNetworkAccessManager client;
        TvPairingOptions options = vexa::defaultTvPairingOptions();
        options.serviceBase = connecting ? unanswered.url(u"/api"_s) : silent.url(u"/api"_s);
        // Both limits drop to 300 ms to keep the test short. The 5-second bound below leaves room
        // for a busy machine while still catching a much longer wait.
        options.openLimit = 300ms;
        options.headLimit = 300ms;
        const TvPairingService service(&client, options);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(failureOf(service.start()), u"Eşleştirme sunucusu zamanında yanıt vermedi."_s);
        QVERIFY(clock.elapsed() < 5000);
    }

    // Each of these answers means "not yet" rather than an error, so the caller can go on polling.
    // The status is compared exactly: neither "READY" in capitals nor the boolean true counts as
    // "ready".
    void pollsUntilTheTransferIsReady_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("waiting") << QByteArray("{\"status\":\"waiting\"}");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("status not text") << QByteArray("{\"status\":true}");
        QTest::newRow("READY") << QByteArray("{\"status\":\"READY\"}");
    }
    void pollsUntilTheTransferIsReady()
    {
        QFETCH(QByteArray, answer);
        Fixture fixture;
        fixture.server.json(u"/api/pair/poll"_s, answer);
        const TvPairingService service(&fixture.client, fixture.options());
        // The session is made without asking the server, so no answer for /api/pair/start is
        // needed.
        TvPairingSession session = service.makeSession();
        QVERIFY(!await(service.poll(session)).has_value());
        const Json body = bodyOf(fixture.server.requests(u"/api/pair/poll"_s).first());
        QCOMPARE(textOf(body, "codeHash"), session.codeHash);
        QCOMPARE(textOf(body, "pollToken"), session.pollToken);
    }

    // The sealed JSON has blanks around the address and the name, and both must come out trimmed.
    void receivesTheSealedTransfer()
    {
        Fixture fixture;
        const TvPairingService service(&fixture.client, fixture.options());
        const TvPairingSession session = service.makeSession();
        const auto [sealed, iv]
            = sealOnThePhone("{\"url\":\"  http://iptv.example:8080/get.php?username=a&password=b  "
                             "\",\"name\":\" Salon \",\"playlist\":true,\"live\":false}",
                session.code, "vexa-relay-v1:");
        fixture.server.json(u"/api/pair/poll"_s,
            "{\"status\":\"ready\",\"iv\":\"" + iv.toLatin1() + "\",\"ciphertext\":\""
                + sealed.toLatin1() + "\"}");
        const auto transfer = await(service.poll(session));
        QVERIFY(transfer.has_value());
        QCOMPARE(transfer->url, u"http://iptv.example:8080/get.php?username=a&password=b"_s);
        QCOMPARE(transfer->name, u"Salon"_s);
        QVERIFY(transfer->playlist);
        QVERIFY(!transfer->live);

        // finish() sends the same two values as poll(), the code hash and the token, and is
        // content with an empty object as the answer.
        fixture.server.json(u"/api/pair/finish"_s, "{}");
        await(service.finish(session));
        const Json finish = bodyOf(fixture.server.requests(u"/api/pair/finish"_s).first());
        QCOMPARE(textOf(finish, "codeHash"), session.codeHash);
        QCOMPARE(textOf(finish, "pollToken"), session.pollToken);
    }

    // Rows with an empty failure must decrypt; the others must throw exactly the given text. A
    // missing, blank or unusable address has its own text, while a wrong type, a non-object or a
    // failed decryption gives the general one. The playlist column counts only for the accepted
    // rows.
    void refusesBadTransfers_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<int>(
            "change"); // 0 none, 1 other code, 2 iv 16 bytes, 3 16-byte ciphertext
        QTest::addColumn<QString>("failure"); // empty: accepted
        QTest::addColumn<bool>("playlist");
        // The text "true" is not the boolean true, so playlist stays false, yet the transfer is
        // not refused.
        QTest::newRow("playlist as text") << QByteArray(
            "{\"url\":\"https://a.example/x.m3u\",\"playlist\":\"true\",\"live\":true}")
                                          << 0 << QString() << false;
        QTest::newRow("name null")
            << QByteArray("{\"url\":\"https://a.example/x.m3u\",\"name\":null,\"playlist\":true}")
            << 0 << QString() << true;
        QTest::newRow("ftp") << QByteArray("{\"url\":\"ftp://a.example/x.m3u\"}") << 0
                             << u"Geçersiz liste adresi."_s << false;
        QTest::newRow("no host") << QByteArray("{\"url\":\"http:///x.m3u\"}") << 0
                                 << u"Geçersiz liste adresi."_s << false;
        QTest::newRow("blanks") << QByteArray("{\"url\":\"   \"}") << 0
                                << u"Geçersiz liste adresi."_s << false;
        QTest::newRow("url missing")
            << QByteArray("{\"name\":\"x\"}") << 0 << u"Geçersiz liste adresi."_s << false;
        QTest::newRow("url not text")
            << QByteArray("{\"url\":5}") << 0 << u"Geçersiz aktarım."_s << false;
        QTest::newRow("name not text") << QByteArray("{\"url\":\"https://a.example/\",\"name\":[]}")
                                       << 0 << u"Geçersiz aktarım."_s << false;
        QTest::newRow("not an object")
            << QByteArray("[\"https://a.example/\"]") << 0 << u"Geçersiz aktarım."_s << false;
        // 0xFF never occurs in UTF-8. The text decrypts properly here, and the refusal comes from
        // reading it.
        QTest::newRow("bad utf-8") << QByteArray("{\"url\":\"https://a.example/\xFF\"}") << 0
                                   << u"Geçersiz aktarım."_s << false;
        QTest::newRow("sealed for another code") << QByteArray("{\"url\":\"https://a.example/\"}")
                                                 << 1 << u"Geçersiz aktarım."_s << false;
        QTest::newRow("16-byte iv") << QByteArray("{\"url\":\"https://a.example/\"}") << 2
                                    << u"Geçersiz aktarım."_s << false;
        QTest::newRow("tag only") << QByteArray("{\"url\":\"https://a.example/\"}") << 3
                                  << u"Geçersiz aktarım."_s << false;
    }
    void refusesBadTransfers()
    {
        QFETCH(QByteArray, plain);
        QFETCH(int, change);
        QFETCH(QString, failure);
        QFETCH(bool, playlist);
        const QString code = u"0123456789abcdef0123"_s;
        // The two codes differ only in the last digit, which is enough to give a key that does not
        // fit.
        const QString sealedFor = change == 1 ? u"0123456789abcdef0124"_s : code;
        auto [sealed, iv]
            = sealOnThePhone(plain, sealedFor, "vexa-relay-v1:", change == 2 ? 16 : 12);
        // Keeps only the last 16 bytes, so nothing of the message is left in front of the tag.
        if (change == 3)
            sealed = QString::fromLatin1(
                QByteArray::fromBase64(sealed.toLatin1()).right(16).toBase64());
        try {
            const TvPairingTransfer transfer
                = TvPairingService::decryptTransfer(sealed, code, iv, "vexa-relay-v1:");
            // Reaching this line means nothing was thrown, which is right only for rows without a
            // failure text. Both of those rows lack a usable name, one by omission and one by
            // null, so the name must be empty.
            QVERIFY2(failure.isEmpty(), "the transfer should have been refused");
            QCOMPARE(transfer.playlist, playlist);
            QCOMPARE(transfer.name, QString());
        } catch (const vexa::AppError &error) {
            // An accepted row expects an empty text, so an unexpected error shows up here as a
            // mismatch.
            QCOMPARE(error.message(), failure);
        }
    }

    // A "ready" answer that cannot be opened must raise an error, not pass for "still waiting".
    // The iv decodes to a fitting 12 bytes, but the ciphertext decodes to only 3, fewer than the
    // 16 of a tag.
    void failedPollsEndInAnError()
    {
        Fixture fixture;
        fixture.server.json(u"/api/pair/poll"_s,
            "{\"status\":\"ready\",\"iv\":\"AAAAAAAAAAAAAAAA\",\"ciphertext\":\"AAAA\"}");
        const TvPairingService service(&fixture.client, fixture.options());
        QCOMPARE(failureOf(service.poll(service.makeSession())), u"Geçersiz aktarım."_s);
    }

    // The caller passes the current time, and the comparison is strict: at the exact moment of
    // expiry the session still holds, one millisecond later it is over.
    void judgesExpiryByItsOwnClock()
    {
        TvPairingSession session;
        session.expiresAt = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
        QVERIFY(!session.isExpired(session.expiresAt));
        QVERIFY(session.isExpired(session.expiresAt.addMSecs(1)));
        QVERIFY(!session.isExpired(session.expiresAt.addSecs(-300)));
    }

    void qrCodeReadsBackAsThePageAddress()
    {
        Fixture fixture;
        const TvPairingService service(&fixture.client, fixture.options());
        const TvPairingSession session = service.makeSession();
        const QString address = service.qrUrl(session);
        const QImage image = vexa::renderQrCode(address, 220);
        QVERIFY(!image.isNull());
        // 220 is an upper bound, so the image may come out smaller, but it must be square.
        QVERIFY(image.width() <= 220 && image.width() == image.height());
        QTemporaryDir folder;
        const QString file = folder.filePath(u"code.png"_s);
        QVERIFY(image.save(file));
        QProcess zbar;
        zbar.start(u"zbarimg"_s, { u"--raw"_s, u"-q"_s, file });
        // This is false when zbarimg cannot be started or needs more than 20 seconds, so a machine
        // without it fails the test rather than skipping it.
        QVERIFY(zbar.waitForFinished(20000));
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), address);
    }
};

// QImage works without a GUI application. The class carries Q_OBJECT inside a .cpp file, so the
// moc output has to be included after it.
QTEST_GUILESS_MAIN(TvPairingServiceTest)
#include "tv_pairing_service_test.moc"
