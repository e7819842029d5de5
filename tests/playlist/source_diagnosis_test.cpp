/*
 * Runs diagnoseSource against loopback servers, local files and odd addresses, then compares the
 * health, message and status code it reports. ProbeServer answers over real sockets: its listener
 * sorts TLS from plain connections, its handler picks the status for each request, and its log
 * keeps the order in which requests came. The tests can therefore check the verdict and the exact
 * chain of requests behind it. Calls go through diagnose(), which waits for the coroutine to end.
 * The loopback certificate must be trusted before the first HTTPS request, so initTestCase does
 * that.
 */
#include "playlist/source_diagnosis.h"

#include "support/async_test.h"
#include "support/http_test_server.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::diagnoseSource;
using vexa::HostLookupResult;
using vexa::SourceDiagnosis;
using vexa::SourceDiagnosisOptions;
using vexa::SourceHealth;
using vexa::test::await;
using vexa::test::HttpTestServer;

// Test data columns travel as QVariant values, so the enum is declared to the meta-type system.
Q_DECLARE_METATYPE(SourceHealth)

namespace {

// Aborts the whole run when the file cannot be opened, so a missing certificate does not show up
// later as a puzzling handshake failure. VEXA_TEST_DATA_DIR has to be a quoted string, because it
// is joined to the literal next to it at compile time.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/tls/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture");
    return file.readAll();
}

// Answers each request through a function of the request, so a server can
// refuse a ranged request and accept a plain one. With TLS material it
// speaks HTTPS and plain HTTP on the same port, telling them apart by the
// first byte, as the retry over HTTPS reaches the very same port. Without
// TLS material it answers a TLS greeting the way a plain HTTP server does.
class ProbeServer : public QAbstractHttpServer
{
public:
    // What the handler decides for one request. An empty contentType leaves the header out
    // altogether; the body is the same for each answer.
    struct Answer
    {
        int status = 200;
        QByteArray contentType;
    };
    using Handler = std::function<Answer(const QHttpServerRequest &, bool secure)>;

    explicit ProbeServer(Handler handler, bool withTls = false)
        : m_handler(std::move(handler))
    {
        auto *listener = new Listener(withTls, this);
        // Port 0 lets the system choose a free port, so the number can only be read after
        // listen(). Binding to the IPv4 loopback address keeps the server local.
        listener->listen(QHostAddress::LocalHost, 0);
        // From here on the HTTP server takes its sockets from the listener, which queues them once
        // their first byte is known.
        bind(listener);
        m_port = listener->serverPort();
    }

