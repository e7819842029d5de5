/*
 * Drives the parental PIN and recovery dialogs and the two lock buttons through a loaded QML view,
 * then checks both what is shown and what ParentalControls holds afterwards. The dialog tests put
 * the stored record in place, load the view, start a request as a pending task and then type,
 * click or press keys on items found by name. The task stays pending while the dialog is open, so
 * asked.done() tells an open dialog from an answered one. The button tests go the other way round:
 * a click opens the PIN dialog, and the outcome is read from the button state and the controls.
 */
#include "parental/parental_category_button_state.h"
#include "parental/parental_content_button_state.h"
#include "parental/parental_prompts.h"
#include "parental_view_fixture.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

// The apostrophe is the typographic one used in the dialog title. A plain one would not compare
// equal.
const QString kPinTitle = u"Ebeveyn PIN’i"_s;

// The content button has no entry yet, so its lock stays hidden until a test calls setEntry. The
// category button is fixed to "Aile" and "movie" and depends on the entries registered with the
// controls. The stack is there for the PIN dialog that a click opens.
const QByteArray kButtonsHost = QByteArrayLiteral(R"(import QtQuick
import Vexa
Item {
    NavigatorStack { anchors.fill: parent; initialItem: Item {} }
    Row {
        x: 40; y: 40; spacing: 20
        ParentalContentButton { app: null }
        ParentalCategoryButton { app: null; category: "Aile"; kind: "movie" }
    }
}
)");

} // namespace

class ParentalDialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rightPinIsAccepted()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        Pending<bool> asked = start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-dots"_s));
        QCOMPARE(fixture.harness.text(u"parental-pin-instruction"_s), u"6 haneli PIN girin."_s);
        QVERIFY(fixture.answer(kPinTitle, kPin));
        QTRY_VERIFY(asked.done());
        QVERIFY(asked.get());
        // An accepted PIN does more than answer the request: it leaves the controls in the
        // administrator state.
        QVERIFY(fixture.parental.controls->isAdministrator());
        // The false argument waits for the dots to go away, which shows that the dialog itself has
        // closed.
        QVERIFY(fixture.waitFor(u"parental-pin-dots"_s, false));
    }

    void entryRulesAndCancel()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        Pending<bool> asked = start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-dots"_s));
        QQuickItem *confirm = fixture.harness.find(u"parental-pin-confirm"_s);
        // Five of the six digits are not enough, so confirm stays disabled.
        fixture.type(u"12345"_s);
        QCOMPARE(fixture.harness.text(u"parental-pin-dots"_s), u"●●●●●○"_s);
        QVERIFY(!confirm->isEnabled());
        // Only one place is left for two digits. 12345 followed by 67 makes seven, yet six dots
        // are filled and confirm becomes available.
        fixture.type(u"67"_s);
        QCOMPARE(fixture.harness.text(u"parental-pin-dots"_s), u"●●●●●●"_s);
        QVERIFY(confirm->isEnabled());
        // One Backspace must bring the count to five. If the seventh digit had been kept out of
        // sight, six dots would still be filled here.
        fixture.harness.press(Qt::Key_Backspace);
        QCOMPARE(fixture.harness.text(u"parental-pin-dots"_s), u"●●●●●○"_s);
        // The keypad: "clear" empties, a digit appends.
        fixture.harness.click(fixture.harness.find(u"parental-digit-clear"_s));
        fixture.harness.click(fixture.harness.find(u"parental-digit-7"_s));
        QCOMPARE(fixture.harness.text(u"parental-pin-dots"_s), u"●○○○○○"_s);

        // Recovery mode and back clear the entry; the title follows the mode.
        fixture.harness.click(fixture.harness.find(u"parental-pin-switch"_s));
        QCOMPARE(fixture.harness.text(u"parental-pin-title"_s), u"Kurtarma kodu"_s);
        // A recovery code has twenty places against six for a PIN, and the 7 typed before the
        // switch is gone.
        QCOMPARE(fixture.harness.text(u"parental-pin-dots"_s), QString(20, u'○'));
        QCOMPARE(fixture.harness.text(u"parental-pin-switch"_s), u"PIN ile giriş"_s);
        fixture.harness.click(fixture.harness.find(u"parental-pin-switch"_s));
        QCOMPARE(fixture.harness.text(u"parental-pin-title"_s), kPinTitle);

        // Cancelling completes the request with false instead of leaving the caller waiting, and
        // no administrator session is opened.
        fixture.harness.press(Qt::Key_Escape);
        QTRY_VERIFY(asked.done());
        QVERIFY(!asked.get());
        QVERIFY(!fixture.parental.controls->isAdministrator());
    }

    void wrongPinsBackOffWithACountdown()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        Pending<bool> asked = start(requestParentalPin());
        // From the second round on, the message may still be the one left by the round before. The
        // emptied dots are therefore awaited too, so that the next digits do not join old ones.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QVERIFY(fixture.answer(kPinTitle, u"111111"_s));
            QTRY_COMPARE(fixture.harness.text(u"parental-pin-message"_s), u"Kod doğrulanamadı."_s);
            QTRY_COMPARE(fixture.harness.text(u"parental-pin-dots"_s), u"○○○○○○"_s);
        }
        QTRY_COMPARE(
            fixture.harness.text(u"parental-pin-wait"_s), u"30 saniye sonra tekrar deneyin."_s);
        // The correct PIN can be typed during the wait, but neither the button nor Return submits
        // it.
        fixture.type(kPin);
        QVERIFY(!fixture.harness.find(u"parental-pin-confirm"_s)->isEnabled());
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(!asked.done());

        // The clock is in milliseconds, so 30'000 covers the announced 30 seconds without the test
        // really waiting. The dialog has to notice the change by itself, hence the polling on the
        // next line.
        fixture.parental.clock += 30'000;
        QTRY_VERIFY(!fixture.harness.find(u"parental-pin-wait"_s));
        QVERIFY(fixture.harness.find(u"parental-pin-confirm"_s)->isEnabled());
        // The digits typed during the wait are still there, so Return alone is enough to submit
        // them.
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY(asked.done());
        QVERIFY(asked.get());
    }

    void recoveryCodeLeadsToANewPin()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        Pending<bool> asked = start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-switch"_s));
        fixture.harness.click(fixture.harness.find(u"parental-pin-switch"_s));
        // One request passes through three titles in turn: recovery code, new PIN, repeated PIN.
        // Naming the title each time checks the order of the steps as well as the input.
        QVERIFY(fixture.answer(u"Kurtarma kodu"_s, kRecoveryCode));
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"135790"_s));
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"135790"_s));

        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s));
        // Kept for the end of the test, where the new code must work as a credential and not just
        // look right.
        const QString shown = fixture.harness.text(u"parental-recovery-code"_s);
        QVERIFY2(QRegularExpression(u"^\\d{5} \\d{5} \\d{5} \\d{5}$"_s).match(shown).hasMatch(),
            qPrintable(shown));
        // Escape does not close the code; only its button does.
        fixture.harness.press(Qt::Key_Escape);
        QVERIFY(fixture.harness.find(u"parental-recovery-code"_s));
        QVERIFY(!asked.done());
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY(asked.done());
        QVERIFY(asked.get());

        // Ends the session opened by the recovery, so that the new PIN and the new recovery code
        // are both tried against locked controls. The spaces are for display only and are removed
        // before the code is entered.
        fixture.parental.controls->lock();
        QVERIFY(fixture.parental.authenticate(u"135790"_s));
        QVERIFY(fixture.parental.authenticate(QString(shown).remove(u' '), true));
    }

    void recoveryWithDifferentPinsLocksAgain()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        Pending<bool> asked = start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-switch"_s));
        fixture.harness.click(fixture.harness.find(u"parental-pin-switch"_s));
        // Read before the recovery code is entered, so that the difference counts the lock made
        // when the two PINs do not match.
        const int locks = fixture.parental.controls->lockRevision();
        QVERIFY(fixture.answer(u"Kurtarma kodu"_s, kRecoveryCode));
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"135790"_s));
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"135791"_s));
        QTRY_COMPARE(fixture.harness.text(u"parental-pin-message"_s),
            u"PIN’ler aynı değil. Tekrar deneyin."_s);
        QCOMPARE(fixture.harness.text(u"parental-pin-title"_s), u"Kurtarma kodu"_s);
        // The accepted recovery code had opened the way to a new PIN. The mismatch must close it
        // again with exactly one lock, and the dialog returns to asking for the code.
        QCOMPARE(fixture.parental.controls->lockRevision(), locks + 1);
        QVERIFY(!fixture.parental.controls->isAdministrator());
        QVERIFY(!asked.done());
        // The old PIN still works, so the abandoned recovery did not replace the stored
        // credentials.
        QVERIFY(fixture.parental.authenticate(kPin));
    }

    void contentButtonLocksTheWholeSeries()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        // Two episodes with different ids but the same series title. The button is given only the
        // first, and the second must be refused as well.
        const ParentalEntry first = entry(u"e1"_s, u"Çizgi"_s, u"series"_s, u"Dizi"_s);
        const ParentalEntry second = entry(u"e2"_s, u"Çizgi"_s, u"series"_s, u"Dizi"_s);
        fixture.parental.controls->registerEntries({ first, second });
        QVERIFY(fixture.load(kButtonsHost));
        auto *lock = fixture.harness.root->findChild<ParentalContentButtonState *>();
        QVERIFY(!fixture.harness.find(u"parental-content-lock"_s));
        lock->setEntry(first);
        QVERIFY(fixture.harness.find(u"parental-content-lock"_s));
        const int locks = fixture.parental.controls->lockRevision();

        fixture.harness.click(fixture.harness.find(u"parental-content-lock"_s));
        QVERIFY(fixture.answer(kPinTitle, kPin));
        // The button locks the controls again once it is done, so a revision one higher means the
        // denial is already recorded and can be checked without further polling.
        QTRY_COMPARE(fixture.parental.controls->lockRevision(), locks + 1);
        QVERIFY(fixture.parental.controls->denied().contains(first.seriesKey()));
        QVERIFY(!fixture.parental.controls->allows(second));
        QVERIFY(!fixture.parental.controls->isAdministrator());
    }

    void categoryButtonTogglesEverySource()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load(kButtonsHost));
        auto *lock = fixture.harness.root->findChild<ParentalCategoryButtonState *>();
        // Absence cannot be polled for, so the button gets a moment in which it could wrongly
        // appear.
        QTest::qWait(50);
        QVERIFY(!fixture.harness.find(u"parental-category-lock"_s));

        // Only a and b belong to the button, from sources s1 and s2, which gives two keys. The
        // third entry is spelled "aile" and the fourth is live, so neither may be counted or
        // locked.
        const ParentalEntry a = entry(u"a"_s, u"Aile"_s, u"movie"_s, {}, u"s1"_s);
        const ParentalEntry b = entry(u"b"_s, u"Aile"_s, u"movie"_s, {}, u"s2"_s);
        const ParentalEntry other = entry(u"c"_s, u"aile"_s, u"movie"_s, {}, u"s3"_s);
        const ParentalEntry live = entry(u"d"_s, u"Aile"_s, u"live"_s, {}, u"s4"_s);
        fixture.parental.controls->registerEntries({ a, b, other, live });
        fixture.parental.controls->lock(); // any change notification refreshes the button
        QTRY_VERIFY(fixture.harness.find(u"parental-category-lock"_s));
        QCOMPARE(lock->keys().size(), 2);
        QCOMPARE(lock->toolTip(), u"Ebeveyn kilidi"_s);

        fixture.harness.click(fixture.harness.find(u"parental-category-lock"_s));
        QVERIFY(fixture.answer(kPinTitle, kPin));
        QTRY_VERIFY(lock->locked());
        QCOMPARE(lock->toolTip(), u"Ebeveyn kilidini kaldır"_s);
        QVERIFY(!fixture.parental.controls->allows(a));
        QVERIFY(!fixture.parental.controls->allows(b));
        QVERIFY(fixture.parental.controls->allows(other));
        QVERIFY(fixture.parental.controls->allows(live));

        // The locked state can show before the operation has ended. Clicking while the button is
        // still busy would not test the unlocking reliably.
        QTRY_VERIFY(!lock->busy());
        fixture.harness.click(fixture.harness.find(u"parental-category-lock"_s));
        QVERIFY(fixture.answer(kPinTitle, kPin));
        QTRY_VERIFY(!lock->locked());
        QVERIFY(fixture.parental.controls->allows(a));
    }

    void failedLockShowsItsNotice()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        const ParentalEntry film = entry(u"f"_s, u"Aile"_s);
        fixture.parental.controls->registerEntries({ film });
        QVERIFY(fixture.load(kButtonsHost));
        auto *lock = fixture.harness.root->findChild<ParentalContentButtonState *>();
        lock->setEntry(film);
        // The verification's own write passes; the lock's write is not
        // read back as written.
        ScriptedSecureStore &store = fixture.parental.scripted;
        // The hook is emptied before it runs, so it can install a second one for the following
        // write. Write one is the PIN verification and only arms the next hook. Write two is the
        // lock, and from then on every value read back has an extra space at its end.
        store.onNextWrite
            = [&store] { store.onNextWrite = [&store] { store.corruptReads = true; }; };
        fixture.harness.click(fixture.harness.find(u"parental-content-lock"_s));
        QVERIFY(fixture.answer(kPinTitle, kPin));
        QTRY_COMPARE(lock->notice(), u"Kilit kaydedilemedi. Tekrar deneyin."_s);
        QVERIFY(fixture.waitFor(u"parental-notice-text"_s));
        QVERIFY(!fixture.parental.controls->allows(film)); // unavailable: fails closed
    }

    void recoveryCodeIsGroupedByFive()
    {
        // Twenty digits give four groups with three spaces between them and none after the last.
        QCOMPARE(groupRecoveryCode(u"01234567890123456789"_s), u"01234 56789 01234 56789"_s);
    }
};

// The tests show QML windows, so they need an application object with a GUI.
QTEST_MAIN(ParentalDialogsTest)
#include "parental_dialogs_test.moc"
