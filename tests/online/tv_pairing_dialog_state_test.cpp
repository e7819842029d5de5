/*
 * Drives TvPairingDialogState without a window, against a loopback pairing service, through its
 * phases: Starting, Polling, then Finished or Failed. Fixture owns the server and the network
 * client, and hands out dialogs with a short poll interval and a frozen clock. Tests steer a
 * running dialog by changing the poll answer, which is read anew for each request, and prove that
 * polling stopped by comparing request counts over a pause. A dialog uses the fixture's client, so
 * it must be declared after the fixture and destroyed before it.
 */
#include "online/tv_pairing_dialog_state.h"

#include "fixture_server.h"
#include "phone_page.h"
#include "support/http_test_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::TvPairingDialogState;
using vexa::TvPairingOptions;
using vexa::TvPairingService;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;

namespace {

using Phase = TvPairingDialogState::Phase;

// Five minutes before the expiry that the fixture's start answer gives, so a dialog on this clock
// has a valid session.
const QDateTime kNow(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

struct Fixture
{
    FixtureServer server;
    QNetworkAccessManager client;
    QByteArray pollAnswer = "{\"status\":\"waiting\"}";
    int pollStatus = 200;

    Fixture()
    {
        server.json(u"/api/pair/start"_s, "{\"expiresAt\":\"2030-01-01T12:05:00Z\"}");
        // The handler reads both members when a request comes in, so a test can change them while
        // the dialog is polling.
        server.on(u"/api/pair/poll"_s, [this](const FixtureRequest &) {
            return FixtureReply{ pollStatus, pollAnswer, {} };
        });
    }

    TvPairingService service()
    {
        TvPairingOptions options = vexa::defaultTvPairingOptions();
        options.serviceBase = server.url(u"/api"_s);
        return TvPairingService(&client, options);
    }

    // The clock returns the same moment however long the test takes, so expiry depends on the
    // chosen time and not on the speed of the machine.
    std::unique_ptr<TvPairingDialogState> dialog(QDateTime now = kNow)
    {
        auto state = std::make_unique<TvPairingDialogState>(service());
        state->setPollInterval(20ms);
        state->setClock([now] { return now; });
        return state;
    }

    // Counts what reached the server, not what the dialog meant to send.
    int polls() const { return int(server.requests(u"/api/pair/poll"_s).size()); }

    // A poll still on its way when a dialog goes resumes only when its reply
    // ends; the client must outlive it, or the waiting call is never finished.
    ~Fixture()
    {
        // A destructor cannot fail the test; the wait is bounded either way.
        (void)QTest::qWaitFor(
            [this] { return client.findChildren<QNetworkReply *>().isEmpty(); }, 5000);
    }
};

} // namespace

class TvPairingDialogStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pollsUntilTheTransferArrives()
    {
        Fixture fixture;
        auto dialog = fixture.dialog();
        QSignalSpy finished(dialog.get(), &TvPairingDialogState::finished);
        dialog->start();
        // Checked before the event loop runs again, so the reply to the start request cannot have
        // been handled yet.
        QCOMPARE(dialog->phase(), Phase::Starting);
        QTRY_COMPARE(dialog->phase(), Phase::Polling);
        QCOMPARE(dialog->displayCode().size(), 24);
        QVERIFY(dialog->qrUrl().startsWith(u"https://vexaplayer.example/tv#code="_s));
        QVERIFY(!dialog->qrImage().isNull());
        // Several "waiting" answers in a row must leave the phase unchanged.
        QTRY_VERIFY(fixture.polls() >= 3);
        QCOMPARE(dialog->phase(), Phase::Polling);

        // The key is derived from the code without dashes and in lower case, the form the session
        // holds, as the comparison with session.code below confirms. Sealing with the displayed
        // form would give another key.
        const QString code = dialog->displayCode().remove(u'-').toLower();
        const auto [sealed, iv] = vexa::test::sealOnThePhone(
            "{\"url\":\"https://liste.example/a.m3u\",\"name\":\"Salon\",\"live\":true}", code,
            "vexa-relay-v1:");
        fixture.pollAnswer = "{\"status\":\"ready\",\"iv\":\"" + iv.toLatin1()
            + "\",\"ciphertext\":\"" + sealed.toLatin1() + "\"}";
        QTRY_COMPARE(dialog->phase(), Phase::Finished);
        QCOMPARE(finished.size(), 1);
        QVERIFY(dialog->result().has_value());
        QCOMPARE(dialog->result()->transfer.url, u"https://liste.example/a.m3u"_s);
        QCOMPARE(dialog->result()->transfer.name, u"Salon"_s);
        QVERIFY(dialog->result()->transfer.live);
        QCOMPARE(dialog->result()->session.code, code);
        // The pause is five poll intervals long, so a timer left running would show up in the
        // count.
        const int polls = fixture.polls();
        QTest::qWait(100);
        QCOMPARE(fixture.polls(), polls);
    }

