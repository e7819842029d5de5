// The pairing dialog in a window over its real state and a loopback pairing
// service, and the home's pairing action around it: the import runs with
// the transfer and only a successful import is confirmed to the service.

#include "online/tv_pairing_dialog_state.h"
#include "sources/home_smb_actions.h"

#include "fixture_server.h"
#include "phone_page.h"
#include "support/async_test.h"
#include "support/screen_fixture.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::HomeSmbActions;
using vexa::TvPairingDialogState;
using vexa::TvPairingOptions;
using vexa::TvPairingService;
using vexa::TvPairingTransfer;
using vexa::test::await;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;
using vexa::test::ScreenFixture;

namespace {

// A generous upper bound for slow machines; the waits end as soon as their condition holds.
constexpr int kSlowMs = 20000;

// A loopback pairing service that plays the server and, through send, the phone as well. It must
// outlive whatever polls it, because the poll handler refers back to this object.
struct Service
{
    FixtureServer server;
    QByteArray pollAnswer = "{\"status\":\"waiting\"}";

    Service()
    {
        // The dialogs here run on their own clock, so the expiry lies far ahead to keep a session
        // from running out during a test.
        server.json(u"/api/pair/start"_s, "{\"expiresAt\":\"2099-01-01T12:05:00Z\"}");
        server.json(u"/api/pair/finish"_s, "{}");
        // The answer is read for each request, which lets send() or a test switch a running dialog
        // from waiting to ready.
        server.on(u"/api/pair/poll"_s, [this](const FixtureRequest &) {
            return FixtureReply{ 200, pollAnswer, {} };
        });
    }

    // Starts from the defaults and redirects just the service address, so the rest of the pairing
    // behaves as configured by default.
    TvPairingOptions options() const
    {
        TvPairingOptions options = vexa::defaultTvPairingOptions();
        options.serviceBase = server.url(u"/api"_s);
        return options;
    }

    int requests(const QString &path) const { return int(server.requests(path).size()); }

    // The phone seals a playlist for the code on screen.
    void send(const QString &displayCode, const QByteArray &transfer)
    {
        // Undoes the display form, dashes and capitals, since the key is derived from the bare
        // lower-case code.
        const QString code = QString(displayCode).remove(u'-').toLower();
        const auto [sealed, iv] = vexa::test::sealOnThePhone(transfer, code, "vexa-relay-v1:");
        // Replaced after sealing is complete, so the next poll gets a ciphertext and IV that
        // belong together.
        pollAnswer = "{\"status\":\"ready\",\"iv\":\"" + iv.toLatin1() + "\",\"ciphertext\":\""
            + sealed.toLatin1() + "\"}";
    }
};

} // namespace

class TvPairingDialogViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Spinner, then the QR code and the code; a failed poll offers a new
    // code by keyboard; "Kapat" ends without a result.
    void showsTheCodeAndRecovers()
    {
        Service service;
        QNetworkAccessManager client;
        ScreenFixture fixture;
        // Held by a raw pointer and deleted by hand below, so that the test decides when the state
        // goes while the client is still alive.
        auto *state = new TvPairingDialogState(TvPairingService(&client, service.options()));
        state->setPollInterval(30ms);
        // The result is a task that completes when the dialog closes; it is awaited further down,
        // after the click on the close button.
        auto *result = fixture.open(
            u"TvPairingDialog"_s, { { u"pairing"_s, QVariant::fromValue(state) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"pairing-qr"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"pairing-title"_s), u"Telefon / PC ile liste ekle"_s);
        QCOMPARE(fixture.harness.text(u"pairing-instruction"_s),
            u"Telefonda QR kodu okut veya vexaplayer.example/tv adresini açıp VEXA kodunu gir."_s);
        QCOMPARE(fixture.harness.text(u"pairing-code"_s), state->displayCode());
        QVERIFY(!fixture.harness.find(u"pairing-spinner"_s));
        QVERIFY(state->qrSource().startsWith(u"data:image/png;base64,"_s));
        QVERIFY(fixture.harness.hasFocus(u"pairing-close"_s));

        service.pollAnswer = "{\"status\":\"ready\",\"iv\":\"AAAA\",\"ciphertext\":\"AAAA\"}";
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"pairing-error"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"pairing-error"_s),
            QString::fromUtf16(TvPairingDialogState::kPollFailed));
        // The old code stays shown above the error.
        QVERIFY(fixture.harness.find(u"pairing-qr"_s));
        // Focus has moved from the close button to the new-code button, so the Return key below
        // asks for a new code without any navigation.
        QVERIFY(fixture.harness.hasFocus(u"pairing-new-code"_s));
        const QString oldCode = state->displayCode();
        // Back to waiting before the key press, otherwise the new session would fail on its first
        // poll too.
        service.pollAnswer = "{\"status\":\"waiting\"}";
        fixture.harness.press(Qt::Key_Return);
        // The old QR code stays up beside the error, so the error has to vanish first; waiting for
        // the QR code alone could be satisfied by the old one.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"pairing-error"_s), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"pairing-qr"_s), kSlowMs);
        QVERIFY(state->displayCode() != oldCode);
        // One start request for the first code and one for the new code.
        QCOMPARE(service.requests(u"/api/pair/start"_s), 2);

        fixture.harness.press(Qt::Key_Down);
        fixture.harness.click(fixture.harness.find(u"pairing-close"_s));
        // Closing without a transfer gives a value that converts to false.
        QVERIFY(!await(std::move(*result)).toBool());
        // A poll already on its way may still land; none starts afterwards.
        QTRY_VERIFY(client.findChildren<QNetworkReply *>().isEmpty());
        // With the open replies gone, the count is taken after a short rest and compared after 150
        // ms, which is five poll intervals.
        QTest::qWait(50);
        const int polls = service.requests(u"/api/pair/poll"_s);
        QTest::qWait(150);
        QCOMPARE(service.requests(u"/api/pair/poll"_s), polls);
        delete state;
        // The client is a local of this test; replies still open must end before it is destroyed.
        QTRY_VERIFY(client.findChildren<QNetworkReply *>().isEmpty());
    }

    // The home's action: the transfer is imported as an address with its
    // flags, and the service hears "finish" only after a successful import.
    void homeActionImportsAndConfirms_data()
    {
        QTest::addColumn<bool>("imported");
        QTest::newRow("import succeeds") << true;
        QTest::newRow("import fails") << false;
    }

    void homeActionImportsAndConfirms()
    {
        QFETCH(bool, imported);
        Service service;
        ScreenFixture fixture;
        HomeSmbActions actions;
        actions.setApp(fixture.services.app.get());
        actions.setPairingOptions(service.options());
        actions.setPairingPollInterval(30ms);
        QList<TvPairingTransfer> transfers;
        // Both lambdas are coroutines that capture locals by reference, so those locals must stay
        // alive until the flow has ended; awaiting the pairing below sees to that.
        actions.setImportUrl([&](TvPairingTransfer transfer) -> QCoro::Task<bool> {
            transfers << transfer;
            co_return imported;
        });
        bool asked = false;
        actions.setParentAction([&]() -> QCoro::Task<bool> {
            asked = true;
            co_return true;
        });
        // The task is kept rather than awaited at once, because the dialog has to be on screen and
        // its code read before the phone can answer.
        QCoro::Task<> pairing = actions.pairTvFlow();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"pairing-qr"_s), kSlowMs);
        // The parent check must already have run by the time the dialog is visible.
        QVERIFY(asked);
        // The address is padded with spaces and "live" is left out: the import must receive it
        // trimmed, with live as false.
        service.send(fixture.harness.text(u"pairing-code"_s),
            "{\"url\":\" https://liste.example/a.m3u \",\"name\":\"Salon\",\"playlist\":true}");
        // Returns after the import and any confirmation are through, so the counts below are
        // final.
        await(std::move(pairing));
        QVERIFY(!fixture.harness.find(u"pairing-qr"_s));
        QCOMPARE(transfers.size(), 1);
        QCOMPARE(transfers.first().url, u"https://liste.example/a.m3u"_s);
        QCOMPARE(transfers.first().name, u"Salon"_s);
        QVERIFY(transfers.first().playlist);
        QVERIFY(!transfers.first().live);
        // A failed import sends no finish request, so the service is not told that a transfer
        // succeeded.
        QCOMPARE(service.requests(u"/api/pair/finish"_s), imported ? 1 : 0);
    }

    // Both home flows ask the parent action first. When it answers false they must complete by
    // themselves, with nothing pushed on the navigator; a flow that opened a dialog would wait
    // here for input.
    void refusedPinOpensNothing()
    {
        ScreenFixture fixture;
        HomeSmbActions actions;
        actions.setParentAction([]() -> QCoro::Task<bool> { co_return false; });
        await(actions.pairTvFlow());
        await(actions.openSmbFlow());
        QCOMPARE(fixture.navigator.depth(), 0);
        QVERIFY(!fixture.harness.find(u"pairing-title"_s));
    }
};

// Needs the GUI application object, since these tests load real views and send them keys and
// clicks.
QTEST_MAIN(TvPairingDialogViewTest)
#include "tv_pairing_dialog_view_test.moc"
