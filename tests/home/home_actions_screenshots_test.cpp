// Pictures of the home's actions in a real window: the main menu over a
// catalogue with artwork, the set-up card of an empty library, the
// add-source dialog opened from it, the first import's progress and the
// start-up update prompt over the home.

#include "home_rig.h"
#include "online/update_channel.h"
#include "playlist/m3u_parser.h"
#include "support/catalog_generator.h"
#include "support/gl_driver_pin.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>

using namespace Qt::StringLiterals;
using namespace vexa;
using test::HomeRig;
using test::kSlowMs;

namespace {

// A poster in one colour with its title, as a provider's artwork would be.
QByteArray poster(const QColor &colour, const QString &title, QSize size)
{
    // A new QImage has undefined pixels; the gradient below covers all of them.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(260));
    painter.fillRect(image.rect(), shade);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    // Scales with the width: 240 pixels give letters of 26.
    font.setPixelSize(size.width() / 9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(12, 12, -12, -12), Qt::AlignBottom | Qt::TextWordWrap, title);
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A catalogue of every kind with posters served by the rig's server.
QList<MediaContent> illustrated(test::HttpTestServer &server)
{
    const QList<QColor> colours
        = { QColor(0x8e, 0x24, 0x4a), QColor(0x1f, 0x5f, 0x8b), QColor(0x2e, 0x7d, 0x32),
              QColor(0x6a, 0x1b, 0x9a), QColor(0xbf, 0x5b, 0x04), QColor(0x00, 0x69, 0x6f) };
    QList<MediaContent> items;
    int n = 0;
    for (const test::GeneratedEntry &entry : test::generateEntries(160, 5)) {
        const QString path = u"/art/%1.png"_s.arg(n);
        const bool live = entry.kind == MediaKind::Live;
        // Registered before the entry is stored, so the picture is there when a card asks for it.
        // Colours repeat after six entries; live channels get square pictures, the others upright
        // ones.
        server.reply(path,
            poster(colours.at(n % colours.size()), entry.title,
                live ? QSize(240, 240) : QSize(240, 360)));
        MediaFromUriOptions options;
        options.title = entry.title;
        options.group = entry.group;
        options.live = live;
        options.playlistEntry = true;
        // Points at the rig's own server, so the artwork can load only while that rig exists.
        options.artworkUri = server.url(path).toString();
        items.append(mediaFromUri(entry.uri, options));
        ++n;
    }
    return items;
}

// The name also serves as the id and as part of the path, so two sources in one library need
// different names.
LibrarySource source(const QString &name)
{
    LibrarySource source;
    source.uri = u"/media/"_s + name + u".m3u"_s;
    source.id = name;
    source.name = name;
    source.kind = u"file"_s;
    return source;
}

} // namespace

class HomeActionsScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    static void save(HomeRig &rig, const QString &name)
    {
        // Waiting with qWait keeps the event loop running, so artwork and animations can go on
        // before the window is grabbed.
        QTest::qWait(1200);
        const QImage image = rig.harness.window.grabWindow();
        // A failed check returns from this helper only; the test that called it goes on to its
        // next step.
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(
            QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(u"home-"_s + name + u".png"_s)));
    }

private Q_SLOTS:
    // Sends the standard paths to test locations, away from the user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void menuOverTheHome()
    {
        HomeRig rig;
        // Stored before the start, so the home opens on a filled library and not on the set-up
        // card.
        rig.store(illustrated(rig.server), source(u"Saglayici"_s));
        QVERIFY(rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"home-page"_s), kSlowMs);
        rig.harness.click(rig.find(u"library-menu"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"menu-language"_s), kSlowMs);
        save(rig, u"main-menu"_s);
        rig.harness.press(Qt::Key_Escape);
    }

    void emptyLibraryCardDialogAndFirstImport()
    {
        HomeRig rig;
        QVERIFY(rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"playlists-title"_s), kSlowMs);
        rig.harness.click(rig.find(u"playlists-all"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"mobile-playlist-setup-card"_s), kSlowMs);
        QVERIFY(rig.find(u"setup-guide"_s));
        save(rig, u"setup-card"_s);

        rig.harness.click(rig.find(u"setup-add-link"_s));
        // The typing below names no field, so the address field must have the focus first.
        QTRY_VERIFY_WITH_TIMEOUT(rig.harness.hasFocus(u"source-url"_s), kSlowMs);
        // A list that arrives slowly, so that the progress screen stays up.
        const QByteArray list = test::generatePlaylist(3000, 9);
        QList<QByteArray> pieces;
        // Cuts the list into at most 12 pieces: 1200 bytes would give 11 of 101 and one of 89. The
        // added 1 also keeps the step above zero for a list shorter than 12 bytes, where the loop
        // would otherwise never end.
        for (qsizetype at = 0; at < list.size(); at += list.size() / 12 + 1)
            pieces.append(list.mid(at, list.size() / 12 + 1));
        rig.server.chunked(u"/ev.m3u"_s, pieces, std::chrono::milliseconds(700));
        rig.type(rig.server.url(u"/ev.m3u"_s).toString());
        // Moves the focus by hand, or the name would be typed into the address field.
        rig.find(u"source-name-input"_s)->forceActiveFocus();
        rig.type(u"Ev listesi"_s);
        save(rig, u"add-source-dialog"_s);

        rig.harness.click(rig.find(u"source-add"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"mobile-import-progress"_s), kSlowMs);
        // Waits until the import is well under way, so that the picture shows a count between 500
        // and the full 3000.
        QTRY_VERIFY_WITH_TIMEOUT(rig.home->importCount() > 500, kSlowMs);
        save(rig, u"first-import"_s);
        // Both are needed: the page alone could appear before all 3000 entries are counted.
        QTRY_VERIFY_WITH_TIMEOUT(
            rig.find(u"home-page"_s) && rig.home->itemCount() == 3000, kSlowMs);
        save(rig, u"after-first-import"_s);
    }

    void updatePromptOverTheHome()
    {
        // Declared before the rig and so destroyed after it, because the factory below refers to
        // it by reference.
        test::update_channel::Channel channel;
        HomeRig rig;
        // These two settings are static, so they must be in place before the rig starts its home
        // state.
        HomeScreenState::setStartupUpdateCheckDefault(true);
        HomeScreenState::setUpdateServiceFactory([&channel] { return channel.service(); });
        rig.store(illustrated(rig.server), source(u"Saglayici"_s));
        QVERIFY(rig.start());
        QTRY_VERIFY_WITH_TIMEOUT(rig.find(u"update-screen"_s), kSlowMs);
        QCOMPARE(rig.find(u"update-screen"_s)->property("prompt").toBool(), true);
        save(rig, u"update-prompt"_s);
        // Puts the static settings back, as they would otherwise carry over to later home states,
        // with a factory that refers to a channel already gone.
        HomeScreenState::setStartupUpdateCheckDefault(false);
        HomeScreenState::setUpdateServiceFactory({});
    }
};

QTEST_MAIN(HomeActionsScreenshotsTest)
#include "home_actions_screenshots_test.moc"