    void failedPollStopsPolling()
    {
        Fixture fixture;
        auto dialog = fixture.dialog();
        dialog->start();
        QTRY_COMPARE(dialog->phase(), Phase::Polling);
        // The answer claims to be ready, but its contents cannot be opened with the code. That
        // ends the pairing instead of leading to another poll.
        fixture.pollAnswer = "{\"status\":\"ready\",\"iv\":\"AAAA\",\"ciphertext\":\"AAAA\"}";
        QTRY_COMPARE(dialog->phase(), Phase::Failed);
        QCOMPARE(dialog->error(), QString::fromUtf16(TvPairingDialogState::kPollFailed));
        // After a failed poll the code stays on display, unlike after a failed start.
        QVERIFY(!dialog->displayCode().isEmpty());
        const int polls = fixture.polls();
        QTest::qWait(100);
        QCOMPARE(fixture.polls(), polls);
    }

    void expiresByItsOwnClock()
    {
        Fixture fixture;
        // 301 seconds after 12:00:00 is 12:05:01, one second past the expiry, so the dialog fails
        // by itself before a single poll is sent.
        auto dialog = fixture.dialog(kNow.addSecs(301));
        dialog->start();
        QTRY_COMPARE(dialog->phase(), Phase::Failed);
        QCOMPARE(dialog->error(), QString::fromUtf16(TvPairingDialogState::kExpired));
        QCOMPARE(fixture.polls(), 0);
        QVERIFY(!dialog->displayCode().isEmpty());
    }

    // Both rows send the same body. With 500 it is an error answer, with 200 it is a success that
    // lacks expiresAt; either way the dialog shows its own text and not the server's message.
    void startFailureShowsItsText_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("server message") << 500;
        QTest::newRow("no expiry") << 200;
    }
    void startFailureShowsItsText()
    {
        QFETCH(int, status);
        Fixture fixture;
        // Takes the place of the good start answer registered by the constructor, so it must come
        // before start().
        fixture.server.json(u"/api/pair/start"_s, "{\"message\":\"İç hata\"}", status);
        auto dialog = fixture.dialog();
        dialog->start();
        QTRY_COMPARE(dialog->phase(), Phase::Failed);
        QCOMPARE(dialog->error(), QString::fromUtf16(TvPairingDialogState::kStartFailed));
        QCOMPARE(dialog->displayCode(), QString());
        // Three poll intervals, enough for a wrongly started timer to reach the server.
        QTest::qWait(60);
        QCOMPARE(fixture.polls(), 0);
    }

    void aNewStartMakesANewCode()
    {
        Fixture fixture;
        fixture.pollStatus = 500;
        auto dialog = fixture.dialog();
        dialog->start();
        QTRY_COMPARE(dialog->phase(), Phase::Failed);
        const QString first = dialog->displayCode();
        // Has to be restored before the second start, or the new session would fail at its first
        // poll as well.
        fixture.pollStatus = 200;
        dialog->start();
        // start() clears the old code at once; the new one appears when the service has answered.
        // Reading it before Polling would compare an empty string.
        QCOMPARE(dialog->displayCode(), QString());
        QTRY_COMPARE(dialog->phase(), Phase::Polling);
        QVERIFY(dialog->displayCode() != first);
        QCOMPARE(fixture.server.requests(u"/api/pair/start"_s).size(), 2);
    }

    void closingWhileStartingStartsNoPolling()
    {
        vexa::test::HttpTestServer slow;
        // The answer comes in two delayed pieces, so close() is sure to fall while the start
        // request is still open.
        slow.chunked(
            u"/api/pair/start"_s, { "{\"expiresAt\":", "\"2030-01-01T12:05:00Z\"}" }, 150ms);
        QNetworkAccessManager client;
        TvPairingOptions options = vexa::defaultTvPairingOptions();
        options.serviceBase = slow.url(u"/api"_s);
        TvPairingDialogState dialog{ TvPairingService(&client, options) };
        dialog.setPollInterval(20ms);
        dialog.start();
        dialog.close();
        // Long enough for the whole start answer to arrive and for many 20 ms intervals after it;
        // the late answer must neither change the phase nor start polling.
        QTest::qWait(600);
        QCOMPARE(dialog.phase(), Phase::Starting);
        QCOMPARE(slow.requestCount(u"/api/pair/poll"_s), 0);
    }
};

QTEST_GUILESS_MAIN(TvPairingDialogStateTest)
#include "tv_pairing_dialog_state_test.moc"
