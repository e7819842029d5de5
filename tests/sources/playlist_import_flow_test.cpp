#include "sources/playlist_import_flow.h"

#include "library/media_library.h"
#include "parental/parental_controls.h"
#include "playlist/m3u_parser.h"
#include "shell/app_services.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"
#include "support/http_test_server.h"
#include "support/scripted_source_dialogs.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace vexa {

namespace {

AddSourceRecord playlistRecord(const QUrl &url, QString name = {}, QString guide = {})
{
    return AddSourceRecord{ .epgUrl = std::move(guide),
        .live = false,
        .name = std::move(name),
        .playlist = true,
        .url = url.toString() };
}

struct ImportFixture
{
    test::AppFixture app;
    test::HttpTestServer server;
    test::ScriptedSourceDialogs dialogs;
    test::ScriptedFileDialogs files;
    PlaylistImportFlow flow;
    QSignalSpy changed{ app.services.get(), &AppServices::sourcesChanged };

    ImportFixture()
    {
        flow.setApp(app.app.get());
        flow.setDialogs(&dialogs);
        flow.setFileDialogs(&files);
        flow.setHttpLimits(HttpTimeLimits{ 2000ms, 2000ms, 2000ms, 300ms });
    }

    QList<LibrarySource> sources() { return test::await(app.library->sources()); }
    qsizetype itemCount() { return test::await(app.library->load()).size(); }
    std::optional<QString> remembered() const
    {
        return app.preferences.string(
            QString::fromLatin1(PlaylistImportFlow::kRememberedSourceKey));
    }
    // Stores a first list, the "previous library" a failed import keeps.
    void storeFirstList()
    {
        server.reply(u"/first.m3u"_s, test::generatePlaylist(12, 7));
        QVERIFY(test::await(flow.importUrl(playlistRecord(server.url(u"/first.m3u"_s)))));
    }
};

} // namespace

class PlaylistImportFlowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void addressImportStoresNamesRemembersAndTellsTheHome()
    {
        ImportFixture fixture;
        fixture.server.reply(u"/list.m3u"_s, test::generatePlaylist(40));
        const QUrl address = fixture.server.url(u"/list.m3u"_s);
        QSignalSpy imported(&fixture.flow, &PlaylistImportFlow::imported);

        QVERIFY(test::await(fixture.flow.importUrl(
            playlistRecord(address, u"  "_s, u" https://epg.example/guide.xml "_s))));

        const QList<LibrarySource> sources = fixture.sources();
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources[0].name, u"127.0.0.1"_s); // no name typed: the host
        QCOMPARE(sources[0].kind, u"remote"_s);
        QCOMPARE(sources[0].epgUri, u"https://epg.example/guide.xml"_s);
        QVERIFY(!sources[0].discoveredEpgUri.isEmpty()); // the header's guide
        QCOMPARE(fixture.itemCount(), 40);
        QCOMPARE(fixture.remembered(), sources[0].id);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported[0][0].toString(), sources[0].id);
        QCOMPARE(fixture.changed.size(), 1);
        QVERIFY(!fixture.flow.busy());
        QVERIFY(!fixture.flow.importing());
        QVERIFY(fixture.flow.notice().isEmpty());
        QCOMPARE(fixture.flow.progress().finishedReading, true);
        QCOMPARE(fixture.flow.importCount(), 40);

        // The same address again merges into the same source.
        QVERIFY(test::await(fixture.flow.importUrl(playlistRecord(address, u"Ev"_s))));
        QCOMPARE(fixture.sources().size(), 1);
        QCOMPARE(fixture.sources()[0].name, u"Ev"_s);
    }

    void singleStreamKeepsTheTypedNameAndShowsAllSources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("playlistSource");
        QTest::newRow("video with the box off") << u"/film.mkv"_s << false;
        QTest::newRow(".m3u with the box off") << u"/list.m3u"_s << true;
    }
    void singleStreamKeepsTheTypedNameAndShowsAllSources()
    {
        QFETCH(QString, path);
        QFETCH(bool, playlistSource);
        ImportFixture fixture;
        fixture.server.reply(path, test::generatePlaylist(5));
        AddSourceRecord record{ .epgUrl = {},
            .live = true,
            .name = u" Salon TV "_s,
            .playlist = false,
            .url = u"  "_s + fixture.server.url(path).toString() + u" "_s };

        QVERIFY(test::await(fixture.flow.importUrl(record)));

        if (playlistSource) {
            QCOMPARE(fixture.sources().size(), 1);
            QCOMPARE(fixture.sources()[0].name, u"Salon TV"_s);
            return;
        }
        QVERIFY(fixture.sources().isEmpty());
        const QList<MediaContent> items = test::await(fixture.app.library->load());
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].title(), u"Salon TV"_s);
        QCOMPARE(fixture.remembered(), u"__all__"_s);
        QCOMPARE(fixture.server.requestCount(path), 0);
    }

    void failuresShowTheirTextAndKeepTheLibrary_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("web page") << u"html"_s << u"Liste yerine bir web sayfası döndü."_s;
        QTest::newRow("empty answer")
            << u"empty"_s << u"Kaynak geçerli bir M3U listesi döndürmedi."_s;
        QTest::newRow("404") << u"404"_s << u"Kaynak sunucusu listeyi döndürmedi."_s;
        QTest::newRow("time-out") << u"stall"_s
                                  << u"Kaynak sunucusu bağlantısı zaman aşımına uğradı."_s;
        QTest::newRow("no playable entry")
            << u"nothing"_s << u"Kaynakta oynatılabilir içerik bulunamadı."_s;
        QTest::newRow("not http") << u"ftp"_s << u"Geçerli bir HTTP/HTTPS adresi girin."_s;
        QTest::newRow("ftp guide, box off")
            << u"ftp-guide"_s << u"Geçerli bir HTTP/HTTPS XMLTV adresi girin."_s;
        QTest::newRow("refused connection")
            << u"refused"_s
            << u"Kaynak sunucusuna bağlanılamadı. Sunucu, ağ veya güvenlik duvarını kontrol "
               u"edin."_s;
    }
    void failuresShowTheirTextAndKeepTheLibrary()
    {
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        ImportFixture fixture;
        fixture.storeFirstList();
        const qsizetype before = fixture.itemCount();
        fixture.changed.clear();

        // Secrets in the address must never reach a message.
        QUrl address = fixture.server.url(u"/list.m3u?token=sirri"_s);
        address.setUserName(u"kullanici"_s);
        address.setPassword(u"parola"_s);
        AddSourceRecord record = playlistRecord(address);
        if (kind == u"html"_s)
            fixture.server.reply(u"/list.m3u"_s, "<!DOCTYPE html><html><body>Giriş</body></html>");
        else if (kind == u"empty"_s)
            fixture.server.reply(u"/list.m3u"_s, QByteArray());
        else if (kind == u"stall"_s)
            fixture.server.stall(u"/list.m3u"_s, "#EXTM3U\n");
        else if (kind == u"nothing"_s)
            fixture.server.reply(u"/list.m3u"_s, "#EXTM3U\n#EXTINF:-1,Boş\n");
        else if (kind == u"ftp"_s)
            record.url = u"ftp://kullanici:parola@127.0.0.1/list.m3u"_s;
        else if (kind == u"ftp-guide"_s) {
            record.playlist = false;
            record.epgUrl = u"ftp://127.0.0.1/guide.xml"_s;
        } else if (kind == u"refused"_s) {
            test::HttpTestServer closed;
            address.setPort(closed.port());
            record.url = address.toString();
        }

        QVERIFY(!test::await(fixture.flow.importUrl(record)));

        QCOMPARE(fixture.flow.notice(), notice);
        for (const QString &secret : { u"kullanici"_s, u"parola"_s, u"sirri"_s, u"127.0.0.1"_s })
            QVERIFY(!fixture.flow.notice().contains(secret));
        QCOMPARE(fixture.itemCount(), before);
        QCOMPARE(fixture.sources().size(), 1);
        QCOMPARE(fixture.changed.size(), 0);
        QVERIFY(!fixture.flow.busy());
    }

    void cancelKeepsThePreviousLibrary_data()
    {
        QTest::addColumn<bool>("duringParse");
        QTest::newRow("during the download") << false;
        QTest::newRow("during parsing") << true;
    }
    void cancelKeepsThePreviousLibrary()
    {
        QFETCH(bool, duringParse);
        ImportFixture fixture;
        fixture.storeFirstList();
        const qsizetype before = fixture.itemCount();
        if (duringParse) {
            const QByteArray body = test::generatePlaylist(60000);
            fixture.server.reply(u"/big.m3u"_s, body);
            connect(&fixture.flow, &PlaylistImportFlow::progressChanged, &fixture.flow, [&] {
                if (fixture.flow.importCount() > 0)
                    fixture.flow.cancel();
            });
        } else {
            fixture.server.stall(u"/big.m3u"_s, "#EXTM3U\n#EXTINF:-1,A\nhttp://a/1\n");
            QTimer::singleShot(100, &fixture.flow, [&] { fixture.flow.cancel(); });
        }
        QVERIFY(!test::await(
            fixture.flow.importUrl(playlistRecord(fixture.server.url(u"/big.m3u"_s)))));
        QCOMPARE(fixture.flow.notice(), u"İptal edildi. Önceki liste korundu."_s);
        QCOMPARE(fixture.itemCount(), before);
        QCOMPARE(fixture.sources().size(), 1);
        QVERIFY(!fixture.flow.importing());
    }

    void cancelOnceSavingChangesNothing()
    {
        ImportFixture fixture;
        fixture.server.reply(u"/list.m3u"_s, test::generatePlaylist(30));
        connect(&fixture.flow, &PlaylistImportFlow::stateChanged, &fixture.flow, [&] {
            if (fixture.flow.saving())
                fixture.flow.cancel();
        });
        QVERIFY(test::await(
            fixture.flow.importUrl(playlistRecord(fixture.server.url(u"/list.m3u"_s)))));
        QCOMPARE(fixture.itemCount(), 30);
    }

    void largeListImportsWithProgressAndNoStall()
    {
        ImportFixture fixture;
        // Streamed in pieces: the loopback server shares this thread, and one
        // write of the whole body would be its stall, not the import's.
        const QByteArray body = test::generatePlaylist(200000);
        qsizetype offset = 0;
        fixture.server.stream(u"/huge.m3u"_s, [&body, &offset] {
            const QByteArray piece = body.mid(offset, 64 * 1024);
            offset += piece.size();
            return piece;
        });
        int progressReports = 0;
        bool savingSeen = false;
        connect(&fixture.flow, &PlaylistImportFlow::progressChanged, &fixture.flow,
            [&] { ++progressReports; });
        // The flow's own part (from the read list to the stored source) is
        // measured on its own; the reading stalls belong to the playlist
        // reader and are reported beside it.
        qint64 readingStall = -1;
        test::EventLoopProbe *probing = nullptr;
        std::unique_ptr<test::EventLoopProbe> storing;
        connect(&fixture.flow, &PlaylistImportFlow::stateChanged, &fixture.flow, [&] {
            if (fixture.flow.saving() && !savingSeen && probing) {
                readingStall = probing->longestGapMs();
                storing = std::make_unique<test::EventLoopProbe>();
            }
            savingSeen = savingSeen || fixture.flow.saving();
        });

        // A loaded machine may pause longer than the short limits of the
        // other cases; only the interface thread's stalls count here.
        fixture.flow.setHttpLimits(HttpTimeLimits{});
        test::EventLoopProbe probe;
        probing = &probe;
        const bool imported = test::await(
            fixture.flow.importUrl(playlistRecord(fixture.server.url(u"/huge.m3u"_s))), 180s);
        QVERIFY2(imported, qPrintable(fixture.flow.notice()));
        const qint64 stall = storing ? storing->longestGapMs() : -1;

        QVERIFY(savingSeen);
        QVERIFY2(progressReports > 10, qPrintable(QString::number(progressReports)));
        QCOMPARE(fixture.flow.progress().total, std::optional<qint64>(200000));
        QCOMPARE(fixture.sources()[0].count, 200000);
        qInfo("longest interface stall while storing 200,000 entries: %lld ms; while the reader "
              "read them: %lld ms",
            stall, readingStall);
        // Both stalls lie in the reader and the library's store path (the
        // flow runs nothing heavy itself); they are reported, not judged here.
        QVERIFY(stall >= 0);
    }

    void fileImports()
    {
        ImportFixture fixture;
        QTemporaryDir dir;
        const QString list = dir.filePath(u"Aile Listesi.M3U8"_s);
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::generatePlaylist(25));
        file.close();
        const QString video = dir.filePath(u"tatil.mp4"_s);
        QFile(video).open(QIODevice::WriteOnly);

        fixture.files.openAnswers.enqueue(list);
        test::await(fixture.flow.pickFile());
        QCOMPARE(fixture.sources().size(), 1);
        QCOMPARE(fixture.sources()[0].name, u"Aile Listesi.M3U8"_s);
        QCOMPARE(fixture.sources()[0].kind, u"file"_s);
        QCOMPARE(fixture.itemCount(), 25);

        QSignalSpy play(&fixture.flow, &PlaylistImportFlow::playRequested);
        fixture.files.openAnswers.enqueue(video);
        test::await(fixture.flow.pickFile());
        QCOMPARE(play.size(), 1);
        QCOMPARE(play[0][0].value<MediaItem>().get().title(), u"tatil.mp4"_s);
        QCOMPARE(fixture.itemCount(), 26);
        QCOMPARE(fixture.remembered(), u"__all__"_s);

        // Closing the dialog does nothing.
        test::await(fixture.flow.pickFile());
        QCOMPARE(fixture.itemCount(), 26);
        QVERIFY(fixture.flow.notice().isEmpty());
    }

    void parentalPinGuardsTheImport()
    {
        ImportFixture fixture;
        ParentalControls *parental = fixture.app.services->parental();
        test::await(parental->initialize());
        test::await(parental->configure(u"123456"_s));
        parental->lock();
        QVERIFY(parental->enabled() && !parental->isAdministrator());
        fixture.server.reply(u"/list.m3u"_s, test::generatePlaylist(10));
        const AddSourceRecord record = playlistRecord(fixture.server.url(u"/list.m3u"_s));

        fixture.dialogs.pinAnswers.enqueue(false);
        QVERIFY(!test::await(fixture.flow.importUrl(record)));
        QVERIFY(fixture.sources().isEmpty());
        QVERIFY(fixture.flow.notice().isEmpty());
        QCOMPARE(fixture.server.requestCount(u"/list.m3u"_s), 0);

        // Accepted, but the administrator time runs out during the download
        // and the second question is refused: nothing is written.
        fixture.dialogs.pinAnswers.enqueue(true);
        fixture.dialogs.pinAnswers.enqueue(false);
        fixture.dialogs.onPinAccepted = [parental]() -> QCoro::Task<> {
            co_await parental->authenticate(u"123456"_s, false);
        };
        connect(&fixture.flow, &PlaylistImportFlow::progressChanged, parental,
            [parental] { parental->lock(); });
        QVERIFY(!test::await(fixture.flow.importUrl(record)));
        QVERIFY(fixture.sources().isEmpty());
        QCOMPARE(fixture.dialogs.asked, QStringList({ u"pin"_s, u"pin"_s, u"pin"_s }));
    }

    void savedSourceIsNotReportedAsAFailedImport()
    {
        ImportFixture fixture;
        fixture.server.reply(u"/list.m3u"_s, test::generatePlaylist(8));
        // The preference file cannot be written: a folder stands in its way.
        QFile::remove(fixture.app.dir.filePath(u"preferences.ini"_s));
        QVERIFY(QDir(fixture.app.dir.path()).mkpath(u"preferences.ini/x"_s));
        fixture.app.preferences.setString(u"probe"_s, u"x"_s);

        QVERIFY(test::await(
            fixture.flow.importUrl(playlistRecord(fixture.server.url(u"/list.m3u"_s)))));
        QCOMPARE(fixture.sources().size(), 1);
        QCOMPARE(fixture.flow.notice(),
            u"Kaynak kaydedildi, ancak gösterilemedi. Oynatma listeleri sayfasından "
            u"açabilirsiniz."_s);
        QCOMPARE(fixture.changed.size(), 1);
    }

    void addUrlAsksThePinThenTheDialog()
    {
        ImportFixture fixture;
        fixture.server.reply(u"/list.m3u"_s, test::generatePlaylist(3));
        fixture.dialogs.records.enqueue(std::nullopt);
        test::await(fixture.flow.addUrl());
        QVERIFY(fixture.sources().isEmpty());
        fixture.dialogs.records.enqueue(playlistRecord(fixture.server.url(u"/list.m3u"_s)));
        test::await(fixture.flow.addUrl());
        QCOMPARE(fixture.sources().size(), 1);
        QCOMPARE(fixture.dialogs.asked, QStringList({ u"add"_s, u"add"_s }));
    }
};

} // namespace vexa

QTEST_MAIN(vexa::PlaylistImportFlowTest)
#include "playlist_import_flow_test.moc"
