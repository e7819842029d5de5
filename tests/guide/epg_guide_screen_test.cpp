// The guide page and the schedule dialog: the now-and-next lines of each
// channel, the schedule rows, and both views offscreen over a small guide.

#include "guide/epg_guide_screen_state.h"
#include "models/content_id.h"
#include "shell/app_language.h"
#include "shell/navigator.h"
#include "support/app_fixture.h"
#include "support/view_harness.h"

#include <QDir>
#include <QGuiApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace vexa;

namespace {
// An upper bound in milliseconds for a view to appear or go. The waits poll and return as soon as
// their condition holds, so a slow machine gets time and only a failing run spends all 20 seconds.
constexpr int kSlowMs = 20000;

// 2026-03-14, UTC; the test runs with TZ=UTC.
QDateTime at(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 14), QTime(hour, minute), Qt::UTC);
}

// from and to are whole hours on the one fixed day, so they must stay within 0 to 23 and a
// programme built here cannot run past midnight.
EpgProgramme programme(
    const QString &channel, const QString &title, int from, int to, const QString &about = {})
{
    return EpgProgramme{ channel, title, about, at(from), at(to) };
}

// The tests lean on the shape of this day: TRT1.tr has a gap from 9 to 19, two programmes that
// meet at 20:00, and nothing after 22:00. Moving an hour changes the expected lines below.
EpgGuide fixtureGuide()
{
    return EpgGuide({
        programme(u"TRT1.tr"_s, u"Sabah Haberleri"_s, 7, 9, u"Günün ilk haberleri."_s),
        programme(u"TRT1.tr"_s, u"Ana Haber"_s, 19, 20, u"Akşam bülteni."_s),
        programme(u"TRT1.tr"_s, u"Gece Filmi"_s, 20, 22),
        programme(u"spor.tr"_s, u"Maç Önü"_s, 21, 22),
        programme(u"belgesel.tr"_s, u"Okyanuslar"_s, 10, 11),
    });
}

// The address comes from the title and the id from the address, so two channels with the same
// title would share an id. Titles must differ within a test, because rows are looked up by id. An
// empty epgId makes a channel without guide data.
MediaContent liveChannel(const QString &title, const QString &epgId)
{
    MediaContentFields fields;
    fields.title = title;
    fields.subtitle = u"Ulusal"_s;
    fields.uri = u"http://127.0.0.1:9/live/"_s + title;
    fields.id = contentId(fields.uri);
    fields.mediaType = u"live"_s;
    fields.storedIsLive = true;
    fields.isPlaylistEntry = true;
    fields.epgId = epgId;
    return MediaContent(std::move(fields));
}

// Takes the view out of its window and lets the window draw once more, so
// that the scene graph gives back the textures of its images first.
void releaseView(test::ViewHarness &harness)
{
    // The pointer is cleared so that the harness is not left holding a deleted item. update() only
    // asks for a frame; the wait runs the event loop so that the frame is drawn before the caller
    // goes on.
    delete harness.root;
    harness.root = nullptr;
    harness.window.update();
    QTest::qWait(100);
}

// Stands in for the real refresh and play handlers: scripts call note(), and the list keeps the
// calls in order, so a test can compare the whole sequence and notice an extra call.
class Recorder : public QObject
{
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void note(const QString &call) { calls << call; }
};

} // namespace

class EpgGuideScreenTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nowAndNextLines_data()
    {
        QTest::addColumn<QString>("epgId");
        QTest::addColumn<bool>("withGuide");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("expected");
        const QString none = u"Program bilgisi yok"_s;
        // At 19:30 Ana Haber (19 to 20) is running and Gece Filmi starts at 20:00, so both lines
        // appear, joined by a line break.
        QTest::newRow("running and next")
            << "TRT1.tr" << true << at(19, 30)
            << "Şimdi · 19:00  Ana Haber\nSıradaki · 20:00  Gece Filmi";
        // At 21:00 Gece Filmi is running and nothing follows it, so the text is one line with no
        // empty second one.
        QTest::newRow("id differs only in case")
            << "trt1.TR" << true << at(21) << "Şimdi · 20:00  Gece Filmi";
        QTest::newRow("in a gap only the next")
            << "TRT1.tr" << true << at(12) << "Sıradaki · 19:00  Ana Haber";
        // This row and the three after it reach the same fallback text by different ways: nothing
        // left to show, no guide at all, a channel with no guide id, and an id the guide does not
        // know.
        QTest::newRow("after the last programme") << "TRT1.tr" << true << at(23) << none;
        QTest::newRow("no guide") << "TRT1.tr" << false << at(19, 30) << none;
        QTest::newRow("no guide id") << "" << true << at(19, 30) << none;
        QTest::newRow("unknown channel") << "yok.tr" << true << at(19, 30) << none;
    }

    void nowAndNextLines()
    {
        QFETCH(QString, epgId);
        QFETCH(bool, withGuide);
        QFETCH(QDateTime, moment);
        // An absent guide is passed as nullopt, which is a different case from a guide that lacks
        // the channel.
        const std::optional<EpgGuide> guide
            = withGuide ? std::optional(fixtureGuide()) : std::nullopt;
        QTEST(epgNowNextText(liveChannel(u"Kanal"_s, epgId), guide, moment), "expected");
    }

    void rowsAndScheduleFromTheGuide()
    {
        MediaItemListModel channels;
        channels.setItems({ liveChannel(u"TRT 1"_s, u"TRT1.tr"_s), liveChannel(u"Yerel"_s, {}) });
        EpgGuideScreenState rows;
        // The clock is pinned to 19:30, inside Ana Haber, so the line counts below do not depend
        // on when the test runs.
        rows.setClock([] { return at(19, 30); });
        rows.setChannels(&channels);
        QCOMPARE(rows.rowCount(), 2);
        // Without a guide a row still has one line. After setGuide the same row answers 2, for now
        // and next, without the channels being set again.
        QCOMPARE(rows.index(0).data(EpgGuideScreenState::LineCountRole).toInt(), 1);
        rows.setGuide(EpgGuideValue(fixtureGuide()));
        QCOMPARE(rows.index(0).data(EpgGuideScreenState::LineCountRole).toInt(), 2);
        QCOMPARE(rows.index(1).data(EpgGuideScreenState::ProgrammeRole).toString(),
            u"Program bilgisi yok"_s);
        QCOMPARE(rows.index(0).data(EpgGuideScreenState::TitleRole).toString(), u"TRT 1"_s);

        EpgScheduleState schedule;
        // The id is in lower case while the fixture writes TRT1.tr, so the schedule must also
        // match without regard to case.
        schedule.setChannel(MediaItem(liveChannel(u"TRT 1"_s, u"trt1.tr"_s)));
        QCOMPARE(schedule.rowCount(), 0); // no guide yet
        schedule.setGuide(EpgGuideValue(fixtureGuide()));
        QCOMPARE(schedule.rowCount(), 3);
        // Short dates differ between locales, so the expected day is formatted at run time, with
        // the default locale when there is no AppLanguage instance.
        const QLocale locale
            = AppLanguage::instance() ? AppLanguage::instance()->locale() : QLocale();
        const QString day = locale.toString(QDate(2026, 3, 14), QLocale::ShortFormat);
        QCOMPARE(
            schedule.index(0).data(EpgScheduleState::TitleRole).toString(), u"Sabah Haberleri"_s);
        QCOMPARE(schedule.index(0).data(EpgScheduleState::DetailRole).toString(),
            day + u" · 07:00–09:00 • Günün ilk haberleri."_s);
        // Gece Filmi has no description, so the detail ends after the times, without the bullet
        // that the first row has.
        QCOMPARE(schedule.index(2).data(EpgScheduleState::DetailRole).toString(),
            day + u" · 20:00–22:00"_s);
        QVERIFY(!schedule.index(2).data(EpgScheduleState::HasDescriptionRole).toBool());
    }

    void guidePageAndScheduleDialog()
    {
        test::AppFixture fixture;
        Navigator navigator(nullptr);
        Navigator::setInstance(&navigator);
        test::ViewHarness harness;
        Recorder recorder;
        harness.engine.globalObject().setProperty(
            u"recorder"_s, harness.engine.newQObject(&recorder));
        // The recorder lives on the stack and has no parent, so the script engine could otherwise
        // take ownership and delete it during garbage collection.
        QQmlEngine::setObjectOwnership(&recorder, QQmlEngine::CppOwnership);
        harness.load(u"NavigatorStack"_s);

        MediaItemListModel channels;
        QList<MediaContent> list{ liveChannel(u"TRT 1"_s, u"TRT1.tr"_s),
            liveChannel(u"Spor Kanalı"_s, u"spor.tr"_s),
            liveChannel(u"Belgesel"_s, u"belgesel.tr"_s), liveChannel(u"Yerel Kanal"_s, {}) };
        channels.setItems(list);
        // Now is the real now: a guide around it shows running programmes.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Goes back to the start of the hour: at 14:37:20 it takes off 2240 seconds and gives
        // 14:00:00. Ana Haber therefore covers now and Gece Filmi comes next.
        const QDateTime hour = now.addSecs(-(now.time().minute() * 60 + now.time().second()));
        const EpgGuide guide({
            EpgProgramme{ u"TRT1.tr"_s, u"Ana Haber"_s, u"Günün özeti ve hava durumu."_s, hour,
                hour.addSecs(3600) },
            EpgProgramme{
                u"TRT1.tr"_s, u"Gece Filmi"_s, {}, hour.addSecs(3600), hour.addSecs(3 * 3600) },
            EpgProgramme{ u"spor.tr"_s, u"Maç Önü"_s, {}, hour.addSecs(1800), hour.addSecs(7200) },
        });
        // The pushed page's task is kept instead of awaited, so the test can go on and drive the
        // page while the task is pending.
        std::vector<QCoro::Task<QVariant>> running;
        running.push_back(navigator.push(u"EpgGuideScreen"_s,
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                { u"channels"_s, QVariant::fromValue(&channels) },
                { u"guide"_s, QVariant::fromValue(EpgGuideValue(guide)) },
                { u"message"_s, u"Rehber 2 kaynaktan yüklendi."_s },
                { u"refreshHandler"_s,
                    QVariant::fromValue(
                        harness.engine.evaluate(u"(function() { recorder.note('refresh') })"_s)) },
                { u"playHandler"_s,
                    QVariant::fromValue(harness.engine.evaluate(
                        u"(function(item) { recorder.note('play ' + item.title) })"_s)) } }));
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"epg-guide-screen"_s), kSlowMs);
        // Waits for the last of the four rows, as the page can exist before its list has made
        // them.
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"epg-row-"_s + list[3].id()), kSlowMs);
        QCOMPARE(harness.text(u"app-bar-title"_s), u"TV Rehberi"_s);
        QCOMPARE(harness.text(u"epg-message"_s), u"Rehber 2 kaynaktan yüklendi."_s);
        QVERIFY(!harness.find(u"epg-progress"_s));
        QVERIFY(harness.find(u"epg-refresh"_s)->isEnabled());

        // Keyboard: the first row plays on Enter; Right reaches its schedule.
        QTRY_VERIFY(harness.hasFocus(u"epg-row-"_s + list[0].id()));
        // Return on the focused row calls playHandler with that row's item, and the recorder notes
        // its title.
        harness.press(Qt::Key_Return);
        QTRY_COMPARE(recorder.calls, QStringList{ u"play TRT 1"_s });
        // Wherever Up leads from the first row, Down must bring the focus back to it.
        harness.press(Qt::Key_Up);
        harness.press(Qt::Key_Down);
        QVERIFY(harness.hasFocus(u"epg-row-"_s + list[0].id()));

        // Saving an image does not create folders, so the folder is made first. The pictures are
        // output to look at; no check compares them.
        QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR));
        harness.window.grabWindow().save(QStringLiteral(VEXA_SCREENSHOT_DIR "/guide-screen.png"));

        harness.press(Qt::Key_Right);
        QVERIFY(harness.hasFocus(u"epg-schedule-button"_s));
        harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"epg-schedule-close"_s), kSlowMs);
        QCOMPARE(harness.text(u"epg-schedule-title"_s), u"TRT 1"_s);
        QVERIFY(harness.find(u"epg-schedule-list"_s));
        QTRY_VERIFY(harness.hasFocus(u"epg-schedule-close"_s));
        QTest::qWait(300);
        harness.window.grabWindow().save(QStringLiteral(VEXA_SCREENSHOT_DIR "/guide-schedule.png"));
        // The dialog opens with the focus on its close button. Right moves to the button beside
        // it, and Return there closes the dialog and plays the channel, which is why a second play
        // call is expected.
        harness.press(Qt::Key_Right);
        harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.find(u"epg-schedule-close"_s), kSlowMs);
        QCOMPARE(recorder.calls, (QStringList{ u"play TRT 1"_s, u"play TRT 1"_s }));

        // A channel without programmes: the empty text, and Kapat closes.
        auto dialog = navigator.showDialog(u"EpgScheduleDialog"_s,
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                { u"channel"_s, QVariant::fromValue(MediaItem(list[3])) },
                { u"guide"_s, QVariant::fromValue(EpgGuideValue(guide)) } });
        // list[3] has no guide id, so the dialog shows its empty text although the guide itself
        // holds programmes.
        QTRY_VERIFY_WITH_TIMEOUT(harness.find(u"epg-schedule-empty"_s), kSlowMs);
        QCOMPARE(harness.text(u"epg-schedule-empty"_s), u"Bu kanal için program bilgisi yok."_s);
        QTRY_VERIFY(harness.hasFocus(u"epg-schedule-close"_s));
        harness.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!harness.find(u"epg-schedule-close"_s), kSlowMs);
        // Still two calls: closing with this button plays nothing.
        QCOMPARE(recorder.calls.size(), 2);

        // Pages go first, then the view, then the global instance. The channels, the app fixture
        // and the navigator are locals that the pages use, so the view must be gone before they
        // are destroyed.
        navigator.removeAboveFirst();
        releaseView(harness);
        Navigator::setInstance(nullptr);
    }

    void loadingDisablesRefreshAndKeepsTheList()
    {
        test::AppFixture fixture;
        test::ViewHarness harness;
        MediaItemListModel channels;
        channels.setItems({ liveChannel(u"TRT 1"_s, u"TRT1.tr"_s) });
        // The page is loaded directly, without a navigator, and gets neither guide nor message, so
        // the message item must be missing.
        QVERIFY(harness.load(u"EpgGuideScreen"_s,
            { { u"app"_s, QVariant::fromValue(fixture.app.get()) },
                { u"channels"_s, QVariant::fromValue(&channels) }, { u"loading"_s, true } }));
        QVERIFY(harness.find(u"epg-progress"_s));
        QVERIFY(!harness.find(u"epg-refresh"_s)->isEnabled());
        QVERIFY(!harness.find(u"epg-message"_s));
        // Loading must not empty the list: the channel stays, with the fallback text because there
        // is no guide yet.
        QCOMPARE(harness.find(u"epg-channels"_s)->property("count").toInt(), 1);
        QCOMPARE(harness.find(u"epg-row-programme"_s)->property("text").toString(),
            u"Program bilgisi yok"_s);
        releaseView(harness);
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before any window is made, and it outlives the test object
    // declared after it.
    QGuiApplication app(argc, argv);
    EpgGuideScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "epg_guide_screen_test.moc"
