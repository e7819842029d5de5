/*
 * Drives the parental settings page with clicks and keys, and checks both what the page shows and
 * what ParentalControls holds afterwards. ScreenFixture pushes the page and keeps its state
 * object, labels() reads the rows and manage() gets past the PIN. Tests of the lists load the
 * fixture record, register entries, call open() and then manage(); the first-PIN tests start
 * without a record. Saves and page changes finish later, so the tests poll for their outcome, and
 * wait for busy() to clear between clicks that save.
 */
#include "parental/parental_content_button_state.h"
#include "parental/parental_controls_screen_state.h"
#include "parental/parental_prompts.h"
#include "parental_view_fixture.h"

#include <QAbstractItemModelTester>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

const QString kPinTitle = u"Ebeveyn PIN’i"_s;

class ScreenFixture : public ParentalViewFixture
{
public:
    // The settings page pushed over the first page, as the menu opens it.
    bool open()
    {
        if (!load())
            return false;
        // The push stays pending while the page is open. Keeping it lets a test see that a lock
        // has closed the page.
        opened
            = vexa::test::start(Navigator::instance()->push(QVariant(u"ParentalControlsScreen"_s),
                { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) } }));
        if (!waitFor(u"parental-controls"_s))
            return false;
        // Taken from the page on top of the stack, so it must be read after the page has appeared;
        // null makes open() fail.
        screen = Navigator::instance()->currentPage()->findChild<ParentalControlsScreenState *>();
        // The page takes input once its transition has ended.
        return screen && QTest::qWaitFor([] {
            return !Navigator::instance()->stackView()->property("busy").toBool();
        });
    }

    // Reads the model and not the drawn items, so rows without a delegate count too. The order is
    // the model's own, which the tests compare as well.
    QStringList labels()
    {
        QStringList shown;
        ParentalRowsModel *rows = screen->rows();
        for (int row = 0; row < rows->rowCount(); ++row)
            shown.append(rows->index(row).data(ParentalRowsModel::LabelRole).toString());
        return shown;
    }

    // Needs a stored record and a locked page, as only then is the unlock button there to click.
    // Gives false if the PIN prompt or the management view does not appear.
    bool manage()
    {
        harness.click(harness.find(u"parental-unlock"_s));
        return answer(u"Ebeveyn PIN’i"_s, kPin) && waitFor(u"parental-manage"_s);
    }

    Pending<QVariant> opened;
    ParentalControlsScreenState *screen = nullptr;
};

// Five entries that give two source rows, s1 and s2, and four category rows: Aile, Aksiyon, Çizgi,
// and Diğer for the empty category of l1. e1 and e2 share the series Kuzey and so make one series
// row, while the last tab lists all five.
QList<ParentalEntry> catalogue()
{
    return {
        entry(u"m1"_s, u"Aile"_s, u"movie"_s, {}, u"s1"_s),
        entry(u"m2"_s, u"Aksiyon"_s, u"movie"_s, {}, u"s1"_s),
        entry(u"e1"_s, u"Çizgi"_s, u"series"_s, u"Kuzey"_s, u"s2"_s),
        entry(u"e2"_s, u"Çizgi"_s, u"series"_s, u"Kuzey"_s, u"s2"_s),
        entry(u"l1"_s, QString(), u"live"_s, {}, u"s2"_s),
    };
}

} // namespace

class ParentalControlsScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPinShowsTheRecoveryCodeOnceThenManages()
    {
        ScreenFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.open());
        QVERIFY(fixture.harness.find(u"parental-no-record"_s));
        QVERIFY(!fixture.harness.find(u"parental-lock-now"_s));
        QVERIFY(fixture.harness.hasFocus(u"parental-create-pin"_s));
        // Return is enough because the create button already has the focus when the page opens.
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"135790"_s));
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"135790"_s));
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s));
        QCOMPARE(fixture.harness.text(u"parental-recovery-code"_s).size(), 23);
        fixture.harness.press(Qt::Key_Return);
        // With false, waitFor() waits for the item to disappear. The management view then follows
        // without another PIN prompt.
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s, false));
        QVERIFY(fixture.waitFor(u"parental-manage"_s));
        QVERIFY(fixture.harness.find(u"parental-lock-now"_s));
        QVERIFY(fixture.parental.controls->enabled());
        // No entries were registered, so the list is empty even though the page is unlocked.
        QVERIFY(fixture.harness.find(u"parental-empty"_s));
    }

    void differentPinsChangeNothing()
    {
        ScreenFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.open());
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"135790"_s));
        // Differs from the first PIN in the last digit only, which must be enough to reject the
        // pair and store no record.
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"135791"_s));
        QTRY_COMPARE(fixture.screen->notice(), u"PIN’ler aynı değil. Tekrar deneyin."_s);
        QVERIFY(!fixture.parental.controls->hasRecord());
        QVERIFY(fixture.harness.find(u"parental-no-record"_s));
    }

    // A new PIN replaces the old one at once and comes with a new recovery
    // code, shown once.
    void changingThePinReplacesTheOldOne()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.open());
        QVERIFY(fixture.manage());
        fixture.harness.click(fixture.harness.find(u"parental-change-pin"_s));
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"246801"_s));
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"246801"_s));
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s));
        fixture.harness.press(Qt::Key_Return);
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s, false));
        QVERIFY(fixture.waitFor(u"parental-manage"_s));
        QVERIFY(fixture.parental.controls->enabled());
        // Ends the administrator session so that both attempts start from a locked state. The old
        // PIN must fail, and that one wrong try must not keep the new PIN from working.
        fixture.parental.controls->lock();
        QVERIFY(!fixture.parental.authenticate(kPin));
        QVERIFY(fixture.parental.authenticate(u"246801"_s));
    }

    void opensWithThePinAndClosesWhenTheWindowEnds()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.open());
        QVERIFY(fixture.harness.find(u"parental-unlock"_s));
        QVERIFY(fixture.manage());
        // Moves the fixture's clock one millisecond past the window instead of waiting in real
        // time. Nothing is clicked afterwards, so the page has to notice the end by itself within
        // the three seconds allowed.
        fixture.parental.clock += ParentalControls::kAdministratorWindowMs + 1;
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"parental-unlock"_s), 3000);
    }

    void tabsSearchAndRows()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        fixture.parental.controls->registerEntries(catalogue());
        QVERIFY(fixture.open());
        // Attached before the rows change, so unlocking, switching tabs and searching all run
        // under its model checks, and a broken row signal fails the test. Declared after the
        // fixture, it is destroyed before the model.
        QAbstractItemModelTester tester(
            fixture.screen->rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(fixture.manage());
        QTRY_COMPARE(
            fixture.labels(), (QStringList{ u"Aile"_s, u"Aksiyon"_s, u"Diğer"_s, u"Çizgi"_s }));
        QCOMPARE(fixture.harness.text(u"parental-row-0-subtitle"_s), u"Ev listesi s1 · Filmler"_s);

        fixture.harness.click(fixture.harness.find(u"parental-tab-0"_s));
        QTRY_COMPARE(fixture.labels(), (QStringList{ u"Ev listesi s1"_s, u"Ev listesi s2"_s }));
        QCOMPARE(fixture.harness.text(u"parental-row-0-subtitle"_s), u"Liste kilidi"_s);

        // e1 and e2 collapse into the single row Kuzey, since they have the same series and
        // source.
        fixture.harness.click(fixture.harness.find(u"parental-tab-2"_s));
        QTRY_COMPARE(fixture.labels(), QStringList{ u"Kuzey"_s });
        QCOMPARE(fixture.harness.text(u"parental-row-0-subtitle"_s), u"Ev listesi s2 · Diziler"_s);

        fixture.harness.click(fixture.harness.find(u"parental-tab-3"_s));
        QTRY_COMPARE(fixture.labels().size(), 5);
        // The search matches the source name as well as the label.
        QQuickItem *search = fixture.harness.find(u"parental-search-3"_s);
        QVERIFY(search);
        search->forceActiveFocus();
        // Sent as separate key presses so the text passes through the field itself. It is part of
        // the source name Ev listesi s1, so the two entries of s1 stay and the three of s2 go.
        for (char typed : QByteArrayLiteral("listesi s1"))
            QTest::keyClick(&fixture.harness.window, typed);
        QTRY_COMPARE(fixture.labels(), (QStringList{ u"m1"_s, u"m2"_s }));
        fixture.harness.click(fixture.harness.find(u"parental-tab-1"_s));
        // Switching tabs drops the search in the state as well as in the new tab's field;
        // otherwise the old text would go on filtering the categories.
        QCOMPARE(fixture.screen->searchText(), QString());
        QVERIFY(fixture.harness.find(u"parental-search-1"_s));
        QCOMPARE(fixture.harness.text(u"parental-search-1"_s), QString());
    }

    void locksGrantsAndTheChildView()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        const QList<ParentalEntry> entries = catalogue();
        fixture.parental.controls->registerEntries(entries);
        QVERIFY(fixture.open());
        QVERIFY(fixture.manage());
        // The clicks below go by row number and the checks by entry, so the order has to be
        // settled first: row 0 is Aile, entries[0], and row 1 is Aksiyon, entries[1].
        QTRY_COMPARE(fixture.labels().first(), u"Aile"_s);

        fixture.harness.click(fixture.harness.find(u"parental-row-0-lock"_s));
        QTRY_VERIFY(fixture.parental.controls->denied().contains(entries[0].categoryKey()));
        // A locked category is refused even while the administrator session is open; the temporary
        // grant below is what lets it through.
        QVERIFY(!fixture.parental.controls->allows(entries[0]));
        // The new lock can show in the controls before the page has finished its work, so the next
        // click waits for busy() to clear.
        QTRY_VERIFY(!fixture.screen->busy());
        QTRY_COMPARE(fixture.harness.find(u"parental-row-0-lock"_s)->property("toolTip").toString(),
            u"Kilidi kaldır"_s);

        fixture.harness.click(fixture.harness.find(u"parental-row-0-grant"_s));
        QTRY_COMPARE(fixture.screen->notice(),
            u"Geçici erişim açıldı. Uygulama arka plana geçince yeniden kilitlenir."_s);
        QVERIFY(fixture.parental.controls->allows(entries[0]));

        // The child view: categories get allow buttons; only allowed ones show.
        QTRY_VERIFY(!fixture.screen->busy());
        QVERIFY(!fixture.harness.find(u"parental-row-0-allow"_s));
        fixture.harness.click(fixture.harness.find(u"parental-child-mode"_s));
        QTRY_VERIFY(fixture.parental.controls->childMode());
        QTRY_VERIFY(fixture.harness.find(u"parental-row-1-allow"_s));
        QTRY_VERIFY(!fixture.screen->busy());
        fixture.harness.click(fixture.harness.find(u"parental-row-1-allow"_s));
        QTRY_VERIFY(
            fixture.parental.controls->allowedCategories().contains(entries[1].categoryKey()));
        QVERIFY(fixture.parental.controls->allows(entries[1]));
        // The child view refuses whatever was not allowed: Çizgi was never locked, yet entries[2]
        // is turned away, while Aksiyon passes because its category was just added.
        QVERIFY(!fixture.parental.controls->allows(entries[2]));

        // Protection off: the child view cannot be switched.
        QTRY_VERIFY(!fixture.screen->busy());
        fixture.harness.click(fixture.harness.find(u"parental-enabled"_s));
        QTRY_VERIFY(!fixture.parental.controls->enabled());
        QTRY_VERIFY(!fixture.harness.find(u"parental-child-mode"_s)->isEnabled());
    }

    void failedSaveShowsItsNotice()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        fixture.parental.controls->registerEntries(catalogue());
        QVERIFY(fixture.open());
        QVERIFY(fixture.manage());
        QTRY_COMPARE(fixture.labels().first(), u"Aile"_s);
        // Set only after the record has loaded and the PIN was accepted, so it is the save started
        // by the next click that meets the corrupt reads.
        fixture.parental.scripted.corruptReads = true;
        fixture.harness.click(fixture.harness.find(u"parental-row-0-lock"_s));
        QTRY_COMPARE(fixture.screen->notice(), u"Tercih güvenli olarak kaydedilemedi."_s);
    }

    void lockNowLeavesTheScreen()
    {
        ScreenFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.open());
        QVERIFY(fixture.manage());
        const int locks = fixture.parental.controls->lockRevision();
        fixture.harness.click(fixture.harness.find(u"parental-lock-now"_s));
        // The revision is compared without polling, so the lock must happen within the click
        // itself. Closing the page may take longer and is waited for.
        QCOMPARE(fixture.parental.controls->lockRevision(), locks + 1);
        QTRY_VERIFY(fixture.opened.done());
        QCOMPARE(Navigator::instance()->depth(), 1);
    }

    void lockButtonWithoutRecordOpensTheSettings()
    {
        ScreenFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.load(QByteArrayLiteral(R"(import QtQuick
import Vexa
Item {
    NavigatorStack { anchors.fill: parent; initialItem: Item {} }
    ParentalContentButton { app: null; x: 40; y: 40 }
}
)")));
        auto *lock = fixture.harness.root->findChild<ParentalContentButtonState *>();
        lock->setEntry(entry(u"f"_s, u"Aile"_s));
        // Without a record there is no PIN to ask for, so the lock button leads to the settings
        // page, where one can be created.
        fixture.harness.click(fixture.harness.find(u"parental-content-lock"_s));
        QVERIFY(fixture.waitFor(u"parental-no-record"_s));
    }

    void newPinStaysInForceWhenTheAskerIsGone()
    {
        ParentalViewFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.load());
        // Deleted by the write hook below, in the middle of storing the record, so nothing else
        // here may delete or use it.
        auto *asker = new QObject;
        // The asker goes while the new record is being stored.
        fixture.parental.scripted.onNextWrite = [asker] { delete asker; };
        Pending<bool> setting = vexa::test::start(setNewParentalPin(asker, {}));
        QVERIFY(fixture.answer(u"Yeni PIN oluştur"_s, u"135790"_s));
        QVERIFY(fixture.answer(u"PIN’i tekrar gir"_s, u"135790"_s));
        QTRY_VERIFY(setting.done());
        // The PIN is stored by then, so the task still reports success, but with the asker gone no
        // recovery code is shown.
        QVERIFY(setting.get());
        QVERIFY(!fixture.harness.find(u"parental-recovery-code"_s));
        // Locks first, so that authenticating shows the new PIN really is in force.
        fixture.parental.controls->lock();
        QVERIFY(fixture.parental.authenticate(u"135790"_s));
    }
};

QTEST_MAIN(ParentalControlsScreenTest)
#include "parental_controls_screen_test.moc"
