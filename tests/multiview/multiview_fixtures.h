#pragma once

// Catalogue items, a scripted engine factory and a hand-moved clock for the
// preview and multi-view controller tests.

#include "catalog/catalog_index.h"
#include "models/content_id.h"
#include "models/media_content.h"
#include "multiview/surface_engine.h"
#include "playback/playback_fixtures.h"

#include <QPointer>

namespace vexa::test {

inline MediaContent multiItem(const QString &title, const QString &kind = QStringLiteral("live"),
    const QString &uri = {}, const QString &group = QStringLiteral("Ulusal"))
{
    MediaContentFields fields;
    fields.title = title;
    fields.subtitle = group;
    fields.uri = uri.isEmpty() ? QStringLiteral("http://127.0.0.1:9/") + kind + u'/' + title : uri;
    fields.id = contentId(fields.uri.isEmpty() ? title : fields.uri);
    fields.mediaType = kind;
    fields.storedIsLive = kind == QStringLiteral("live");
    fields.isPlaylistEntry = true;
    return MediaContent(std::move(fields));
}

// Makes scripted engines and remembers every one it made.
struct EngineMaker
{
    QList<QPointer<ScriptedEngine>> made;
    int failOpens = 0;

    SurfaceEngineFactory factory()
    {
        return [this](const SurfaceEngineConfig &) {
            auto engine = std::make_unique<ScriptedEngine>();
            engine->failOpens = failOpens;
            made.append(engine.get());
            return std::unique_ptr<PlaybackEngine>(std::move(engine));
        };
    }

    ScriptedEngine *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
    int alive() const
    {
        int count = 0;
        for (const auto &engine : made)
            if (engine && !engine->isDisposed())
                ++count;
        return count;
    }
};

} // namespace vexa::test

namespace vexa::test {
// Takes the view out of its window and lets the window draw once more, so
// that the scene graph gives back the textures of the view's images before
// the window goes.
template <typename Harness> void releaseView(Harness &harness)
{
    delete harness.root;
    harness.root = nullptr;
    harness.window.update();
    QTest::qWait(100);
}

inline QCoro::Task<> doneTask()
{
    co_return;
}
} // namespace vexa::test
