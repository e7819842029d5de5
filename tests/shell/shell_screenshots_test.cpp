/*
 * Walks through the shell's screens with real key presses and clicks and saves a picture of each
 * stop. Each test builds its own ShellRunFixture with the shipped texts, waits until a named item
 * exists or has focus, and then calls save(). The pictures are not compared with anything; a test
 * fails when a screen does not appear, focus is wrong or a picture cannot be written.
 */
#include "home/home_screen_state.h"
#include "shell/navigator.h"
#include "shell/preview_legal_gate_state.h"
#include "shell/usage_guide_state.h"
#include "shell_run_fixture.h"
#include "support/gl_driver_pin.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 20000;

// Saves what a viewer sees of the shell's screens, in a real window.
class ShellScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    // A failed check in here marks the test as failed but leaves only this function, so the
    // calling test goes on to its next step.
    static void save(test::ShellRunFixture &fixture, const QString &name)
    {
        // Gives transitions time to end, so the picture does not catch a screen halfway.
        QTest::qWait(400);
        const QImage image = fixture.harness.window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s)));
    }

    static bool startAtGate(test::ShellRunFixture &fixture)
    {
        // The steps run in order and stop at the first failure. Focus on the terms button is the
        // sign that the gate has loaded and takes keys.
        return fixture.start() && fixture.waitForFrame()
            && QTest::qWaitFor([&] { return fixture.harness.hasFocus(u"legal-terms"_s); }, kSlowMs);
    }

private Q_SLOTS:
    // The home asks no update channel from a test.
    void initTestCase() { HomeScreenState::setStartupUpdateCheckDefault(false); }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }
    void legalGate_data()
    {
        // The row names also become the file names, so they have to be unique and fit for a file.
        QTest::addColumn<QSize>("size");
        QTest::newRow("legal-gate-wide") << QSize(1280, 720);
        QTest::newRow("legal-gate-compact") << QSize(640, 560);
    }

    void legalGate()
    {
        QFETCH(QSize, size);
        test::ShellRunFixture fixture(size, true);
        QVERIFY(startAtGate(fixture));
        save(fixture, QString::fromLatin1(QTest::currentDataTag()));
        // From the terms button Down reaches the check box, Return ticks it, and the next Down
        // moves to the accept button.
        fixture.harness.press(Qt::Key_Down);
        fixture.harness.press(Qt::Key_Return);
        fixture.harness.press(Qt::Key_Down);
        save(fixture, QString::fromLatin1(QTest::currentDataTag()) + u"-agreed"_s);
    }

    void legalReader()
    {
        test::ShellRunFixture fixture(QSize(1280, 720), true);
        QVERIFY(startAtGate(fixture));
        // Right moves from the terms to the privacy button, and Return opens that document in the
        // reader.
        fixture.harness.press(Qt::Key_Right);
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"legal-reader-title"_s), kSlowMs);
        save(fixture, u"legal-reader"_s);
    }

    void bootstrapViews()
    {
        test::ShellRunFixture fixture(QSize(1280, 720), true);
        // Has to be set before start(), because the bootstrap reads the store while it runs. The
        // test then looks for the failure view and does not call waitForFrame(), which waits for
        // the Ready phase.
        fixture.secureStore->failReads = true;
        QVERIFY(fixture.start());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"bootstrap-failure"_s), kSlowMs);
        save(fixture, u"bootstrap-failure"_s);
    }

    void languageAndGuide()
    {
        test::ShellRunFixture fixture(QSize(1280, 720), true);
        // The version has to equal that of the shipped texts. When they get a new one, this record
        // must follow, or the gate appears where the test expects the home screen.
        fixture.run->preferences()->setString(
            QString::fromUtf16(PreviewLegalGateState::kAcceptanceKey),
            uR"({"version":"2026.12","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s);
        QVERIFY(fixture.start());
        QVERIFY(fixture.waitForFrame());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"home-screen"_s), kSlowMs);
        save(fixture, u"home-placeholder"_s);

        auto language = fixture.run->navigator()->push(u"LanguageSettingsScreen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"language-auto"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Down);
        save(fixture, u"language-settings"_s);
        // With the Down before the picture, focus is now three entries below the automatic choice.
        fixture.harness.press(Qt::Key_Down);
        fixture.harness.press(Qt::Key_Down);
        fixture.harness.press(Qt::Key_Return);
        save(fixture, u"language-settings-german"_s);
        // Back to Turkish, so the guide's pictures do not come out in German.
        fixture.run->language()->selectCode(u"tr"_s);
        fixture.run->navigator()->pop();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.run->navigator()->depth(), 1, kSlowMs);
        // The depth falls to 1 while the stack may still be animating, so the test also waits for
        // the transition before it opens the guide.
        QTRY_VERIFY_WITH_TIMEOUT(
            !fixture.run->navigator()->stackView()->property("busy").toBool(), kSlowMs);

        auto guide = openUsageGuide(fixture.run->preferences());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"usage-guide-primary"_s), kSlowMs);
        fixture.harness.click(fixture.harness.find(u"usage-guide-example-link"_s));
        save(fixture, u"usage-guide-step1"_s);
        QVERIFY(fixture.harness.hasFocus(u"usage-guide-example-link"_s));
        // Three clicks lead from step 1 to step 4, and one more after the next picture leads to
        // step 5.
        for (int step = 0; step < 3; ++step)
            fixture.harness.click(fixture.harness.find(u"usage-guide-primary"_s));
        fixture.harness.click(fixture.harness.find(u"usage-guide-example-record"_s));
        save(fixture, u"usage-guide-step4"_s);
        fixture.harness.click(fixture.harness.find(u"usage-guide-primary"_s));
        save(fixture, u"usage-guide-step5"_s);
        fixture.harness.window.resize(620, 700);
        // The click below needs the item's new position, so the narrow layout gets time to settle
        // first. Two steps back from step 5 then show step 3.
        QTest::qWait(300);
        fixture.harness.click(fixture.harness.find(u"usage-guide-back"_s));
        fixture.harness.click(fixture.harness.find(u"usage-guide-back"_s));
        save(fixture, u"usage-guide-narrow"_s);
    }
};

QTEST_MAIN(ShellScreenshotsTest)
#include "shell_screenshots_test.moc"
