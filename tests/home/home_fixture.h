#pragma once

// A home state over a real encrypted library, with an opener that records
// which page or dialog would open with which inputs and answers as the test
// scripts it, and a PIN check the test answers.

#include "home/home_screen_state.h"
#include "library/media_library.h"
#include "models/content_id.h"
#include "online/free_metadata_service.h"
#include "playlist/m3u_parser.h"
#include "support/app_fixture.h"
#include "support/async_test.h"
#include "support/catalog_generator.h"

#include <QTest>

#include <functional>
#include <memory>

namespace vexa::test {

struct OpenedPage
{
    QString name;
    QVariantMap properties;
    bool dialog = false;
};

inline QCoro::Task<QVariant> readyAnswer(QVariant value)
{
    co_return value;
}

inline QCoro::Task<bool> readyPin(bool value)
{
    co_return value;
}

inline LibrarySource makeSource(const QString &name, const QString &kind = QStringLiteral("file"),
    std::optional<QDateTime> updatedAt = std::nullopt)
{
    LibrarySource source;
    source.uri = kind == QStringLiteral("file")
        ? QStringLiteral("/media/") + name + QStringLiteral(".m3u")
        : QStringLiteral("http://127.0.0.1:9/") + name + QStringLiteral(".m3u");
    source.id = contentId(source.uri);
    source.name = name;
    source.kind = kind;
    source.updatedAt = updatedAt;
    return source;
}

// Metadata look-ups of cards that gain focus go to a closed loopback port.
inline void keepMetadataLookupsLocal()
{
    FreeMetadataOptions options = defaultFreeMetadataOptions();
    options.wikidataApi = QUrl(QStringLiteral("http://127.0.0.1:9/w/api.php"));
    options.tvmaze.apiBase = QUrl(QStringLiteral("http://127.0.0.1:9/"));
    HomeScreenState::setDefaultMetadataOptions(options);
}

class HomeHarness
{
public:
    HomeHarness()
    {
        HomeScreenState::setStartupUpdateCheckDefault(false);
        keepMetadataLookupsLocal();
    }

    // Stores items as the members of a source.
    void store(const QList<MediaContent> &items, const LibrarySource &source)
    {
        await(fixture.library->importItems(items, source), std::chrono::minutes(5));
    }

    HomeScreenState *start(bool waitForLoad = true)
    {
        home = std::make_unique<HomeScreenState>();
        home->setOpener([this](QString name, QVariantMap properties, bool dialog) {
            OpenedPage page{ std::move(name), std::move(properties), dialog };
            opened.append(page);
            return readyAnswer(answer ? answer(page) : QVariant());
        });
        home->setPinCheck([this] {
            ++pinAsked;
            return readyPin(pinAnswer);
        });
        HomeScreenState::Timing timing;
        timing.frame = std::chrono::milliseconds(1);
        timing.searchDelay = std::chrono::milliseconds(30);
        timing.refreshLimit = refreshLimit;
        home->setTiming(timing);
        home->setUpdateCheckEnabled(false);
        home->setApp(fixture.app.get());
        if (waitForLoad)
            settle();
        return home.get();
    }

    // Waits until the load and every follow-up it started have ended.
    void settle(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        (void)QTest::qWaitFor(
            [this] { return !home->initialLoading() && !home->switchingSource(); },
            int(limit.count()));
        QTest::qWait(50);
    }

    QStringList openedNames() const
    {
        QStringList names;
        for (const OpenedPage &page : opened)
            names.append(page.name);
        return names;
    }

    AppFixture fixture;
    std::unique_ptr<HomeScreenState> home;
    QList<OpenedPage> opened;
    std::function<QVariant(const OpenedPage &)> answer;
    int pinAsked = 0;
    bool pinAnswer = false;
    std::chrono::milliseconds refreshLimit{ 45000 };
};

} // namespace vexa::test
