/*
 * Loads the UpdateScreen view with a service from a test Channel and checks what a user would see:
 * status text, button labels, focus and files left in the updates folder. Each test builds a
 * Channel, opens a Screen on it, waits for the state to stop being busy, then reads the view
 * through the harness or acts on it. The Screen also records status changes, so short-lived
 * messages can be checked after they have gone. Channel is declared before Screen, so it is
 * destroyed after it.
 */
#include "online/update_screen_state.h"

#include "shell/navigator.h"
#include "support/async_test.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"
#include "update_channel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace vexa;
using vexa::test::FixtureReply;
using vexa::test::FixtureRequest;
using vexa::test::FixtureServer;
using vexa::test::HttpTestServer;
using vexa::test::ViewHarness;

namespace {

using namespace vexa::test::update_channel;

// Keeps the loaded view together with what it reported. The state pointer belongs to the loaded
// view, so it is valid only after open() has returned true and while the harness lives.
struct Screen
{
    ViewHarness harness;
    UpdateScreenState *state = nullptr;
    // Status texts in order of appearance, with repeats in a row stored once. Recording starts at
    // the end of open(), so earlier texts are missing.
    QStringList statuses;
    // Exit code passed to the quit hook. -1 means the hook was not called, which keeps it apart
    // from a quit with code 0.
    int quits = -1;

    // Returns false instead of using QVERIFY inside, because that macro would only leave this
    // helper and not the test. Callers must wrap the call in QVERIFY. Without a release the screen
    // has to ask the channel itself.
    bool open(std::shared_ptr<UpdateService> service, QVariant release = {}, bool prompt = false)
    {
        QQuickItem *root = harness.load(u"UpdateScreen"_s,
            { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) },
                { u"service"_s, QVariant::fromValue(service) }, { u"release"_s, release },
                { u"prompt"_s, prompt } });
        if (!root)
            return false;
        state = root->findChild<UpdateScreenState *>();
        if (!state)
            return false;
        state->setTiming({ 20ms, 20ms });
        // Replaces the quit action with a recorder, so a quit request shows up in quits and does
        // not end the test program.
        state->setQuit([this](int code) { quits = code; });
        QObject::connect(state, &UpdateScreenState::changed, state, [this] {
            if (statuses.isEmpty() || statuses.last() != state->statusText())
                statuses.append(state->statusText());
        });
        return true;
    }

    // Gives up after 15 seconds and returns false. It looks at the state only, so tests that need
    // an item to appear in the view still use the QTRY macros afterwards.
    bool settled() const
    {
        return QTest::qWaitFor([this] { return !state->busy(); }, 15000);
    }
};

} // namespace

class UpdateScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With neither a release nor the prompt flag, opening the screen is enough to start the check.
    // The prompt text and the later button belong to the prompt form, so both must be absent here.
    void menuOpeningChecksByItself()
    {
        Channel channel;
        Screen screen;
        QVERIFY(screen.open(channel.service()));
        QVERIFY(screen.settled());
        QTRY_COMPARE(screen.harness.text(u"update-status"_s), u"VA ZIDA RODAVU 1.27.0 hazır."_s);
        QCOMPARE(screen.harness.text(u"update-version"_s), u"VA ZIDA RODAVU 1.26.91"_s);
        QCOMPARE(screen.harness.text(u"update-release-title"_s), u"Vexa 1.27"_s);
        QVERIFY(screen.harness.text(u"update-release-notes"_s).contains(u"Yeni kilit ekranı."_s));
        QCOMPARE(screen.state->actionLabel(), u"İndir ve güncelle"_s);
        QVERIFY(!screen.harness.find(u"update-prompt"_s));
        QVERIFY(!screen.harness.find(u"update-later"_s));
        QTRY_VERIFY(screen.harness.hasFocus(u"update-install"_s));
    }

    void givenReleaseIsOfferedOnlyWhenNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("status");
        QTest::newRow("newer") << u"1.27.0"_s << u"VA ZIDA RODAVU 1.27.0 hazır."_s;
        QTest::newRow("same") << u"1.26.91"_s << u"VA ZIDA RODAVU güncel."_s;
    }

    // The release is handed in with prompt set, so the manifest must not be requested at all. For
    // 1.26.91, the running version, the offer disappears but the later button stays.
    void givenReleaseIsOfferedOnlyWhenNewer()
    {
        QFETCH(QString, version);
        QFETCH(QString, status);
        Channel channel;
        Screen screen;
        QVERIFY(
            screen.open(channel.service(), QVariant::fromValue(Channel::release(version)), true));
        QVERIFY(screen.settled());
        QCOMPARE(screen.harness.text(u"update-status"_s), status);
        const bool offered = version != u"1.26.91";
        QCOMPARE(screen.harness.find(u"update-release"_s) != nullptr, offered);
        QCOMPARE(screen.harness.find(u"update-prompt"_s) != nullptr, offered);
        QVERIFY(screen.harness.find(u"update-later"_s));
        QCOMPARE(screen.state->actionLabel(), u"Güncelle"_s);
        QCOMPARE(channel.site.requests(u"/update-windows.json"_s).size(), 0);
    }

    // A second server answers 503 and takes the place of the channel's site for this service. The
    // check button must be enabled again, or the user could not retry.
    void failedCheckLeavesTheButtonsUsable()
    {
        Channel channel;
        HttpTestServer failing;
        failing.reply(u"/update-windows.json"_s, "busy", 503);
        Screen screen;
        QVERIFY(screen.open(channel.service(failing.url(QString()))));
        QVERIFY(screen.settled());
        QCOMPARE(
            screen.harness.text(u"update-status"_s), u"Güncelleme kanalı okunamadı (HTTP 503)."_s);
        QVERIFY(screen.harness.find(u"update-check"_s)->isEnabled());
    }

    void downloadRetriesOnceThenInstallChangesNothingHere()
    {
        Channel channel;
        channel.failFirst = 1;
        Screen screen;
        QVERIFY(screen.open(channel.service()));
        QVERIFY(screen.settled());
        QTRY_VERIFY(screen.harness.find(u"update-install"_s));
        // Connected before the click, so the changes made by the download itself are collected.
        QList<double> progress;
        QObject::connect(screen.state, &UpdateScreenState::changed, screen.state,
            [&] { progress.append(screen.state->progress()); });
        screen.harness.click(screen.harness.find(u"update-install"_s));
        // Searches the recorded statuses, so the wait succeeds even if the text has already been
        // replaced.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen.statuses.contains(UpdateScreenState::unsupportedText()), 15000);
        QVERIFY(screen.settled());
        // One failed request plus one retry.
        QCOMPARE(channel.packageRequests, 2);
        QVERIFY(screen.statuses.contains(u"Bağlantı yenileniyor, indirme tekrar deneniyor…"_s));
        QVERIFY(screen.statuses.contains(u"İmza ve SHA-256 doğrulandı. Kurulum başlatılıyor…"_s));
        // Progress has to stop at 0.99 even after the package is verified; a single 1.0 in the
        // list fails the test.
        QVERIFY(*std::max_element(progress.cbegin(), progress.cend()) <= 0.99);
        QCOMPARE(screen.harness.text(u"update-status"_s), UpdateScreenState::unsupportedText());
        QCOMPARE(screen.state->actionLabel(), u"Kuruluma devam et"_s);
        QCOMPARE(screen.quits, -1);
        // Nothing beside the verified package was written.
        QCOMPARE(QDir(channel.folder.filePath(u"updates"_s)).entryList(QDir::Files).size(), 1);
    }

    // Two failures use up the single retry: exactly two requests, the first action label again,
    // and no partial file left behind.
    void secondFailureEndsWithItsMessage()
    {
        Channel channel;
        channel.failFirst = 2;
        Screen screen;
        QVERIFY(screen.open(channel.service()));
        QVERIFY(screen.settled());
        QTRY_VERIFY(screen.harness.find(u"update-install"_s));
        screen.state->act();
        // Only the closing sentence is compared, since the text before it depends on the failure.
        QTRY_VERIFY_WITH_TIMEOUT(
            screen.harness.text(u"update-status"_s).endsWith(u" Mevcut sürüm korunuyor."_s), 15000);
        QVERIFY(screen.settled());
        QCOMPARE(channel.packageRequests, 2);
        QCOMPARE(screen.state->actionLabel(), u"İndir ve güncelle"_s);
        QVERIFY(QDir(channel.folder.filePath(u"updates"_s)).entryList(QDir::Files).isEmpty());
    }

    void cancelStopsTheDownloadWithoutRetry()
    {
        Channel channel(true);
        Screen screen;
        QVERIFY(screen.open(channel.service()));
        QVERIFY(screen.settled());
        QTRY_VERIFY(screen.harness.find(u"update-install"_s));
        screen.state->act();
        QTRY_VERIFY(screen.harness.find(u"update-cancel"_s));
        screen.harness.click(screen.harness.find(u"update-cancel"_s));
        QTRY_VERIFY_WITH_TIMEOUT(
            screen.harness.text(u"update-status"_s) == u"İndirme iptal edildi."_s, 15000);
        // A cancelled download must not be treated as a lost connection, which would start the
        // retry.
        QVERIFY(!screen.statuses.contains(u"Bağlantı yenileniyor, indirme tekrar deneniyor…"_s));
        QVERIFY(screen.statuses.contains(u"İptal ediliyor…"_s));
        QVERIFY(QDir(channel.folder.filePath(u"updates"_s)).entryList(QDir::Files).isEmpty());
    }

    // The log has to exist before the screen opens. Its line is shown after a fixed prefix and
    // without the trailing line break.
    void previousFailedInstallationIsReported()
    {
        Channel channel;
        QVERIFY(QDir().mkpath(channel.folder.filePath(u"updates"_s)));
        QFile log(channel.folder.filePath(u"updates/install-error.log"_s));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("Kopyalanamadı: erişim engellendi\r\n");
        log.close();
        Screen screen;
        QVERIFY(screen.open(channel.service()));
        QTRY_COMPARE_WITH_TIMEOUT(screen.harness.text(u"update-status"_s),
            u"Önceki kurulum tamamlanamadı: Kopyalanamadı: erişim engellendi"_s, 15000);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code must be included
// after it.
QTEST_MAIN(UpdateScreenTest)
#include "update_screen_test.moc"
