// The record dialog and the capture sheet in a window, driven by keys and
// clicks as a viewer would.

#include "capture/player_capture_state.h"

#include "support/async_test.h"
#include "support/screen_fixture.h"

#include <QImage>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using vexa::PlayerCaptureState;
using vexa::test::await;
using vexa::test::ScreenFixture;

namespace {

constexpr int kSlowMs = 20000;

// A capture state with a prepared history of the given length. It borrows the preferences and the
// app from the fixture, so it must be created after the fixture and go before it.
struct Captures
{
    QTemporaryDir dir;
    // One entry for each call of the launcher: the program and its arguments joined by spaces. The
    // tests count these entries instead of starting anything.
    QStringList opened;
    // Declared last and so destroyed first, while the list its launcher writes to and the folder
    // its options point to still exist.
    std::unique_ptr<PlayerCaptureState> state;

    explicit Captures(ScreenFixture &fixture, int screenshots)
    {
        PlayerCaptureState::Options options;
        options.service.temporaryRoot = dir.filePath(u"tmp"_s);
        options.service.userProfile = dir.filePath(u"profile"_s);
        // The launcher keeps a pointer to this object, so the object has to stay where it was
        // built.
        options.service.launcher = [this](QString program, QStringList arguments) {
            opened << program + u' ' + arguments.join(u' ');
            return true;
        };
        state = std::make_unique<PlayerCaptureState>(
            &fixture.services.preferences, options, fixture.services.app.get());
        QStringList history;
        // For i = 2 the name becomes "Akşam haberleri 2-20261215-210002.jpg" and video is true,
        // since even numbers count as videos. The flag is independent of the .jpg ending, and all
        // entries share one location.
        for (int i = 0; i < screenshots; ++i) {
            history
                << uR"({"name":"Akşam haberleri %1-20261215-2100%2.jpg","location":"%3","video":%4})"_s
                       .arg(i)
                       .arg(i, 2, 10, QChar(u'0'))
                       .arg(dir.filePath(u"shot.jpg"_s))
                       .arg(i % 2 ? u"false"_s : u"true"_s);
        }
        fixture.services.preferences.setStringList(u"playback_capture_history_v1"_s, history);
        // Loading comes after the history is stored; the other way round the sheet would not see
        // these entries.
        QVERIFY(state->loadCaptures());
    }
};

} // namespace

class CaptureViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void recordDialogGivesTheTypedName()
    {
        ScreenFixture fixture;
        auto *result = fixture.open(u"RecordDialog"_s, { { u"title"_s, u"Konser"_s } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"record-name"_s), kSlowMs);
        QCOMPARE(fixture.harness.text(u"record-name"_s), u"Konser"_s);
        QCOMPARE(fixture.harness.find(u"record-name"_s)->property("maximumLength").toInt(), 64);
        // The field starts with the title in it. Selecting everything first makes the typed text
        // replace "Konser" instead of being added to it.
        QTest::keyClick(&fixture.harness.window, Qt::Key_A, Qt::ControlModifier);
        fixture.type(u"Maç özeti"_s);
        fixture.harness.click(fixture.harness.find(u"record-start"_s));
        // The task is moved out of the fixture to be awaited, so each opened dialog can give its
        // result once. The pointer is set anew by the next open.
        QCOMPARE(await(std::move(*result)).toString(), u"Maç özeti"_s);

        // Enter in the field confirms too; Escape gives nothing.
        result = fixture.open(u"RecordDialog"_s, { { u"title"_s, u"Film"_s } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"record-name"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Return);
        QCOMPARE(await(std::move(*result)).toString(), u"Film"_s);
        result = fixture.open(u"RecordDialog"_s, { { u"title"_s, u"Film"_s } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"record-name"_s), kSlowMs);
        fixture.harness.press(Qt::Key_Escape);
        // A cancelled dialog yields an invalid value, which a caller can tell apart from an empty
        // name.
        QVERIFY(!await(std::move(*result)).isValid());
    }

    void captureSheetShowsAnEmptyHistory()
    {
        ScreenFixture fixture;
        Captures captures(fixture, 0);
        fixture.open(u"CaptureSheet"_s,
            { { u"capture"_s, QVariant::fromValue(captures.state.get()) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.find(u"capture-sheet-empty"_s), kSlowMs);
        // The slot selects no language itself, so this comparison rests on the one the application
        // starts with.
        QCOMPARE(fixture.harness.text(u"capture-sheet-empty"_s), u"Henüz kayıt yok"_s);
        QCOMPARE(
            fixture.harness.text(u"capture-sheet-title"_s), u"Kayıtlar ve ekran görüntüleri"_s);
    }

    // A row reveals its file and the sheet stays open; rows are reached by
    // keys alone.
    void captureSheetRowsOpenTheirFiles()
    {
        ScreenFixture fixture;
        Captures captures(fixture, 3);
        fixture.open(u"CaptureSheet"_s,
            { { u"capture"_s, QVariant::fromValue(captures.state.get()) } }, true);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.harness.hasFocus(u"capture-row-0"_s), kSlowMs);
        QVERIFY(!fixture.harness.find(u"capture-sheet-empty"_s));
        const QQuickItem *sheet = fixture.harness.find(u"capture-sheet-list"_s);
        QVERIFY(sheet);
        fixture.harness.press(Qt::Key_Down);
        QVERIFY(fixture.harness.hasFocus(u"capture-row-1"_s));
        fixture.harness.press(Qt::Key_Return);
        // There is no waiting here: the launcher must have been called by the time the key press
        // returns, and exactly once.
        QCOMPARE(captures.opened.size(), 1);
        // Opening a file must not close the sheet. Only the Escape below does that, and the list
        // may take a moment to disappear.
        QVERIFY(fixture.harness.find(u"capture-sheet-title"_s));
        fixture.harness.press(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!fixture.harness.find(u"capture-sheet-list"_s), kSlowMs);
    }
};

QTEST_MAIN(CaptureViewsTest)
#include "capture_views_test.moc"
