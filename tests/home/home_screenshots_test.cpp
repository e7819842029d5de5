#include "catalog/user_collections.h"
#include "home_fixture.h"
#include "library/recent_channels.h"
#include "support/gl_driver_pin.h"
#include "support/http_test_server.h"
#include "support/view_harness.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;
using namespace vexa;

constexpr int kSlowMs = 60000;

namespace {

void typeText(test::ViewHarness &view, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&view.window, c.toLatin1());
}

// A poster in one colour with its title, as a provider's artwork would be.
QByteArray poster(const QColor &colour, const QString &title, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    QLinearGradient shade(0, 0, 0, size.height());
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(260));
    painter.fillRect(image.rect(), shade);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(size.width() / 9);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(
        image.rect().adjusted(12, 12, -12, -12), Qt::AlignBottom | Qt::TextWordWrap, title);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class HomeScreenshotsTest : public QObject
{
    Q_OBJECT

private:
    static void save(test::ViewHarness &view, const QString &name)
    {
        QTest::qWait(1200);
        const QImage image = view.window.grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(QDir().mkpath(QStringLiteral(VEXA_SCREENSHOT_DIR)));
        QVERIFY(image.save(QDir(QStringLiteral(VEXA_SCREENSHOT_DIR)).filePath(name + u".png"_s)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        vexa::test::keepMetadataLookupsLocal();
    }
    void cleanupTestCase() { vexa::test::pinLoadedGlDrivers(); }

    void home_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("home-wide") << QSize(1280, 800);
        QTest::newRow("home-narrow") << QSize(720, 900);
    }

    void home()
    {
        QFETCH(QSize, size);
        test::HttpTestServer server;
        const QList<QColor> colours
            = { QColor(0x8e, 0x24, 0x4a), QColor(0x1f, 0x5f, 0x8b), QColor(0x2e, 0x7d, 0x32),
                  QColor(0x6a, 0x1b, 0x9a), QColor(0xbf, 0x5b, 0x04), QColor(0x00, 0x69, 0x6f) };
        const QList<test::GeneratedEntry> entries = test::generateEntries(400, 3);
        QList<MediaContent> items;
        int n = 0;
        for (const test::GeneratedEntry &entry : entries) {
            const QString path = u"/art/%1.png"_s.arg(n);
            const bool live = entry.kind == MediaKind::Live;
            server.reply(path,
                poster(colours.at(n % colours.size()), entry.title,
                    live ? QSize(240, 240) : QSize(240, 360)));
            MediaFromUriOptions options;
            options.title = entry.title;
            options.group = entry.group;
            options.live = live;
            options.playlistEntry = true;
            options.artworkUri = server.url(path).toString();
            options.epgId = entry.epgId;
            items.append(mediaFromUri(entry.uri, options));
            ++n;
        }
        test::HomeHarness h;
        h.store(items, test::makeSource(u"Saglayici"_s));
        for (const MediaContent &item : items) {
            if (item.isLive() && h.fixture.preferences.contains(u"x"_s) == false) {
                RecentChannels::record(h.fixture.preferences, item.id());
                if (RecentChannels::load(h.fixture.preferences).size() >= 4)
                    break;
            }
        }
        int saved = 0;
        for (const MediaContent &item : items) {
            if (!item.isLive() && saved < 3) {
                PlaybackProgress record;
                record.contentId = item.id();
                record.position = std::chrono::minutes(12 + 9 * saved);
                record.duration = std::chrono::minutes(95);
                record.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-saved * 60);
                test::await(h.fixture.progressStore->save(record));
                if (saved < 2)
                    test::await(h.fixture.services->collections()->toggleList(item.id()));
                ++saved;
            }
        }

        test::ViewHarness view(size);
        QVERIFY(
            view.load(u"HomeScreen"_s, { { u"app"_s, QVariant::fromValue(h.fixture.app.get()) } }));
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"home-page"_s), kSlowMs);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        save(view, name);

        view.find(u"library-menu"_s)->forceActiveFocus();
        view.press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"menu-parental"_s), kSlowMs);
        save(view, name + u"-menu"_s);
        view.press(Qt::Key_Escape);

        view.find(u"top-global-search"_s)->forceActiveFocus();
        typeText(view, u"gece"_s);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"top-search-panel"_s), kSlowMs);
        save(view, name + u"-search"_s);
        view.press(Qt::Key_Escape);

        // The browsing sections: films in the browser, then the categories.
        HomeScreenState *home = view.root->findChild<HomeScreenState *>();
        QVERIFY(home);
        home->chooseSideSection(3);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"catalog-browser"_s), kSlowMs);
        save(view, name + u"-films"_s);
        home->chooseSideSection(2);
        QTRY_VERIFY_WITH_TIMEOUT(view.find(u"desktop-category-layout-editor"_s), kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(!view.find(u"catalog-browser"_s), kSlowMs);
        save(view, name + u"-categories"_s);
    }
};

QTEST_MAIN(HomeScreenshotsTest)
#include "home_screenshots_test.moc"