    // The address is written with http even when TLS is on, since both protocols share the port.
    // Tests that want HTTPS swap the scheme and keep the rest.
    QString address(const QString &path) const
    {
        return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path);
    }
    QStringList log; // "http range", "https plain", …

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // The listener makes a QSslSocket for plain connections too, so the type alone proves
        // nothing. Only isEncrypted() tells whether a handshake took place.
        const bool secure = qobject_cast<QSslSocket *>(socket)
            && static_cast<QSslSocket *>(socket)->isEncrypted();
        const bool ranged = !request.value("range").isEmpty();
        // Logged before the handler runs, so refused requests are recorded as well. A ranged
        // request over plain HTTP becomes "http range".
        log << (secure ? u"https "_s : u"http "_s) + (ranged ? u"range"_s : u"plain"_s);
        const Answer answer = m_handler(request, secure);
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.writeStatusLine(QHttpServerResponder::StatusCode(answer.status));
        if (!answer.contentType.isEmpty())
            responder.writeHeader("Content-Type", answer.contentType);
        // Must equal the body length: "#EXTM3U" is 7 bytes. A larger number would leave the client
        // waiting for bytes that do not come.
        responder.writeHeader("Content-Length", "7");
        responder.writeBody("#EXTM3U");
        // True tells QAbstractHttpServer that the request was answered, so it does not go on to
        // missingHandler.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    class Listener : public QTcpServer
    {
    public:
        Listener(bool withTls, QObject *parent)
            : QTcpServer(parent)
            , m_withTls(withTls)
        {
        }

    protected:
        // Holds each new socket back until its first byte shows which protocol the client speaks.
        // Queuing it at once would let the HTTP parser read a TLS greeting as a request.
        void incomingConnection(qintptr descriptor) override
        {
            auto *socket = new QSslSocket(this);
            socket->setSocketDescriptor(descriptor);
            // Passes the socket to the HTTP server. It must be in the pending queue before
            // newConnection is emitted, because the receiver fetches it from there. The signal is
            // emitted by hand since this runs long after the accept. The extra readyRead is queued
            // so that the server has attached its own slots by then.
            auto hand = [this, socket] {
                addPendingConnection(socket);
                Q_EMIT newConnection();
                // Bytes that came before the hand-over are read now.
                if (socket->bytesAvailable() > 0)
                    QMetaObject::invokeMethod(
                        socket, [socket] { Q_EMIT socket->readyRead(); }, Qt::QueuedConnection);
            };
            // The lambda has to cut its own connection, but the handle exists only once connect()
            // has returned. The shared pointer is captured empty and filled by the assignment.
            auto sniff = std::make_shared<QMetaObject::Connection>();
            *sniff = connect(socket, &QSslSocket::readyRead, this, [this, socket, sniff, hand] {
                // The check runs once per socket. Further data would otherwise queue the socket
                // again or restart the handshake.
                disconnect(*sniff);
                char first = 0;
                // peek() leaves the byte in the buffer, so whoever reads next gets the full
                // stream. 0x16 is the record type of a TLS handshake, while a request such as GET
                // starts with a letter, 0x47.
                const bool tlsGreeting = socket->peek(&first, 1) == 1 && first == 0x16;
                if (tlsGreeting && !m_withTls) {
                    // A plain server takes the greeting for a malformed
                    // request and says so in HTTP, which the client's TLS
                    // layer cannot read: a handshake failure, not a close.
                    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                  "Connection: close\r\n\r\n");
                    // Closes only after the pending reply has been written, so the client does
                    // receive the text.
                    socket->disconnectFromHost();
                    return;
                }
                if (tlsGreeting) {
                    // Certificate and key must be in place before startServerEncryption(), as the
                    // handshake presents them.
                    socket->setLocalCertificate(QSslCertificate(fixture(u"loopback-test.crt"_s)));
                    socket->setPrivateKey(
                        QSslKey(fixture(u"loopback-test.key"_s), QSsl::Ec, QSsl::Pem));
                    // The hand-over waits for the end of the handshake. The HTTP server then reads
                    // decrypted bytes, and isEncrypted() is already true when handleRequest asks.
                    connect(socket, &QSslSocket::encrypted, this, hand);
                    socket->startServerEncryption();
                } else {
                    hand();
                }
            });
        }

    private:
        bool m_withTls;
    };

    Handler m_handler;
    quint16 m_port = 0;
};

// Long limits for each phase, so a busy machine does not turn a good answer into a timeout, and
// short drain limits, so an endless body holds a test up only briefly. A test that wants a timeout
// lowers a single limit on its own copy.
SourceDiagnosisOptions quickOptions()
{
    SourceDiagnosisOptions options;
    options.limits = { .connect = 20s, .open = 20s, .head = 20s, .bodyIdle = 20s };
    options.drainLimit = 300ms;
    options.retryDrainLimit = 300ms;
    return options;
}

SourceDiagnosis diagnose(const QString &address, SourceDiagnosisOptions options = quickOptions())
{
    // The four phase limits, taken once each, add up to 80 s, so 90 s leaves the code under test
    // room to report its own timeout first. Exceptions from the coroutine come out of this call,
    // which the handshake test relies on.
    return await(diagnoseSource(address, options), 90s);
}

