#pragma once

#include "playback/display_awake.h"
#include "playback/mpv_player.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

namespace vexa {

// Draws the picture of one MpvPlayer into the Qt Quick scene through the
// engine's OpenGL render API. The render context is made on the render
// thread when the first framebuffer is created and freed with the renderer
// there; the engine's update callback only posts a request for a frame. Needs
// OpenGL as the scene graph's graphics API.
class MpvVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vexa::MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)
    // Contain shows the whole picture with bars; cover fills the item.
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(int renderedFrames READ renderedFrames NOTIFY frameRendered)
    // Keeps the display awake while the player plays.
    Q_PROPERTY(bool keepDisplayAwake READ keepDisplayAwake WRITE setKeepDisplayAwake NOTIFY
            keepDisplayAwakeChanged)

public:
    explicit MpvVideoItem(QQuickItem *parent = nullptr);
    ~MpvVideoItem() override;

    Renderer *createRenderer() const override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    bool keepDisplayAwake() const { return m_keepDisplayAwake; }
    void setKeepDisplayAwake(bool keep);
    const DisplayAwake &displayAwake() const { return m_awake; }
    // Frames drawn since the item was made; counts on the interface thread.
    int renderedFrames() const { return m_renderedFrames; }
    // The engine has a new picture: drawn at the pace of the window's
    // fastest picture.
    void requestFrame();

    class MpvRenderer;
    class WindowPacer;

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;

Q_SIGNALS:
    void playerChanged();
    void coverChanged();
    void frameRendered();
    void keepDisplayAwakeChanged();

private:
    void countFrame();
    void updateAwake();

    QPointer<MpvPlayer> m_player;
    bool m_cover = false;
    bool m_keepDisplayAwake = false;
    int m_renderedFrames = 0;
    bool m_painted = false; // the engine has filled the texture; set by the renderer
    QMetaObject::Connection m_playingConnection;
    QPointer<QObject> m_pacer; // the window's, once a frame was asked for
    DisplayAwake m_awake;
};

} // namespace vexa
