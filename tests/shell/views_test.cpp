#include "home/home_screen_state.h"
#include "shell/navigator.h"
#include "shell/preview_focus_state.h"
#include "shell/preview_legal_gate_state.h"
#include "shell/usage_guide_state.h"
#include "shell/vexa_legal_documents.h"
#include "shell_run_fixture.h"
#include "support/async_test.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

// Loaded build machines render slowly under the sanitizers.
constexpr int kSlowMs = 20000;

namespace {

// Opens the frame behind an accepted gate.
bool openHome(test::ShellRunFixture &fixture)
{
    fixture.run->preferences()->setString(QString::fromUtf16(PreviewLegalGateState::kAcceptanceKey),
        uR"({"version":")"_s + VexaLegalDocuments::load().version()
            + uR"(","acceptedAt":"2026-01-31T18:04:05.123Z"})"_s);
    return fixture.start() && fixture.waitForFrame()
        && QTest::qWaitFor(
            [&] { return fixture.harness.find(u"home-screen"_s) != nullptr; }, kSlowMs);
}

} // namespace

class ViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The home asks no update channel from a test.
    void initTestCase() { HomeScreenState::setStartupUpdateCheckDefault(false); }
    void bootstrapShowsRetryAndThenTheFrame()
    {
        test::ShellRunFixture fixture;
        fixture.secureStore->failReads = true;
        QVERIFY(fixture.start());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"bootstrap-failure"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"bootstrap-failure-message"_s),
            u"Güvenli kütüphane açılamadı. Mevcut kayıtlar sıfırlanmadı. Uygulama verilerini "
            u"silmeden tekrar deneyin."_s);
        QVERIFY(fixture.harness.hasFocus(u"bootstrap-retry"_s));

        fixture.secureStore->failReads = false;
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.waitForFrame());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"legal-gate"_s), kSlowMs);
        QVERIFY(!fixture.harness.find(u"bootstrap-failure"_s));
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-terms"_s), kSlowMs);
    }

    void gateIsPassedByKeyboardAlone()
    {
        test::ShellRunFixture fixture;
        QVERIFY(fixture.start());
        QVERIFY(fixture.waitForFrame());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-terms"_s), kSlowMs);
        QVERIFY(fixture.harness.find(u"legal-agree-note"_s));
        PreviewLegalGateState *gate = fixture.bootstrap()->app()->legalGate();

        fixture.harness.press(Qt::Key_Right);
        QVERIFY(fixture.harness.hasFocus(u"legal-privacy"_s));
        QVERIFY(gate->keyboardNavigation());
        fixture.harness.press(Qt::Key_Down);
        QVERIFY(fixture.harness.hasFocus(u"legal-agree"_s));
        fixture.harness.press(Qt::Key_Down);
        QVERIFY(fixture.harness.hasFocus(u"legal-accept"_s));
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(!gate->accepted());

        fixture.harness.press(Qt::Key_Right);
        QVERIFY(fixture.harness.hasFocus(u"legal-refuse"_s));
        fixture.harness.press(Qt::Key_Up);
        QVERIFY(fixture.harness.hasFocus(u"legal-agree"_s));
        fixture.harness.press(Qt::Key_Space);
        QVERIFY(gate->agreed());
        QVERIFY(!fixture.harness.find(u"legal-agree-note"_s));
        fixture.harness.press(Qt::Key_Down);
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(gate->accepted());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"home-screen"_s), kSlowMs);
        QVERIFY(!fixture.harness.find(u"legal-agree"_s));
        QCOMPARE(fixture.closeRequests, 0);
    }

    void backWhileAskingEndsTheProgram()
    {
        test::ShellRunFixture fixture;
        QVERIFY(fixture.start());
        QVERIFY(fixture.waitForFrame());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-terms"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.closeRequests, 1, 20000);
        QVERIFY(fixture.bootstrap()->database()->isClosed());
    }

    void readerOpensFromTheGateAndClosesByKeys()
    {
        test::ShellRunFixture fixture(QSize(1280, 720), true);
        QVERIFY(fixture.start());
        QVERIFY(fixture.waitForFrame());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-terms"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"legal-reader-title"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"legal-reader-title"_s), u"Lisans ve Kullanım Şartları"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-reader-text"_s), kSlowMs);

        QQuickItem *reading = fixture.harness.find(u"legal-reader-text"_s);
        fixture.harness.press(Qt::Key_Down);
        QCOMPARE(reading->property("contentY").toReal(), 160.0);
        fixture.harness.press(Qt::Key_Up);
        fixture.harness.press(Qt::Key_Up);
        QCOMPARE(reading->property("contentY").toReal(), 0.0);
        fixture.harness.press(Qt::Key_Right);
        QVERIFY(fixture.harness.hasFocus(u"legal-reader-close"_s));
        fixture.harness.press(Qt::Key_Left);
        QVERIFY(fixture.harness.hasFocus(u"legal-reader-text"_s));
        fixture.harness.press(Qt::Key_Right);
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"legal-reader-title"_s), kSlowMs);
        QCOMPARE(fixture.closeRequests, 0);
    }

    void legalMenuOpensADocumentAboveItself()
    {
        test::ShellRunFixture fixture(QSize(1280, 720), true);
        QVERIFY(openHome(fixture));
        bool closed = false;
        auto menu = [](bool *closed) -> QCoro::Task<> {
            co_await showVexaLegalMenu();
            *closed = true;
        }(&closed);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"legal-menu-support"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Down);
        QVERIFY(fixture.harness.hasFocus(u"legal-menu-install"_s));
        fixture.harness.press(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.harness.text(u"legal-reader-title"_s), u"Kurulum ve Güncelleme"_s, kSlowMs);
        fixture.harness.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"legal-reader-title"_s), kSlowMs);
        QVERIFY(fixture.harness.find(u"legal-menu-close"_s));
        QVERIFY(!closed);
        fixture.harness.click(fixture.harness.find(u"legal-menu-close"_s));
        QTRY_VERIFY_WITH_TIMEOUT(closed, kSlowMs);
        QCOMPARE(fixture.closeRequests, 0);
    }

    void languageChoiceChangesEveryTextAndKeepsThePage()
    {
        test::ShellRunFixture fixture;
        QVERIFY(openHome(fixture));
        QQuickItem *home = fixture.harness.find(u"home-screen"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            fixture.harness.text(u"playlists-title"_s), u"Oynatma listeleri"_s, kSlowMs);
        auto opened = fixture.run->navigator()->push(u"LanguageSettingsScreen"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"language-settings"_s), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"language-auto"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"app-bar-title"_s), u"Dil"_s);

        fixture.harness.press(Qt::Key_Down);
        fixture.harness.press(Qt::Key_Down);
        QVERIFY(fixture.harness.hasFocus(u"language-en"_s));
        fixture.harness.press(Qt::Key_Return);
        QCOMPARE(fixture.run->language()->code(), u"en"_s);
        QCOMPARE(fixture.run->preferences()->string(u"qy.language.v1"_s), u"en"_s);
        QCOMPARE(fixture.harness.text(u"app-bar-title"_s), u"Language"_s);
        QCOMPARE(fixture.harness.text(u"language-heading"_s), u"Interface and content language"_s);
        QVERIFY(fixture.harness.text(u"language-note"_s).startsWith(u"In this trial"_s));
        QCOMPARE(fixture.harness.find(u"language-en"_s)->property("marked").toBool(), true);
        QCOMPARE(fixture.harness.find(u"language-tr"_s)->property("label").toString(), u"Türkçe"_s);
        QCOMPARE(fixture.run->navigator()->depth(), 2);
        QCOMPARE(home->property("visible").isValid(), true);

        fixture.harness.press(Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.run->navigator()->depth(), 1, kSlowMs);
        QCOMPARE(fixture.harness.find(u"home-screen"_s), home);
        QCOMPARE(fixture.harness.text(u"playlists-title"_s), u"Playlists"_s);
    }

    void usageGuideWalksItsStepsAndStoresTheSeenFlag()
    {
        test::ShellRunFixture fixture;
        QVERIFY(openHome(fixture));
        VexaPlayerAppState *app = fixture.bootstrap()->app();
        QVERIFY(!app->usageGuideWasSeen());
        bool finished = false;
        auto guide = [](PreferenceStore *preferences, bool *finished) -> QCoro::Task<> {
            co_await openUsageGuide(preferences);
            *finished = true;
        }(fixture.run->preferences(), &finished);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"usage-guide-counter"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"usage-guide-counter"_s), u"1 / 5"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"usage-guide-primary"_s), kSlowMs);
        QVERIFY(!fixture.harness.find(u"usage-guide-back"_s)->isEnabled());

        fixture.harness.press(Qt::Key_Escape);
        QVERIFY(fixture.harness.find(u"usage-guide-counter"_s));
        for (int step = 2; step <= 5; ++step) {
            fixture.harness.press(Qt::Key_Return);
            QCOMPARE(
                fixture.harness.text(u"usage-guide-counter"_s), QString::number(step) + u" / 5"_s);
            QVERIFY(fixture.harness.hasFocus(u"usage-guide-primary"_s));
        }
        QCOMPARE(fixture.harness.text(u"usage-guide-primary"_s), u"Bitir"_s);
        fixture.harness.click(fixture.harness.find(u"usage-guide-example-resume"_s));
        QCOMPARE(fixture.harness.text(u"usage-guide-resume-caption"_s),
            u"Örnek bölüm 18:24’ten devam ediyor"_s);
        fixture.harness.find(u"usage-guide-primary"_s)->forceActiveFocus();
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(finished, kSlowMs);
        QVERIFY(!fixture.harness.find(u"usage-guide-counter"_s));
        QVERIFY(app->usageGuideWasSeen());
    }

    void usageGuideExamplesChangeOnlyTheGuide()
    {
        UsageGuideState guide(nullptr);
        QSignalSpy finished(&guide, &UsageGuideState::finished);
        guide.press(u"link"_s);
        QCOMPARE(guide.message(), u"Oynatma listesi adresini gir."_s);
        guide.go(3);
        QVERIFY(guide.message().isEmpty());
        guide.press(u"record"_s);
        QCOMPARE(guide.message(), u"Örnek kayıt başladı."_s);
        guide.press(u"record"_s);
        QCOMPARE(guide.message(), u"Örnek kayıt durdu."_s);
        guide.press(u"record"_s);
        guide.press(u"play"_s);
        guide.press(u"mute"_s);
        guide.longPress(u"card"_s);
        guide.go(2);
        QVERIFY(!guide.playing());
        QVERIFY(!guide.recording());
        QVERIFY(guide.muted());
        QVERIFY(guide.saved());
        QVERIFY(guide.message().isEmpty());
        guide.press(u"card"_s);
        QCOMPARE(guide.message(), u"Kartın üzerine basılı tut."_s);
        QCOMPARE(guide.cardLabel(), u"Listem’de"_s);
        guide.go(0);
        QVERIFY(!guide.canGoBack());
        guide.skip();
        QCOMPARE(finished.count(), 1);
    }

    void focusWrapperKeys_data()
    {
        QTest::addColumn<bool>("longPress");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("pressHandled");
        QTest::addColumn<bool>("repeatHandled");
        QTest::addColumn<bool>("releaseHandled");
        QTest::newRow("enter") << false << int(Qt::Key_Return) << true << false << false;
        QTest::newRow("keypad enter") << false << int(Qt::Key_Enter) << true << false << false;
        QTest::newRow("space") << false << int(Qt::Key_Space) << true << false << false;
        QTest::newRow("select") << false << int(Qt::Key_Select) << true << false << false;
        QTest::newRow("arrow") << false << int(Qt::Key_Down) << false << false << false;
        QTest::newRow("long-press enter") << true << int(Qt::Key_Return) << true << true << true;
        QTest::newRow("long-press arrow") << true << int(Qt::Key_Left) << false << false << false;
    }

    void focusWrapperKeys()
    {
        QFETCH(bool, longPress);
        QFETCH(int, key);
        QFETCH(bool, pressHandled);
        QFETCH(bool, repeatHandled);
        QFETCH(bool, releaseHandled);
        PreviewFocusState focus;
        focus.setFocused(true);
        focus.setLongPressEnabled(longPress);
        QSignalSpy activated(&focus, &PreviewFocusState::activated);
        QCOMPARE(focus.keyPressed(key, false), pressHandled);
        QCOMPARE(focus.keyPressed(key, true), repeatHandled);
        QCOMPARE(focus.keyReleased(key, false), releaseHandled);
        QCOMPARE(activated.count(), pressHandled ? 1 : 0);
    }

    void focusWrapperTellsALongHoldFromAPress()
    {
        PreviewFocusState focus;
        focus.setFocused(true);
        focus.setLongPressEnabled(true);
        focus.setHoldMs(40);
        QSignalSpy activated(&focus, &PreviewFocusState::activated);
        QSignalSpy longPressed(&focus, &PreviewFocusState::longPressed);

        focus.keyPressed(Qt::Key_Return, false);
        QTRY_COMPARE_WITH_TIMEOUT(longPressed.count(), 1, kSlowMs);
        focus.keyPressed(Qt::Key_Return, true);
        focus.keyReleased(Qt::Key_Return, false);
        QCOMPARE(activated.count(), 0);

        focus.keyPressed(Qt::Key_Return, false);
        focus.keyReleased(Qt::Key_Return, false);
        QCOMPARE(activated.count(), 1);

        focus.keyPressed(Qt::Key_Return, false);
        focus.setFocused(false);
        QTest::qWait(80);
        focus.keyReleased(Qt::Key_Return, false);
        QCOMPARE(longPressed.count(), 1);
        QCOMPARE(activated.count(), 1);
    }

    void loadingViewShowsItsCompactVariant()
    {
        test::ViewHarness harness;
        QQuickItem *loading = harness.load(
            u"VexaLoading"_s, { { u"message"_s, u"Bekleyin"_s }, { u"compact"_s, true } });
        QVERIFY(loading);
        QCOMPARE(harness.text(u"loading-message"_s), u"Bekleyin"_s);
        QQuickItem *message = harness.find(u"loading-message"_s);
        const qreal compactSize = message->property("font").value<QFont>().pixelSize();
        loading->setProperty("compact", false);
        QVERIFY(message->property("font").value<QFont>().pixelSize() > compactSize);
        QVERIFY(!harness.find(u"loading-progress"_s)->property("active").toBool());
    }
};

QTEST_MAIN(ViewsTest)
#include "views_test.moc"
