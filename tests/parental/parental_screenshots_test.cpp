/*
 * Brings the parental dialogs, the settings screen and the unavailable boundary into chosen states
 * and saves a picture of each. The states are reached through the real controls with a hand-moved
 * clock, and an item that belongs to the state is awaited before most pictures are taken. The
 * tests check that a state was reached and that its picture was written, but compare no pixels.
 */
#include "parental/parental_controls_screen_state.h"
#include "parental/parental_prompts.h"
#include "parental_view_fixture.h"
#include "support/gl_driver_pin.h"

#include <QDir>

using namespace Qt::StringLiterals;
using namespace vexa;
using namespace vexa::test;

namespace {

// Twenty seconds instead of the five that the QTRY macros wait by default, for the steps that
// follow a PIN check.
constexpr int kSlowMs = 20000;

// Leaves the window half a second to settle before it is grabbed. The result is false when the
// grab is empty, the directory cannot be made or the file cannot be written, so callers must check
// it.
bool save(ParentalViewFixture &fixture, const QString &name)
{
    QTest::qWait(500);
    const QImage image = fixture.harness.window.grabWindow();
    if (image.isNull() || !QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)))
        return false;
    return image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s));
}

// A catalogue as a family's two lists would give it.
QList<ParentalEntry> catalogue()
{
    const QString home = u"home"_s;
    const QString sport = u"sport"_s;
    auto make = [](QString id, QString source, QString sourceName, QString category, QString kind,
                    QString title, QString series = {}) {
        return ParentalEntry(
            ParentalEntry::Fields{ std::move(id), std::move(source), std::move(sourceName),
                std::move(title), std::move(category), std::move(kind), std::move(series) });
    };
    // The settings test picks entries by position: 0 is "Aile Filmleri", 2 is "Çizgi Film" and 4
    // is "Korku". New entries belong at the end, or those pictures will show other categories.
    // Entries 2 and 3 are two episodes of one series.
    return {
        make(
            u"1"_s, home, u"Ev Listesi"_s, u"Aile Filmleri"_s, u"movie"_s, u"Kayıp Deniz Feneri"_s),
        make(u"2"_s, home, u"Ev Listesi"_s, u"Aksiyon"_s, u"movie"_s, u"Gece Yarısı Takibi"_s),
        make(u"3"_s, home, u"Ev Listesi"_s, u"Çizgi Film"_s, u"series"_s,
            u"Minik Kaşifler S01E01"_s, u"Minik Kaşifler"_s),
        make(u"4"_s, home, u"Ev Listesi"_s, u"Çizgi Film"_s, u"series"_s,
            u"Minik Kaşifler S01E02"_s, u"Minik Kaşifler"_s),
        make(u"5"_s, home, u"Ev Listesi"_s, u"Korku"_s, u"movie"_s, u"Sisli Koridor"_s),
        make(u"6"_s, home, u"Ev Listesi"_s, u"Belgesel"_s, u"live"_s, u"Doğa Belgesel HD"_s),
        make(u"7"_s, sport, u"Spor Paketi"_s, u"Spor"_s, u"live"_s, u"Spor Arena 1"_s),
        make(u"8"_s, sport, u"Spor Paketi"_s, u"Haber"_s, u"live"_s, u"Gündem 24"_s),
    };
}

} // namespace

class ParentalScreenshotsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, after the last test function has run.
    void cleanupTestCase() { pinLoadedGlDrivers(); }

    void pinDialog()
    {
        ParentalViewFixture fixture;
        fixture.parental.loadFixture();
        QVERIFY(fixture.load());
        // The request is never answered, since the pictures are of the open dialog.
        start(requestParentalPin());
        QVERIFY(fixture.waitFor(u"parental-pin-dots"_s));
        // Four of six digits, so the picture shows filled and empty dots side by side.
        fixture.type(u"2468"_s);
        QVERIFY(save(fixture, u"parental-pin-dialog"_s));

        // Five wrong PINs in a row bring up the wait. Each round lets the dots empty first, so
        // that the next digits start a new entry.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QVERIFY(fixture.answer(u"Ebeveyn PIN’i"_s, u"111111"_s));
            QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"parental-pin-message"_s), kSlowMs);
            QTRY_COMPARE_WITH_TIMEOUT(
                fixture.harness.text(u"parental-pin-dots"_s), u"○○○○○○"_s, kSlowMs);
        }
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"parental-pin-wait"_s), kSlowMs);
        QVERIFY(save(fixture, u"parental-pin-dialog-blocked"_s));

        // One hour in milliseconds, well past the wait, so the recovery picture is taken with
        // entry possible again. Ten digits fill half of the twenty places.
        fixture.parental.clock += 3'600'000;
        fixture.harness.click(fixture.harness.find(u"parental-pin-switch"_s));
        fixture.type(u"0123456789"_s);
        QVERIFY(save(fixture, u"parental-pin-dialog-recovery"_s));
    }

    void recoveryCodeDialog()
    {
        ParentalViewFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.load());
        // The dialog is opened directly with a fixed code, because a code from a real recovery
        // would change the picture on every run.
        start(Navigator::instance()->showDialog(QVariant(u"ParentalRecoveryCodeDialog"_s),
            { { u"code"_s, u"48210937561029384756"_s } }));
        QVERIFY(fixture.waitFor(u"parental-recovery-code"_s));
        QVERIFY(save(fixture, u"parental-recovery-code"_s));
    }

    void settingsScreen()
    {
        ParentalViewFixture fixture;
        fixture.parental.load();
        QVERIFY(fixture.load());
        // The null app is passed as a typed QObject pointer, so the screen's property receives a
        // null object and not an undefined value.
        start(Navigator::instance()->push(QVariant(u"ParentalControlsScreen"_s),
            { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) } }));
        QVERIFY(fixture.waitFor(u"parental-no-record"_s));
        QVERIFY(save(fixture, u"parental-settings-no-record"_s));

        // Takes the first screen away, so that the one pushed below is built anew with the stored
        // record and the catalogue in place.
        Navigator::instance()->removeAboveFirst();
        fixture.parental.store(fixtureRecord());
        // The controls were already initialised in this test without a record. The record has to
        // be stored before this second call, or the screen would show the same state again.
        await(fixture.parental.controls->initialize(true));
        fixture.parental.controls->registerEntries(catalogue());
        start(Navigator::instance()->push(QVariant(u"ParentalControlsScreen"_s),
            { { u"app"_s, QVariant::fromValue<QObject *>(nullptr) } }));
        QVERIFY(fixture.waitFor(u"parental-unlock"_s));
        QVERIFY(save(fixture, u"parental-settings-locked"_s));

        QVERIFY(fixture.parental.authenticate());
        const QList<ParentalEntry> entries = catalogue();
        // Denies the "Korku" category, so the list shows a locked row among open ones.
        await(fixture.parental.controls->setDenied(entries[4].categoryKey(), true));
        QVERIFY(fixture.waitFor(u"parental-row-0"_s));
        QVERIFY(save(fixture, u"parental-settings"_s));

        // In child mode the allowed list decides, so two categories are let in to give the picture
        // both open and closed rows.
        await(fixture.parental.controls->setChildMode(true));
        await(fixture.parental.controls->setAllowed(entries[0].categoryKey(), true));
        await(fixture.parental.controls->setAllowed(entries[2].categoryKey(), true));
        QTest::qWait(200);
        QVERIFY(save(fixture, u"parental-settings-child-view"_s));
    }

    void boundaryUnavailable()
    {
        ParentalViewFixture fixture;
        // The preference says that a record exists while the secure store holds none. This
        // contradiction makes the boundary offer a retry, unlike the settings test, where both are
        // empty and the screen reports no record.
        fixture.parental.preferences->setBoolean(recordKey(), true);
        QVERIFY(fixture.load(QByteArrayLiteral(R"(import QtQuick
import Vexa
BoundarySlot { NavigatorStack { anchors.fill: parent; initialItem: Item {} } }
)")));
        QVERIFY(fixture.waitFor(u"parental-boundary-retry"_s));
        QVERIFY(save(fixture, u"parental-boundary-unavailable"_s));
    }
};

// Windows are shown and grabbed, so a GUI application is needed.
QTEST_MAIN(ParentalScreenshotsTest)
#include "parental_screenshots_test.moc"
