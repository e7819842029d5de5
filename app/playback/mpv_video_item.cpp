/*
 * Shows an mpv player's picture inside a Qt Quick scene, split between the item and its window's
 * pacer on the interface thread and the renderer, which owns the mpv render context, on the render
 * thread. An engine callback is posted to the item, which asks the pacer; the pacer calls update()
 * at once or when its timer fires, and the scene graph then runs synchronize() and render(). The
 * core handle and the painted flag cross between the threads in synchronize(), while Qt blocks the
 * interface thread. After a draw the renderer posts countFrame() back.
 */
#include "playback/mpv_video_item.h"

#include "playback/frame_pacer.h"

#include <QSGSimpleTextureNode>

#include <QElapsedTimer>
#include <QHash>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace vexa {
namespace {

// Looks names up in the context current on the calling thread and gives null when there is none.
// makeContext() therefore has to run inside the renderer's callbacks, where Qt keeps the scene
// graph's context current.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Lives as long as the render context; the engine calls back on its own
// threads, so the only thing done there is posting to the item.
struct UpdateTarget
{
    QPointer<MpvVideoItem> item;
};

void requestUpdate(void *context)
{
    QPointer<MpvVideoItem> item = static_cast<UpdateTarget *>(context)->item;
    QMetaObject::invokeMethod(
        item.data(),
        [item] {
            if (item)
                item->requestFrame();
        },
        Qt::QueuedConnection);
}

} // namespace

// One per window with pictures: draws their frames at the pace of the
// fastest, so that four pictures do not composite the window four times.
class MpvVideoItem::WindowPacer final : public QObject
{
public:
    // Finds the pacer by object name among the window's direct children and makes it on first use,
    // so the window owns it and its items share it. The cast relies on nothing else under the
    // window carrying that name.
    static WindowPacer *of(QQuickWindow *window)
    {
        static const QString name = QStringLiteral("vexa-frame-pacer");
        if (QObject *found = window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return static_cast<WindowPacer *>(found);
        auto *pacer = new WindowPacer(window);
        pacer->setObjectName(name);
        return pacer;
    }

    void request(MpvVideoItem *item)
    {
        // The raw pointer is only a key for the pacer; the guarded pointer stored under it is what
        // draw() follows. The timer is armed again afterwards because a request can move the next
        // deadline.
        m_items.insert(item, item);
        draw(m_pacer.request(item, now()));
        arm();
    }
    void remove(MpvVideoItem *item)
    {
        m_pacer.remove(item);
        m_items.remove(item);
        arm();
    }

private:
    explicit WindowPacer(QQuickWindow *window)
        : QObject(window)
    {
        m_clock.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            draw(m_pacer.due(now()));
            arm();
        });
    }

    // Microseconds since this pacer was made. The pacer's deadlines are in the same unit, which
    // arm() turns into milliseconds.
    qint64 now() const { return m_clock.nsecsElapsed() / 1000; }
    void draw(const std::vector<FramePacer::Source> &sources)
    {
        for (FramePacer::Source source : sources) {
            if (MpvVideoItem *item = m_items.value(source))
                item->update();
        }
    }
    void arm()
    {
        const std::optional<qint64> deadline = m_pacer.deadline();
        if (!deadline) {
            m_timer.stop();
            return;
        }
        // Rounds up to whole milliseconds, since rounding down would wake the timer before the
        // deadline: 1500 µs left gives 2499 / 1000 = 2 ms. A deadline already past gives 0 and
        // fires on the next pass of the event loop.
        m_timer.start(int(std::max<qint64>(0, (*deadline - now() + 999) / 1000)));
    }

    FramePacer m_pacer;
    QHash<FramePacer::Source, QPointer<MpvVideoItem>> m_items;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class MpvVideoItem::MpvRenderer final : public QQuickFramebufferObject::Renderer
{
public:
    ~MpvRenderer() override
    {
        // mpv wants a render context freed before its core is destroyed, so the context goes
        // before the references that may be the last ones.
        if (m_context)
            mpv_render_context_free(m_context);
        // The core may end here when the player went first.
        m_core.reset();
        m_next.reset();
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        makeContext();
        // The engine draws flat pictures: no depth or stencil buffer.
        return new QOpenGLFramebufferObject(size);
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideoItem *>(item);
        m_target.item = video;
        m_cover = video->cover();
        // Carries the result of earlier renders, because this sync comes before the frame's own
        // render(). The item thus learns of the first draw one sync later.
        video->m_painted = m_painted;
        // A new player takes over at the next render; without one the
        // last core keeps its picture.
        if (video->player())
            if (std::shared_ptr<mpv_handle> core = video->player()->handle())
                m_next = std::move(core);
    }

    void render() override
    {
        // The old context is freed while m_core still holds the core it belongs to; only then does
        // the new handle replace it. With an unchanged player m_next equals m_core, and the reset
        // below merely drops the extra reference.
        if (m_next && m_next != m_core) {
            if (m_context)
                mpv_render_context_free(m_context);
            m_context = nullptr;
            m_core = std::move(m_next);
        }
        m_next.reset();
        // The player may come after the first framebuffer.
        makeContext();
        // Reached without a core or after a failed creation. Nothing counts as painted then, and
        // the next render tries again.
        if (!m_context)
            return;
        QOpenGLFramebufferObject *target = framebufferObject();
        mpv_opengl_fbo fbo{ int(target->handle()), target->width(), target->height(), 0 };
        int flipY = 0;
        mpv_render_param params[] = {
            { MPV_RENDER_PARAM_OPENGL_FBO, &fbo },
            { MPV_RENDER_PARAM_FLIP_Y, &flipY },
            { MPV_RENDER_PARAM_INVALID, nullptr },
        };
        mpv_render_context_render(m_context, params);
        m_painted = true;
        // Queued because this is the render thread, while the frame counter and its signal belong
        // to the item's thread.
        if (m_target.item)
            QMetaObject::invokeMethod(
                m_target.item.data(), &MpvVideoItem::countFrame, Qt::QueuedConnection);
    }

private:
    void makeContext()
    {
        if (m_context || !m_core)
            return;
        mpv_opengl_init_params gl{ &procAddress, nullptr };
        mpv_render_param params[] = {
            { MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL) },
            { MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl },
            { MPV_RENDER_PARAM_INVALID, nullptr },
        };
        // mpv keeps the address of m_target for its callbacks, so that member must outlive the
        // context; the destructor body frees the context before members go. On failure the pointer
        // returns to null, which lets a later call retry.
        if (mpv_render_context_create(&m_context, m_core.get(), params) >= 0)
            mpv_render_context_set_update_callback(m_context, &requestUpdate, &m_target);
        else
            m_context = nullptr;
    }

    std::shared_ptr<mpv_handle> m_core;
    std::shared_ptr<mpv_handle> m_next;
    mpv_render_context *m_context = nullptr;
    UpdateTarget m_target;
    bool m_cover = false;
    bool m_painted = false;
};

