/*
 * Drives the state object behind the sources screen against a real library database, a local HTTP
 * server and scripted dialogs. ScreenFixture stores one remote source with ten channels, and
 * open() then builds the screen on top of it. A test queues the dialog answers first, awaits an
 * action of the screen, and compares the message shown, the model row, the stored source and the
 * number of sourcesChanged signals. That signal is how the home screen learns of a change, so
 * failed, cancelled and refused actions must leave its count at zero.
 */
#include "sources/sources_screen_state.h"

#include "library/media_library.h"
#include "models/content_id.h"
#include "parental/parental_controls.h"
#include "shell/app_language.h"
#include "shell/app_services.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/http_test_server.h"
#include "support/scripted_source_dialogs.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

namespace {

// Builds an M3U list whose entries depend only on prefix and index: channels(2) gives "Kanal 0"
// and "Kanal 1" with paths ending in Kanal0.ts and Kanal1.ts. A shorter list is therefore the
// start of a longer one, so going from 10 to 7 entries removes exactly three.
QByteArray channels(int count, const QString &prefix = u"Kanal"_s)
{
    QByteArray body = "#EXTM3U\n";
    for (int i = 0; i < count; ++i) {
        body += "#EXTINF:-1 group-title=\"Ulusal\"," + (prefix + u' ' + QString::number(i)).toUtf8()
            + "\nhttp://127.0.0.1:9/live/" + prefix.toUtf8() + QByteArray::number(i) + ".ts\n";
    }
    return body;
}

// Member order matters. The spy needs app.services to exist, and members are destroyed in reverse,
// so the screen goes before the dialogs, the server and the app it uses.
struct ScreenFixture
{
    test::AppFixture app;
    test::HttpTestServer server;
    test::ScriptedSourceDialogs dialogs;
    test::ScriptedFileDialogs files;
    std::unique_ptr<SourcesScreenState> screen;
    QSignalSpy changed{ app.services.get(), &AppServices::sourcesChanged };

    LibrarySource remote;
    LibrarySource file;

    ScreenFixture()
    {
        // The reply must be in place before addSource(), which downloads the list at once.
        server.reply(u"/tv.m3u"_s, channels(10));
        remote = addSource(u"Ev"_s, server.url(u"/tv.m3u"_s).toString(), u"remote"_s, 10);
        // Signals from the setup are dropped, so the tests count just the ones their own actions
        // cause.
        changed.clear();
    }

    // Refreshing a source that is not stored yet also adds it, so no separate insert is needed.
    // The id is derived from the address, and the stored copy is returned on the assumption that
    // the newest source is last in the list.
    LibrarySource addSource(const QString &name, const QString &uri, const QString &kind, int count)
    {
        LibrarySource source;
        source.id = contentId(uri);
        source.name = name;
        source.uri = uri;
        source.kind = kind;
        auto token = std::make_shared<ImportCancellation>();
        test::await(app.library->refreshSource(source, token, {}));
        Q_UNUSED(count);
        return sources().constLast();
    }

    // setApp() comes last so the dialogs and the initial action are already set when the screen
    // gets access to the library. The call returns once loading has ended, or fails after the
    // default QTRY timeout.
    void open(QString id = {}, QString action = {})
    {
        screen = std::make_unique<SourcesScreenState>();
        screen->setDialogs(&dialogs);
        screen->setFileDialogs(&files);
        screen->setInitial(std::move(id), std::move(action));
        screen->setApp(app.app.get());
        QTRY_VERIFY(!screen->loading());
    }

    QList<LibrarySource> sources() { return test::await(app.library->sources()); }
    // Reads the library anew instead of the screen's model, so it shows what was really saved.
    // Callers that dereference the result directly rely on the source still being there.
    std::optional<LibrarySource> stored(const QString &id)
    {
        for (const LibrarySource &source : sources()) {
            if (source.id == id)
                return source;
        }
        return std::nullopt;
    }

    // Sets up a PIN and locks the controls again, so guarded actions have to ask. The scripted PIN
    // dialog merely returns an answer; the callback does the authentication that belongs to an
    // accepted PIN, without which the controls would stay locked.
    void protect()
    {
        ParentalControls *parental = app.services->parental();
        test::await(parental->initialize());
        test::await(parental->configure(u"123456"_s));
        parental->lock();
        dialogs.onPinAccepted = [parental]() -> QCoro::Task<> {
            co_await parental->authenticate(u"123456"_s, false);
        };
    }
};

} // namespace

class SourcesScreenStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects the standard paths, which keeps the test away from the user's own
    // settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void listsSourcesWithTheirLines()
    {
        ScreenFixture fixture;
        QTemporaryDir dir;
        const QString path = dir.filePath(u"liste.m3u"_s);
        QFile list(path);
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(channels(4, u"Dosya"_s));
        list.close();
        fixture.addSource(u"Yerel"_s, QUrl::fromLocalFile(path).toString(), u"file"_s, 4);
        fixture.open();
        QAbstractItemModelTester tester(fixture.screen->sources());

        SourceListModel *model = fixture.screen->sources();
        // The fixture's remote source was stored first and is row 0; the file source added here is
        // row 1.
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex first = model->index(0);
        QCOMPARE(first.data(SourceListModel::NameRole).toString(), u"Ev"_s);
        QCOMPARE(first.data(SourceListModel::SummaryRole).toString(),
            qyText(u"Bağlantı"_s) + u" • 10 içerik"_s);
        QCOMPARE(first.data(SourceListModel::GuideRole).toString(),
            u"Program rehberi: XMLTV adresi eklenmedi"_s);
        const QModelIndex second = model->index(1);
        QCOMPARE(second.data(SourceListModel::SummaryRole).toString(), u"Dosya • 4 içerik"_s);
        // The line about a missing programme guide belongs to remote sources; a file source leaves
        // it empty.
        QCOMPARE(second.data(SourceListModel::GuideRole).toString(), QString());
        QVERIFY(!fixture.screen->empty());

        // A file source is refreshed by reading its file again.
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Opening with WriteOnly truncates the file, so it now holds exactly six entries, and the
        // stored count must go from 4 to 6.
        list.write(channels(6, u"Dosya"_s));
        list.close();
        test::await(fixture.screen->refresh(fixture.screen->sources()->sources()[1]));
        QCOMPARE(fixture.stored(second.data(SourceListModel::SourceIdRole).toString())->count, 6);
    }

    void refreshReportsRemovedItemsAndTellsTheHome()
    {
        ScreenFixture fixture;
        fixture.open();
        // Channels 7, 8 and 9 are gone from the new list, which is the 3 in the expected message.
        fixture.server.reply(u"/tv.m3u"_s, channels(7));
        QList<qint64> counts;
        bool savingSeen = false;
        // saving() is true only for a moment during the refresh, so it has to be caught from the
        // signal. The comparison also holds the screen to a rule: whenever it reports a change,
        // busy() and busyId() must agree.
        connect(fixture.screen.get(), &SourcesScreenState::stateChanged, fixture.screen.get(), [&] {
            counts.append(fixture.screen->readCount());
            savingSeen = savingSeen || fixture.screen->saving();
            QCOMPARE(fixture.screen->busy(), fixture.screen->busyId() == fixture.remote.id);
        });

        test::await(fixture.screen->refresh(fixture.remote));

        QCOMPARE(fixture.screen->message(),
            u"Kaynak güncellendi. 3 eski içerik kaynaktan kalktı; izleme geçmişi korunuyor."_s);
        QVERIFY(savingSeen);
        QVERIFY(!fixture.screen->busy());
        QCOMPARE(fixture.changed.size(), 1);
        QCOMPARE(fixture.screen->sources()->sources()[0].count, 7);
    }

    void refreshFailureAndCancelKeepThePreviousList_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("404") << false;
        QTest::newRow("back while reading") << true;
    }
    void refreshFailureAndCancelKeepThePreviousList()
    {
        QFETCH(bool, cancel);
        ScreenFixture fixture;
        fixture.open();
        if (cancel) {
            // The server sends the header line and then nothing more, so the refresh stays in its
            // reading phase until it is cancelled.
            fixture.server.stall(u"/tv.m3u"_s, "#EXTM3U\n");
            // The timer must be started before the refresh is awaited, as it fires from the event
            // loop that runs during that wait. backRefused() is the screen's reaction to a back
            // press while it is busy, and it cancels the refresh.
            QTimer::singleShot(100, fixture.screen.get(), [&] {
                QVERIFY(fixture.screen->busy());
                fixture.screen->backRefused();
            });
        } else {
            fixture.server.reply(u"/tv.m3u"_s, "yok", 404);
        }
        test::await(fixture.screen->refresh(fixture.remote));

        QCOMPARE(fixture.screen->message(),
            cancel ? u"İptal edildi. Önceki liste korundu."_s
                   : u"Yenileme başarısız. Önceki liste korundu. Dosya erişimi kaybolduysa "
                     u"kaynağı yeniden ekleyin."_s);
        // A cancelled refresh is no failure: neither the message nor the row may be marked as
        // failed, while the 404 marks both.
        QCOMPARE(fixture.screen->messageFailed(), !cancel);
        // The old list must survive in both places, the count stored with the source and the ten
        // items themselves, and the home is not told.
        QCOMPARE(fixture.stored(fixture.remote.id)->count, 10);
        QCOMPARE(test::await(fixture.app.library->load()).size(), 10);
        QCOMPARE(fixture.changed.size(), 0);
        QVERIFY(!fixture.screen->busy());
        const QModelIndex row = fixture.screen->sources()->index(0);
        QCOMPARE(row.data(SourceListModel::FailedRole).toBool(), !cancel);
    }

    void renameTellsTheHome()
    {
        ScreenFixture fixture;
        fixture.open();
        // An empty optional stands for a closed dialog, and the stored name and signal count stay
        // as they were.
        fixture.dialogs.names.enqueue(std::nullopt); // "Vazgeç"
        test::await(fixture.screen->rename(fixture.remote));
        QCOMPARE(fixture.stored(fixture.remote.id)->name, u"Ev"_s);
        QCOMPARE(fixture.changed.size(), 0);

        fixture.dialogs.names.enqueue(u"Salon"_s);
        test::await(fixture.screen->rename(fixture.remote));
        QCOMPARE(fixture.stored(fixture.remote.id)->name, u"Salon"_s);
        QCOMPARE(fixture.screen->sources()->sources()[0].name, u"Salon"_s);
        // One signal in total, so the cancelled attempt before it added none.
        QCOMPARE(fixture.changed.size(), 1);
        QVERIFY(fixture.screen->message().isEmpty());
    }

    void editValidatesStoresAndTellsTheHome_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("guide");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("stored");
        // A bad guide address rejects the whole edit: the new name and the valid list address next
        // to it are not stored either.
        QTest::newRow("ftp guide")
            << u"https://yeni.example/tv.m3u"_s << u"ftp://127.0.0.1/guide.xml"_s
            << u"Geçerli bir HTTP/HTTPS adresi girin."_s << false;
        // The scheme is accepted but the host is empty, so looking at the prefix alone would not
        // catch it.
        QTest::newRow("no host") << u"http:///tv.m3u"_s << QString()
                                 << u"Geçerli bir HTTP/HTTPS adresi girin."_s << false;
        // The spaces around both addresses must be gone from the stored values, and the same holds
        // for the name " Yeni ad ".
        QTest::newRow("valid") << u" https://yeni.example/tv.m3u "_s
                               << u" https://yeni.example/guide.xml.gz "_s
                               << u"Kaydedildi. Yeni adresten içerik almak için Yenile’ye basın."_s
                               << true;
    }
    void editValidatesStoresAndTellsTheHome()
    {
        QFETCH(QString, address);
        QFETCH(QString, guide);
        QFETCH(QString, message);
        QFETCH(bool, stored);
        ScreenFixture fixture;
        fixture.open();
        fixture.dialogs.edits.enqueue(SourceDialogs::Edit{ u" Yeni ad "_s, address, guide });
        test::await(fixture.screen->edit(fixture.remote));

        QCOMPARE(fixture.screen->message(), message);
        QCOMPARE(fixture.screen->messageFailed(), !stored);
        // The source is still found under its old id although that id was derived from the old
        // address. Editing keeps the id and does not compute a new one.
        const LibrarySource after = *fixture.stored(fixture.remote.id);
        QCOMPARE(after.name, stored ? u"Yeni ad"_s : u"Ev"_s);
        // Comparing the equality with the flag checks both directions: the new address is there
        // after a valid edit and absent after a refused one.
        QCOMPARE(after.uri == u"https://yeni.example/tv.m3u"_s, stored);
        QCOMPARE(after.epgUri == u"https://yeni.example/guide.xml.gz"_s, stored);
        QCOMPARE(fixture.changed.size(), stored ? 1 : 0);
    }

    void storeFailuresSayWhatWasNotSaved()
    {
        ScreenFixture fixture;
        fixture.open();
        // The database is closed after the screen has loaded, so loading works and the failure
        // comes from the later writes.
        test::await(fixture.app.database->close());
        fixture.dialogs.names.enqueue(u"Salon"_s);
        test::await(fixture.screen->rename(fixture.remote));
        QCOMPARE(fixture.screen->message(), u"Kaynak adı kaydedilemedi."_s);
        // Without a confirmation remove() would stop at the question and never reach the closed
        // database.
        fixture.dialogs.confirmations.enqueue(true);
        test::await(fixture.screen->remove(fixture.remote));
        QCOMPARE(fixture.screen->message(), u"Kaynak kaldırılamadı."_s);
        QVERIFY(fixture.screen->messageFailed());
        QCOMPARE(fixture.changed.size(), 0);
    }

    void editStoreFailureIsNotAnAddressError()
    {
        ScreenFixture fixture;
        fixture.open();
        LibrarySource gone = fixture.remote;
        // The address passes validation, so the error can only come from storing: the id belongs
        // to no source and the database is closed. The message must then speak of saving, not of a
        // wrong address.
        gone.id = u"kayitsiz"_s;
        fixture.dialogs.edits.enqueue(
            SourceDialogs::Edit{ u"Ad"_s, u"https://yeni.example/tv.m3u"_s, QString() });
        test::await(fixture.app.database->close());
        test::await(fixture.screen->edit(gone));
        QCOMPARE(fixture.screen->message(), u"Değişiklikler kaydedilemedi."_s);
    }

    void removeAsksThenTellsTheHome()
    {
        ScreenFixture fixture;
        fixture.open();
        // Declining leaves the source in place; the single signal counted at the end comes from
        // the second, confirmed attempt.
        fixture.dialogs.confirmations.enqueue(false);
        test::await(fixture.screen->remove(fixture.remote));
        QCOMPARE(fixture.sources().size(), 1);

        fixture.dialogs.confirmations.enqueue(true);
        test::await(fixture.screen->remove(fixture.remote));
        QVERIFY(fixture.sources().isEmpty());
        QVERIFY(fixture.screen->empty());
        QCOMPARE(fixture.changed.size(), 1);
    }

    void pinGuardsChangesButNotRefresh()
    {
        ScreenFixture fixture;
        fixture.protect();
        fixture.open();
        // Refused PIN: no dialog, nothing changes, no message.
        fixture.dialogs.pinAnswers.append({ false, false, false });
        // These answers are queued although they must not be used. If the guard let an action
        // through, it would find a name or a confirmation, and the change would show in the checks
        // below.
        fixture.dialogs.names.enqueue(u"X"_s);
        fixture.dialogs.confirmations.enqueue(true);
        test::await(fixture.screen->rename(fixture.remote));
        test::await(fixture.screen->remove(fixture.remote));
        test::await(fixture.screen->exportBackup());
        // Three PIN questions and nothing else: after a refusal no name or confirmation dialog
        // follows.
        QCOMPARE(fixture.dialogs.asked, QStringList({ u"pin"_s, u"pin"_s, u"pin"_s }));
        QCOMPARE(fixture.sources().size(), 1);
        QVERIFY(fixture.screen->message().isEmpty());

        // Refresh asks nothing.
        fixture.dialogs.asked.clear();
        test::await(fixture.screen->refresh(fixture.remote));
        QVERIFY(fixture.dialogs.asked.isEmpty());

        // Accepted, but the administrator time ends while the dialog is open.
        ParentalControls *parental = fixture.app.services->parental();
        fixture.dialogs.pinAnswers.enqueue(true);
        // The hook locks the controls again before the scripted answer is given. The name
        // therefore arrives without permission, and both the stored name and the message must stay
        // as they were.
        fixture.dialogs.beforeAnswer = [parental] { parental->lock(); };
        // The refused rename never took "X" from the queue, so it is removed before the next name
        // is added.
        fixture.dialogs.names.clear();
        fixture.dialogs.names.enqueue(u"Geç kalan"_s);
        // The refresh above may have left a message, so the comparison is with that text and not
        // with an empty one.
        const QString before = fixture.screen->message();
        test::await(fixture.screen->rename(fixture.remote));
        QCOMPARE(fixture.stored(fixture.remote.id)->name, u"Ev"_s);
        QCOMPARE(fixture.screen->message(), before);

        // Accepted and still running: the rename is stored.
        fixture.dialogs.pinAnswers.enqueue(true);
        fixture.dialogs.beforeAnswer = {};
        fixture.dialogs.names.enqueue(u"Çocuk"_s);
        test::await(fixture.screen->rename(fixture.remote));
        QCOMPARE(fixture.stored(fixture.remote.id)->name, u"Çocuk"_s);
    }

    void initialActionRunsOnceForAnExistingSource()
    {
        ScreenFixture fixture;
        // No source has this id, so the removal must not start, neither on opening nor on the
        // explicit second load.
        fixture.open(u"yok"_s, u"remove"_s);
        test::await(fixture.screen->load());
        // That something does not happen cannot be polled for, so a short wait gives a wrongly
        // queued action time to show itself.
        QTest::qWait(50);
        QVERIFY(fixture.dialogs.asked.isEmpty());

        ScreenFixture second;
        // Declining keeps the source in the library. The second load finds it again, and only then
        // does the unchanged count show that the action ran just once.
        second.dialogs.confirmations.enqueue(false);
        second.open(second.remote.id, u"remove"_s);
        QTRY_COMPARE(second.dialogs.asked, QStringList({ u"remove:"_s + second.remote.id }));
        test::await(second.screen->load());
        QTest::qWait(50);
        QCOMPARE(second.dialogs.asked.size(), 1);
    }
};

} // namespace vexa

QTEST_MAIN(vexa::SourcesScreenStateTest)
#include "sources_screen_state_test.moc"
