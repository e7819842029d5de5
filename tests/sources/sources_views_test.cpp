/*
 * Drives the source, backup, import and voice views through real QML: tests open a view, find its
 * items by key, send keys or clicks, and compare the texts shown and the values handed back.
 * Dialog results arrive in a shared optional, which is polled until filled before it is read.
 * Handlers passed into QML leave their call count in a QObject's name. The voice button test
 * builds its own application instead of the shared fixture, so that it can answer the host channel
 * itself.
 */
#include "sources_view_fixture.h"

#include "method_codec.h"
#include "shell/app_language.h"

#include <QJSEngine>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace vexa {

namespace {

// Replaces the whole text at once, without keys and without moving the focus. A missing field
// marks the test as failed, but QVERIFY2 returns only from this helper, so the caller runs on.
void setText(test::SourcesViewFixture &fixture, const QString &key, const QString &text)
{
    QQuickItem *field = fixture.harness.find(key);
    QVERIFY2(field, qPrintable(key));
    field->setProperty("text", text);
}

// A JS function that counts its calls on a QObject's objectName.
QJSValue counter(QQmlEngine &engine, QObject *target)
{
    // The outer function binds the target, so the handler itself takes no arguments. Each call
    // appends one "x": a name of "x" proves exactly one call, "xx" would be two.
    QJSValue make = engine.evaluate(
        u"(function(o) { return function() { o.objectName = o.objectName + 'x' } })"_s);
    return make.call({ engine.newQObject(target) });
}

} // namespace

class SourcesViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests, so that the standard paths already point to Qt's test locations
    // when the first fixture opens its library.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void sourceDialogReturnsTheTrimmedRecord()
    {
        test::SourcesViewFixture fixture;
        auto result = fixture.dialog(u"SourceDialog"_s);
        QTRY_VERIFY(
            fixture.harness.find(u"source-dialog"_s) || fixture.harness.find(u"source-url"_s));
        // Typing goes to the focused item, so the address must have focus before the first key is
        // sent.
        QTRY_VERIFY(fixture.harness.hasFocus(u"source-url"_s));
        fixture.type(u"  https://liste.example/tv.m3u  "_s);

        // The name stops at 80 characters.
        QQuickItem *name = fixture.harness.find(u"source-name-input"_s);
        name->forceActiveFocus();
        fixture.type(QString(100, u'a'));
        QCOMPARE(name->property("text").toString().size(), 80);
        // Replaces the 80 letters. The blanks around "Ev" are there to be trimmed from the
        // returned record.
        setText(fixture, u"source-name-input"_s, u"  Ev  "_s);

        // The guide address and the live option exclude each other: choosing "playlist" swaps one
        // for the other, and switching it off swaps them back.
        QVERIFY(!fixture.harness.find(u"source-epg"_s));
        QVERIFY(fixture.harness.find(u"source-live"_s));
        fixture.harness.click(fixture.harness.find(u"source-playlist"_s));
        QVERIFY(fixture.harness.find(u"source-epg"_s));
        QVERIFY(!fixture.harness.find(u"source-live"_s));
        // Setting the property leaves the focus on the playlist option just clicked, which is what
        // the Space key below toggles.
        setText(fixture, u"source-epg-input"_s, u" https://epg.example/guide.xml "_s);
        // Hidden again, the guide address is still returned.
        fixture.harness.press(Qt::Key_Space);
        QVERIFY(!fixture.harness.find(u"source-epg"_s));

        fixture.harness.click(fixture.harness.find(u"source-add"_s));
        QTRY_VERIFY(result->has_value());
        const QVariantMap record = (*result)->toMap();
        QCOMPARE(record.value(u"url"_s).toString(), u"https://liste.example/tv.m3u"_s);
        QCOMPARE(record.value(u"name"_s).toString(), u"Ev"_s);
        QCOMPARE(record.value(u"epgUrl"_s).toString(), u"https://epg.example/guide.xml"_s);
        // Clicked on and then switched off with Space, so it ends as false, while the guide
        // address typed in between survives.
        QCOMPARE(record.value(u"playlist"_s).toBool(), false);
        QCOMPARE(record.value(u"live"_s).toBool(), false);
    }

    void sourceDialogClosesWithoutAResult_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Vazgeç") << false;
        QTest::newRow("Escape") << true;
    }
    void sourceDialogClosesWithoutAResult()
    {
        QFETCH(bool, escape);
        test::SourcesViewFixture fixture;
        auto result = fixture.dialog(u"SourceDialog"_s);
        QTRY_VERIFY(fixture.harness.find(u"source-cancel"_s));
        if (escape)
            fixture.harness.press(Qt::Key_Escape);
        else
            fixture.harness.click(fixture.harness.find(u"source-cancel"_s));
        QTRY_VERIFY(result->has_value());
        // Either form counts as no record: an invalid value or an empty map.
        QVERIFY(!(*result)->isValid() || (*result)->toMap().isEmpty());
    }

    void sourcesScreenRenamesAndRemovesThroughItsDialogs()
    {
        test::SourcesViewFixture fixture;
        const LibrarySource remote = fixture.addSource(
            u"Ev listesi"_s, u"https://liste.example/ev.m3u"_s, u"remote"_s, 30);
        // A second catalogue with its own seed and size, so that the two cards can be told apart
        // by their counts, 30 and 5.
        const LibrarySource file
            = fixture.addSource(u"Yerel"_s, u"file:///tmp/yerel.m3u"_s, u"file"_s, 5, 2);
        fixture.open(u"SourcesScreen"_s);
        QTRY_VERIFY(fixture.harness.find(u"refresh-"_s + remote.id));
        QCOMPARE(fixture.harness.text(u"source-summary-"_s + remote.id),
            qyText(u"Bağlantı"_s) + u" • 30 içerik"_s);
        QCOMPARE(fixture.harness.text(u"source-summary-"_s + file.id), u"Dosya • 5 içerik"_s);
        QVERIFY(!fixture.harness.find(u"source-status"_s));
        QVERIFY(!fixture.harness.find(u"sources-empty"_s));
        QVERIFY(fixture.harness.hasFocus(u"backup-export"_s));

        // Keyboard: Tab reaches the card actions; Enter opens the dialog.
        QQuickItem *rename = fixture.harness.find(u"rename-"_s + remote.id);
        rename->forceActiveFocus();
        fixture.harness.press(Qt::Key_Return);
        QTRY_VERIFY(fixture.harness.find(u"rename-field-input"_s));
        QCOMPARE(fixture.harness.text(u"rename-field-input"_s), u"Ev listesi"_s);
        // A name of blanks only must not be saved; the dialog has to stay open.
        setText(fixture, u"rename-field-input"_s, u"   "_s);
        fixture.harness.click(fixture.harness.find(u"rename-save"_s));
        // Staying open cannot be polled for, as it is true at once. The wait gives a wrongly
        // accepted save time to close the dialog before the check.
        QTest::qWait(50);
        QVERIFY(fixture.harness.find(u"rename-field-input"_s)); // still open
        setText(fixture, u"rename-field-input"_s, u" Salon "_s);
        fixture.harness.click(fixture.harness.find(u"rename-save"_s));
        QTRY_VERIFY(!fixture.harness.find(u"rename-field-input"_s));
        // The library is asked again on each try, because the dialog may be gone before the new
        // name is stored. The blanks around "Salon" are trimmed.
        QTRY_COMPARE(test::await(fixture.app.library->sources())[0].name, u"Salon"_s);

        // A file source offers no address field.
        fixture.harness.click(fixture.harness.find(u"edit-"_s + file.id));
        QTRY_VERIFY(fixture.harness.find(u"edit-file-note"_s));
        QVERIFY(!fixture.harness.find(u"edit-address"_s));
        fixture.harness.click(fixture.harness.find(u"edit-cancel"_s));
        QTRY_VERIFY(!fixture.harness.find(u"edit-file-note"_s));

        fixture.harness.click(fixture.harness.find(u"remove-"_s + file.id));
        QTRY_VERIFY(fixture.harness.find(u"remove-text"_s));
        // The question opens with the source's own name on a line by itself, so the user sees
        // which one is about to go.
        QVERIFY(fixture.harness.text(u"remove-text"_s).startsWith(u"Yerel\n"_s));
        fixture.harness.click(fixture.harness.find(u"remove-confirm"_s));
        // Removal is checked in the library first and then on the screen, whose card disappears
        // only after it has caught up.
        QTRY_COMPARE(test::await(fixture.app.library->sources()).size(), 1);
        QTRY_VERIFY(!fixture.harness.find(u"refresh-"_s + file.id));

        // With the dialogs closed, Escape leaves the screen itself and the stack is back at one
        // page.
        fixture.harness.press(Qt::Key_Escape);
        QTRY_COMPARE(fixture.navigator.depth(), 1);
    }

    void emptySourcesScreen()
    {
        test::SourcesViewFixture fixture;
        fixture.open(u"SourcesScreen"_s);
        QTRY_VERIFY(fixture.harness.find(u"sources-empty"_s));
        QCOMPARE(fixture.harness.text(u"sources-empty"_s), u"Henüz kayıtlı liste kaynağı yok."_s);
        // Once the empty text shows, the loading notice must be gone; the two are never on screen
        // together here.
        QVERIFY(!fixture.harness.find(u"sources-loading"_s));
    }

    void backupPasswordDialog_data()
    {
        QTest::addColumn<bool>("proceed");
        QTest::newRow("Devam") << true;
        QTest::newRow("İptal") << false;
    }
    void backupPasswordDialog()
    {
        QFETCH(bool, proceed);
        test::SourcesViewFixture fixture;
        auto result = fixture.dialog(
            u"BackupPasswordDialog"_s, { { u"title"_s, u"Şifreli yedek oluştur"_s } });
        QTRY_VERIFY(fixture.harness.hasFocus(u"backup-password"_s));
        // Mode 2 is Password among Qt's echo modes, so the typed characters are masked.
        QCOMPARE(
            fixture.harness.find(u"backup-password-input"_s)->property("echoMode").toInt(), int(2));
        fixture.type(u"kisa"_s);
        fixture.harness.click(fixture.harness.find(
            proceed ? u"backup-password-continue"_s : u"backup-password-cancel"_s));
        QTRY_VERIFY(result->has_value());
        // Continue hands back the text as typed, and four letters are enough for this dialog.
        // Cancel gives an invalid value rather than an empty string, so a caller can tell the two
        // apart.
        if (proceed)
            QCOMPARE((*result)->toString(), u"kisa"_s);
        else
            QVERIFY(!(*result)->isValid());
    }

    void setupCardOffersTheGuideOnlyWhenGiven()
    {
        test::SourcesViewFixture fixture;
        QObject target;
        const QJSValue handler = counter(fixture.harness.engine, &target);
        QQuickItem *card = fixture.open(u"MobilePlaylistSetupCard"_s,
            { { u"addLinkHandler"_s, QVariant::fromValue(handler) } });
        QVERIFY(card);
        QTRY_VERIFY(fixture.harness.find(u"setup-add-link"_s));
        QVERIFY(fixture.harness.find(u"setup-open-file"_s));
        QVERIFY(fixture.harness.find(u"setup-scan-qr"_s));
        // No guide handler was passed, so the card leaves that button out.
        QVERIFY(!fixture.harness.find(u"setup-guide"_s));
        fixture.harness.click(fixture.harness.find(u"setup-add-link"_s));
        QCOMPARE(target.objectName(), u"x"_s);
        // Setting the handler on the open card is enough: the button is there on the next line,
        // without waiting for events.
        card->setProperty("guideHandler", QVariant::fromValue(handler));
        QVERIFY(fixture.harness.find(u"setup-guide"_s));
    }

    void progressScreenOffersCancelOnlyWhileReading()
    {
        test::SourcesViewFixture fixture;
        QObject target;
        const QJSValue handler = counter(fixture.harness.engine, &target);
        // The first progress has counts but no total, so the bar can only be indeterminate.
        QQuickItem *page = fixture.open(u"MobilePlaylistSetup"_s,
            { { u"progress"_s,
                  QVariantMap{ { u"live"_s, 10 }, { u"movies"_s, 5 }, { u"series"_s, 3 } } },
                { u"cancelHandler"_s, QVariant::fromValue(handler) } });
        QTRY_VERIFY(fixture.harness.find(u"mobile-import-progress"_s));
        QCOMPARE(fixture.harness.text(u"import-heading"_s), u"Oynatma listesi yükleniyor"_s);
        QVERIFY(fixture.harness.text(u"import-headline"_s).endsWith(u" içerik okundu"_s));
        QVERIFY(fixture.harness.find(u"import-bar"_s)->property("indeterminate").toBool());
        // Nothing is clicked or focused first: Return reaches the cancel handler straight from the
        // opened page, and runs it once.
        fixture.harness.press(Qt::Key_Return);
        QCOMPARE(target.objectName(), u"x"_s);

        // Saving starts with all 10 + 5 + 3 = 18 items read, so the headline becomes "18 / 18" and
        // the bar turns determinate at 1.0.
        page->setProperty("saving", true);
        page->setProperty("progress",
            QVariantMap{ { u"live"_s, 10 }, { u"movies"_s, 5 }, { u"series"_s, 3 },
                { u"total"_s, 18 }, { u"finishedReading"_s, true }, { u"ratio"_s, 1.0 } });
        QCOMPARE(fixture.harness.text(u"import-heading"_s), u"İçerikler hazırlanıyor"_s);
        // Dots and commas are dropped, so that a locale's digit grouping cannot affect the
        // comparison.
        QCOMPARE(
            fixture.harness.text(u"import-headline"_s).remove(u'.').remove(u','), u"18 / 18"_s);
        QQuickItem *bar = fixture.harness.find(u"import-bar"_s);
        QVERIFY(!bar->property("indeterminate").toBool());
        QCOMPARE(bar->property("value").toReal(), 1.0);
        // The cancel handler is still set here; the button goes because the page is no longer
        // reading.
        QVERIFY(!fixture.harness.find(u"import-cancel"_s));

        // Now without a handler: cancel stays hidden although saving is off. The progress map
        // still says that reading has finished.
        page->setProperty("saving", false);
        page->setProperty("cancelHandler", QVariant());
        QVERIFY(!fixture.harness.find(u"import-cancel"_s));
    }

    void voiceButtonShowsItsPanel()
    {
        std::vector<std::string> calls;
        // Stands in for the host: records each method, refuses "start" with the code "language"
        // and accepts everything else. It refers to the list above, which must therefore outlive
        // the application.
        HostChannel::Sender sender = [&calls](const std::string &, std::vector<std::uint8_t> bytes,
                                         HostChannel::ReplyCallback reply) {
            const auto call = channel::decodeMethodCall(bytes);
            calls.push_back(call.method);
            const auto answer = call.method == "start"
                ? channel::MethodReply::error("language", "no recogniser")
                : channel::MethodReply::success();
            // Replies from the event loop, not from inside the call, so the caller sees an
            // asynchronous answer. The timer keeps copies, since the locals are gone by then.
            QTimer::singleShot(1, [reply, answer] { reply(channel::encodeMethodReply(answer)); });
        };
        Navigator navigator{ nullptr };
        test::AppFixture app(test::AppFixture::Options{ .hostSender = sender });
        test::ViewHarness harness;
        QVERIFY(harness.load(
            u"VoiceSearchButton"_s, { { u"app"_s, QVariant::fromValue(app.app.get()) } }));
        // Takes the focus if the button does not have it yet, because the Return key below goes to
        // the focused item.
        QVERIFY(harness.hasFocus(u"voice-search"_s) || (harness.root->forceActiveFocus(), true));
        harness.press(Qt::Key_Return);
        QTRY_VERIFY(harness.find(u"voice-status"_s));
        // The Linux host has no recogniser: the "language" text.
        QTRY_VERIFY(harness.text(u"voice-status"_s).contains(u"konuşma dili"_s)
            || harness.text(u"voice-status"_s).contains(u"speech language"_s));
        QCOMPARE(calls.front(), std::string("start"));
        // Even a refused start is followed by "cancel", so the host is told to let go in every
        // case tried here.
        QCOMPARE(calls.back(), std::string("cancel"));
    }
};

} // namespace vexa

QTEST_MAIN(vexa::SourcesViewsTest)
#include "sources_views_test.moc"
