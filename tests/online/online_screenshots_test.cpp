/*
 * Opens the update and support screens in a real window and saves a picture of each interesting
 * state. The update tests start a Channel, load the screen against its service through openUpdate,
 * drive the UpdateScreenState found inside it, and call save once the wanted state is reached.
 * Waits poll for a condition, so a picture is taken after the state has arrived and not after a
 * guessed delay.
 */
#include "online/update_screen_state.h"

#include "support/gl_driver_pin.h"
#include "support/view_harness.h"
#include "update_channel.h"

#include <QDir>
#include <QQmlComponent>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test::update_channel;

namespace {

constexpr int kSlowMs = 20000;

// Fails on an empty grab, a directory that cannot be made or a file that cannot be written. An
// existing directory is fine, and a picture of the same name is overwritten.
bool save(test::ViewHarness &harness, const QString &name)
{
    // Keeps the event loop running for half a second, so pending frames and short animations can
    // finish before the grab.
    QTest::qWait(500);
    const QImage image = harness.window.grabWindow();
    if (image.isNull() || !QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)))
        return false;
    return image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s));
}

// The default release is an invalid QVariant, which leaves the screen to get its release from the
// service. The returned state belongs to the loaded screen, so it must not be used after the
// harness is gone; it is null when loading fails.
UpdateScreenState *openUpdate(
    test::ViewHarness &harness, Channel &channel, QVariant release = {}, bool prompt = false)
{
    QQuickItem *root = harness.load(u"UpdateScreen"_s,
        { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) },
            { u"service"_s, QVariant::fromValue(channel.service()) }, { u"release"_s, release },
            { u"prompt"_s, prompt } });
    return root ? root->findChild<UpdateScreenState *>() : nullptr;
}

} // namespace

class OnlineScreenshotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanupTestCase() { test::pinLoadedGlDrivers(); }

    void updateScreen()
    {
        // Declared before the harness, so the screen is destroyed first and does not outlive the
        // service it points to.
        Channel channel;
        test::ViewHarness harness;
        UpdateScreenState *state = openUpdate(harness, channel);
        QVERIFY(state);
        // On a timeout the state's status text becomes the failure message.
        QTRY_VERIFY2_WITH_TIMEOUT(
            harness.find(u"update-release"_s), qPrintable(state->statusText()), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), kSlowMs);
        QVERIFY(save(harness, u"online-update-offer"_s));

        state->act();
        // The label is awaited before the idle check, so that the check speaks of the state after
        // the action.
        QTRY_VERIFY_WITH_TIMEOUT(state->actionLabel() == u"Kuruluma devam et"_s, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), kSlowMs);
        QVERIFY(save(harness, u"online-update-not-windows"_s));
    }

    void updatePrompt()
    {
        Channel channel;
        test::ViewHarness harness;
        UpdateRelease release = Channel::release(u"1.27.0"_s);
        release.title = u"VA ZIDA RODAVU 1.27"_s;
        release.notes = u"Rehber iki kat hızlı açılır.\nEbeveyn kilitleri kategori düzenleyicide.\n"
                        u"Çoklu izlemede dört kanal birden."_s;
        UpdateScreenState *state = openUpdate(harness, channel, QVariant::fromValue(release), true);
        QVERIFY(state);
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"update-prompt"_s), kSlowMs);
        QVERIFY(save(harness, u"online-update-prompt"_s));
    }

    void downloading()
    {
        Channel channel(true);
        test::ViewHarness harness;
        UpdateScreenState *state = openUpdate(harness, channel);
        QVERIFY(state);
        QTRY_VERIFY2_WITH_TIMEOUT(
            harness.find(u"update-release"_s), qPrintable(state->statusText()), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), kSlowMs);
        state->act();
        // Waits for more than a fifth, so the picture shows a download under way.
        QTRY_VERIFY_WITH_TIMEOUT(state->progress() > 0.2, kSlowMs);
        QVERIFY(save(harness, u"online-update-downloading"_s));
        // The download is cancelled and must come to rest before the screen and the channel are
        // torn down.
        state->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!state->busy(), kSlowMs);
    }

    void supportPage()
    {
        test::ViewHarness harness;
        QVERIFY(harness.load(u"VoluntarySupportScreen"_s,
            { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) } }));
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"support-message"_s), kSlowMs);
        QVERIFY(save(harness, u"online-support"_s));
    }
};

QTEST_MAIN(OnlineScreenshotsTest)
#include "online_screenshots_test.moc"