// Adds the certificate to the default authorities instead of replacing them. The default
// configuration is shared by the process, and connections that start from it accept the loopback
// server afterwards.
void trustTheLoopbackCertificate()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(QSslCertificate(fixture(u"loopback-test.crt"_s)));
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

class SourceDiagnosisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { trustTheLoopbackCertificate(); }

    // Each row gives the server's answer and the expected verdict. The last column is filled for
    // 401, 403, 404, 407 and 410 only; a 500 is a failure too, but its code appears in the message
    // alone.
    void classifiesTheAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<SourceHealth>("health");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("statusCode"); // 0: none
        const auto ok = SourceHealth::reachable;
        const auto failed = SourceHealth::connectionFailed;
        // The reported type is lower-cased: video/MP2T is shown as video/mp2t. A 206 counts as
        // reachable just like a 200.
        QTest::newRow("stream") << 206 << QByteArray("video/MP2T") << ok
                                << u"Kaynak HTTP 206 yanıtı verdi. İçerik türü: video/mp2t."_s << 0;
        // Parameters after the semicolon are dropped from the reported type.
        QTest::newRow("playlist")
            << 200 << QByteArray("application/vnd.apple.mpegurl; charset=utf-8") << ok
            << u"Kaynak HTTP 200 yanıtı verdi. İçerik türü: application/vnd.apple.mpegurl."_s << 0;
        // A web page still counts as reachable; the type in the message is the only hint that it
        // is no playlist.
        QTest::newRow("web page instead of a playlist")
            << 200 << QByteArray("text/html; charset=utf-8") << ok
            << u"Kaynak HTTP 200 yanıtı verdi. İçerik türü: text/html."_s << 0;
        QTest::newRow("no content type")
            << 200 << QByteArray() << ok
            << u"Kaynak HTTP 200 yanıtı verdi. İçerik türü: bilinmiyor."_s << 0;
        QTest::newRow("401")
            << 401 << QByteArray() << failed
            << u"Sunucu HTTP 401 yanıtı verdi. Oynatma listesi kullanıcı bilgileri, "
               u"cihaz sınırı veya erişim yetkisi reddedildi."_s
            << 401;
        QTest::newRow("403")
            << 403 << QByteArray() << failed
            << u"Sunucu HTTP 403 yanıtı verdi. Oynatma listesi kullanıcı bilgileri, "
               u"cihaz sınırı veya erişim yetkisi reddedildi."_s
            << 403;
        QTest::newRow("404")
            << 404 << QByteArray() << failed
            << u"Sunucu HTTP 404 yanıtı verdi. Yayın adresi artık mevcut değil veya "
               u"liste yenilenmeli."_s
            << 404;
        QTest::newRow("410")
            << 410 << QByteArray() << failed
            << u"Sunucu HTTP 410 yanıtı verdi. Yayın adresi artık mevcut değil veya "
               u"liste yenilenmeli."_s
            << 410;
        QTest::newRow("407") << 407 << QByteArray() << failed
                             << u"Yayın isteği HTTP 407 ile reddedildi. Kaynak veya aracı sunucu "
                                u"erişim yetkilendirmesi istiyor. Oynatma listesini ve sağlayıcı "
                                u"erişimini kontrol edin."_s
                             << 407;
        QTest::newRow("500")
            << 500 << QByteArray() << failed
            << u"Sunucu HTTP 500 yanıtı verdi. Yayın hizmeti isteği kabul etmedi."_s << 0;
    }
    // Records the headers of the request while answering with the row's status, then checks the
    // verdict and what was sent. The captured variables are declared before the server, so they
    // outlive it.
    void classifiesTheAnswer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(SourceHealth, health);
        QFETCH(QString, message);
        QFETCH(int, statusCode);
        QByteArray userAgent, range;
        ProbeServer server([&](const QHttpServerRequest &request, bool) {
            userAgent = request.value("user-agent");
            range = request.value("range");
            return ProbeServer::Answer{ status, contentType };
        });
        // Credentials in the address never reach the message.
        QString address = server.address(u"/live/user/secret/1.ts?token=abc"_s);
        address.replace(u"http://"_s, u"http://someone:hunter2@"_s);
        const SourceDiagnosis result = diagnose(address);
        QCOMPARE(result.health, health);
        QCOMPARE(result.message, message);
        QCOMPARE(result.statusCode.value_or(0), statusCode);
        // Access counts as rejected exactly in the rows that expect a status code, so a 500 must
        // give false here.
        QCOMPARE(result.accessRejected(), statusCode != 0);
        QCOMPARE(userAgent, QByteArray("Vexa-Player/1"));
        // Asks for the first 2048 bytes only, as both ends of a range are inclusive.
        QCOMPARE(range, QByteArray("bytes=0-2047"));
        // One entry means that none of these statuses, not even a failure, sets off a second
        // request.
        QCOMPARE(server.log, QStringList{ u"http range"_s });
    }

    // The accepts column uses the words of the server log. In the "https" row the ranged and plain
    // HTTP requests both get 405, and the third request, plain over HTTPS, gets 200.
    void retriesAfterA405_data()
    {
        QTest::addColumn<QString>("accepts"); // which request succeeds
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("plain request")
            << u"http plain"_s
            << u"Sunucu ileri/geri sarma isteğini reddetti ancak normal oynatma isteğini kabul "
               u"etti (HTTP 200). Ardışık oynatma kullanılacak."_s
            << QStringList{ u"http range"_s, u"http plain"_s };
        QTest::newRow("https")
            << u"https plain"_s
            << u"Sunucu HTTP isteğini reddetti ancak güvenli HTTPS oynatma isteğini kabul etti "
               u"(HTTP 200). HTTPS geri dönüşü kullanılacak."_s
            << QStringList{ u"http range"_s, u"http plain"_s, u"https plain"_s };
        // No request kind equals the empty text, so all three attempts are refused.
        QTest::newRow("none")
            << QString() << u"Sunucu HTTP 405 yanıtı verdi. Yayın hizmeti isteği kabul etmedi."_s
            << QStringList{ u"http range"_s, u"http plain"_s, u"https plain"_s };
    }
    void retriesAfterA405()
    {
        QFETCH(QString, accepts);
        QFETCH(QString, message);
        QFETCH(QStringList, log);
        QByteArray plainAgent, accept;
        ProbeServer server(
            [&](const QHttpServerRequest &request, bool secure) {
                // Built the same way as the log entries, so it can be compared with accepts
                // directly.
                const QString kind = (secure ? u"https "_s : u"http "_s)
                    + (request.value("range").isEmpty() ? u"plain"_s : u"range"_s);
                // A later plain request overwrites these values, so in the rows with an HTTPS
                // retry the checks below see the headers of that last request.
                if (kind.endsWith(u"plain"_s)) {
                    plainAgent = request.value("user-agent");
                    accept = request.value("accept");
                }
                return ProbeServer::Answer{ kind == accepts ? 200 : 405, {} };
            },
            true);
        const SourceDiagnosis result = diagnose(server.address(u"/movie.mkv"_s));
        QCOMPARE(result.message, message);
        QCOMPARE(result.health,
            accepts.isEmpty() ? SourceHealth::connectionFailed : SourceHealth::reachable);
        // A 405 is not reported as a status code, even when each retry was refused.
        QVERIFY(!result.statusCode);
        QCOMPARE(server.log, log);
        // The retries present themselves differently from the ranged request, which goes out as
        // Vexa-Player/1.
        QCOMPARE(plainAgent, QByteArray("VLC/3.0.21 LibVLC/3.0.21"));
        QCOMPARE(accept, QByteArray("*/*"));
    }

    // A server without HTTPS on that port: the failed retry says nothing
    // new, so the answer is the 405 already received.
    void aFailedHttpsRetryReportsThe405()
    {
        ProbeServer server([](const QHttpServerRequest &, bool) {
            return ProbeServer::Answer{ 405, {} };
        });
        const SourceDiagnosis result = diagnose(server.address(u"/a.ts"_s));
        QCOMPARE(result.health, SourceHealth::connectionFailed);
        QCOMPARE(
            result.message, u"Sunucu HTTP 405 yanıtı verdi. Yayın hizmeti isteği kabul etmedi."_s);
        // The HTTPS attempt leaves no entry: the listener answers the TLS greeting itself, so it
        // does not reach handleRequest.
        QCOMPARE(server.log, (QStringList{ u"http range"_s, u"http plain"_s }));
    }

    // The ranged and plain attempts both stay on HTTPS. A third entry in the log would mean a fall
    // back to an unencrypted connection.
    void anHttpsAddressIsNotRetriedOverHttp()
    {
        ProbeServer server(
            [](const QHttpServerRequest &, bool) {
                return ProbeServer::Answer{ 405, {} };
            },
            true);
        QString address = server.address(u"/a.ts"_s);
        address.replace(u"http://"_s, u"https://"_s);
        const SourceDiagnosis result = diagnose(address);
        QCOMPARE(
            result.message, u"Sunucu HTTP 405 yanıtı verdi. Yayın hizmeti isteği kabul etmedi."_s);
        QCOMPARE(server.log, (QStringList{ u"https range"_s, u"https plain"_s }));
    }

    // Covers a refused connection, a server that does not answer, a body that does not end and a
    // broken handshake. The first two become connectionFailed with different messages, the third
    // is reachable and the last one throws.
    void reportsTransferFailures()
    {
        QUrl closed;
        {
            // The server lives only inside this block. Its address stays well formed afterwards,
            // but nothing listens on the port any more, so the connection is refused.
            HttpTestServer gone;
            closed = gone.url(u"/a.ts"_s);
        }
        const SourceDiagnosis refused = diagnose(closed.toString());
        QCOMPARE(refused.health, SourceHealth::connectionFailed);
        QCOMPARE(refused.message,
            u"Kaynak sunucusuna bağlanılamadı. Sunucu, ağ veya güvenlik "
            u"duvarını kontrol edin."_s);

        HttpTestServer server;
        server.silent(u"/silent.ts"_s);
        server.stall(u"/live.ts"_s, "\x47\x40\x00", 200);
        SourceDiagnosisOptions quick = quickOptions();
        // Only the wait for the response head is cut, so the silent address fails after 300 ms
        // instead of 20 s.
        quick.limits.head = 300ms;
        const SourceDiagnosis late = diagnose(server.url(u"/silent.ts"_s).toString(), quick);
        QCOMPARE(late.health, SourceHealth::connectionFailed);
        QCOMPARE(late.message, u"Kaynak sunucusu bağlantısı zaman aşımına uğradı."_s);
        QVERIFY(!late.message.contains(u"127.0.0.1"_s));

        // A live stream whose body never ends: given up silently.
        const SourceDiagnosis live = diagnose(server.url(u"/live.ts"_s).toString());
        QCOMPARE(live.health, SourceHealth::reachable);
        // The verdict alone is not enough, as the connection must also be let go. The server sees
        // the close through the event loop, hence the repeated check.
        QTRY_COMPARE(server.openConnections(), 0);

        // A server that answers a TLS greeting with plain text: a failed
        // handshake is not one of the classes and reaches the caller.
        QTcpServer plain;
        plain.listen(QHostAddress::LocalHost, 0);
        connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
            QTcpSocket *socket = plain.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            });
        });
        // The exception has to pass through unchanged; a connectionFailed result would make this
        // check fail.
        QVERIFY_THROWS_EXCEPTION(
            vexa::AppError, diagnose(u"https://127.0.0.1:%1/a.ts"_s.arg(plain.serverPort())));
    }

    void reportsNameLookups_data()
    {
        QTest::addColumn<HostLookupResult>("lookup");
        QTest::addColumn<QString>("message");
        QTest::newRow("failed") << HostLookupResult::failed
                                << u"Kaynak sunucusunun adı çözümlenemedi. İnterneti veya DNS "
                                   u"ayarını kontrol edin."_s;
        QTest::newRow("late") << HostLookupResult::timedOut
                              << u"Kaynak sunucusu adresi zamanında çözümlenemedi."_s;
    }
    // Replaces the resolver, so no real lookup takes place and the outcome is the one named in the
    // row.
    void reportsNameLookups()
    {
        QFETCH(HostLookupResult, lookup);
        QFETCH(QString, message);
        SourceDiagnosisOptions options = quickOptions();
        QString askedHost;
        // The lambda captures locals by reference, which holds because diagnose() returns only
        // when the task has ended.
        options.resolver
            = [&](QString host, std::chrono::milliseconds) -> QCoro::Task<HostLookupResult> {
            askedHost = host;
            co_return lookup;
        };
        const SourceDiagnosis result = diagnose(u"http://iptv.invalid:8080/a.ts"_s, options);
        QCOMPARE(result.health, SourceHealth::dnsFailed);
        QCOMPARE(result.message, message);
        // The resolver is given the bare host, without the port 8080 or the path.
        QCOMPARE(askedHost, u"iptv.invalid"_s);
    }

    void resolvesLoopbackNames()
    {
        ProbeServer server([](const QHttpServerRequest &, bool) {
            return ProbeServer::Answer{ 200, "video/mp4" };
        });
        QString address = server.address(u"/a.mp4"_s);
        address.replace(u"127.0.0.1"_s, u"localhost"_s);
        QCOMPARE(diagnose(address).health, SourceHealth::reachable);
    }

    void checksLocalFilesAndOtherSchemes()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(u"film.mp4"_s);
        // Opening for writing creates the file, and the temporary object closes it at the end of
        // the statement. An empty file is enough, since only its presence is checked.
        QFile(file).open(QIODevice::WriteOnly);
        const QString present = u"Yerel dosya mevcut. Oynatma biçimini kontrol edin."_s;
        const QString missing = u"Yerel dosya bulunamadı veya erişim izni yok."_s;
        QCOMPARE(diagnose(file).message, present);
        QCOMPARE(diagnose(QUrl::fromLocalFile(file).toString()).message, present);
        // A directory exists but cannot be played, so it counts as a missing file.
        QCOMPARE(diagnose(dir.path()).health, SourceHealth::missingFile);
        QCOMPARE(diagnose(dir.filePath(u"none.mp4"_s)).message, missing);
        // Drive paths look like a scheme "c" but are files.
        QCOMPARE(diagnose(u"C:\\Videos\\a.mp4"_s).health, SourceHealth::missingFile);
        QCOMPARE(diagnose(u"C:/Videos/a.mp4"_s).health, SourceHealth::missingFile);
        // A bare name is looked up from the current directory, which is a setting of the whole
        // process.
        QDir::setCurrent(dir.path());
        QCOMPARE(diagnose(u"film.mp4"_s).health, SourceHealth::reachable);

        // Two schemes that are not supported, and an http address with an empty host, which is
        // refused in the same way.
        for (const QString &other :
            { u"rtsp://cam.example/live"_s, u"ftp://files.example/a.mp4"_s, u"http:///a.ts"_s }) {
            const SourceDiagnosis result = diagnose(other);
            QCOMPARE(result.health, SourceHealth::invalid);
            QCOMPARE(result.message, u"Kaynak türü desteklenmiyor."_s);
        }
    }
};

QTEST_GUILESS_MAIN(SourceDiagnosisTest)
#include "source_diagnosis_test.moc"