MpvVideoItem::MpvVideoItem(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
{
}

MpvVideoItem::~MpvVideoItem()
{
    if (m_pacer)
        static_cast<WindowPacer *>(m_pacer.data())->remove(this);
    if (m_player)
        m_player->attachVideo(false);
}

void MpvVideoItem::requestFrame()
{
    QQuickWindow *window = this->window();
    WindowPacer *pacer = window ? WindowPacer::of(window) : nullptr;
    // An item moved to another window leaves the old window's pacer first, or its past requests
    // would go on counting there. Without a window there is no pacer, and update() is called
    // directly.
    if (m_pacer && m_pacer != pacer)
        static_cast<WindowPacer *>(m_pacer.data())->remove(this);
    m_pacer = pacer;
    if (pacer)
        pacer->request(this);
    else
        update();
}

QSGNode *MpvVideoItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    // The base call runs synchronize(), which refreshes m_painted, so the flag must be read after
    // it.
    node = QQuickFramebufferObject::updatePaintNode(node, data);
    // The framebuffer carries an alpha channel, so the scene would blend it;
    // once the engine has drawn, every pixel is opaque (bars included) and
    // plain copying saves a read of the window per pixel. Before that, what
    // lies beneath shows through as it always did.
    if (auto *textured = dynamic_cast<QSGSimpleTextureNode *>(node)) {
        QSGMaterial *material = textured->opaqueMaterial();
        const bool blend = !m_painted;
        // Compared first so that the material is marked dirty only when the flag really changes,
        // not on each frame.
        if (material && material->flags().testFlag(QSGMaterial::Blending) != blend) {
            material->setFlag(QSGMaterial::Blending, blend);
            textured->markDirty(QSGNode::DirtyMaterial);
        }
    }
    return node;
}

QQuickFramebufferObject::Renderer *MpvVideoItem::createRenderer() const
{
    return new MpvRenderer();
}

void MpvVideoItem::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    // The old player is disconnected and detached before the new one is attached, so its playing
    // state can no longer reach updateAwake(). The direct call below is needed because the new
    // player may already be playing, or be null.
    disconnect(m_playingConnection);
    if (m_player)
        m_player->attachVideo(false);
    m_player = player;
    if (player)
        player->attachVideo(true);
    if (player)
        m_playingConnection
            = connect(player, &PlaybackEngine::playingChanged, this, &MpvVideoItem::updateAwake);
    updateAwake();
    Q_EMIT playerChanged();
    update();
}

void MpvVideoItem::setKeepDisplayAwake(bool keep)
{
    if (m_keepDisplayAwake == keep)
        return;
    m_keepDisplayAwake = keep;
    updateAwake();
    Q_EMIT keepDisplayAwakeChanged();
}

void MpvVideoItem::updateAwake()
{
    m_awake.setActive(m_keepDisplayAwake && m_player && m_player->playing());
}

void MpvVideoItem::setCover(bool cover)
{
    if (m_cover == cover)
        return;
    m_cover = cover;
    if (m_player)
        m_player->setCover(cover);
    Q_EMIT coverChanged();
    update();
}

void MpvVideoItem::countFrame()
{
    ++m_renderedFrames;
    // Told after every frame rather than once, so a player set later hears of it too.
    if (m_player)
        m_player->renderContextReady();
    Q_EMIT frameRendered();
}

} // namespace vexa
