/*
 * Lets the capture service reach a player by two routes. Text properties pass through the
 * PlaybackEngine, while commands go straight to the mpv core on a worker thread. The engine is
 * held weakly, so each call looks first whether it is still there and throws PlaybackEngineError
 * when it is gone.
 */
#include "capture/mpv_capture_engine.h"

#include "core/off_thread.h"
#include "playback/mpv_player.h"
#include "playback/playback_engine.h"

#include <mpv/client.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace vexa {
namespace {

[[noreturn]] void engineGone()
{
    throw PlaybackEngineError(u"Oynatıcı kapatıldı."_s);
}

// Blocks its worker until the core has run the command.
void runCommand(const std::shared_ptr<mpv_handle> &handle, const QStringList &arguments)
{
    // These arrays own the UTF-8 text that the pointer list borrows, so they must stay alive and
    // unchanged until mpv_command returns.
    std::vector<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString &argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<const char *> pointers;
    pointers.reserve(bytes.size() + 1);
    for (const QByteArray &argument : bytes)
        pointers.push_back(argument.constData());
    // mpv_command finds the end of the arguments by this null entry.
    pointers.push_back(nullptr);
    const int result = mpv_command(handle.get(), pointers.data());
    if (result < 0)
        throw PlaybackEngineError(QString::fromUtf8(mpv_error_string(result)));
}

} // namespace

MpvCaptureEngine::MpvCaptureEngine(PlaybackEngine *engine)
    : m_engine(engine)
{
}

QCoro::Task<> MpvCaptureEngine::setStringProperty(QString name, QString value)
{
    if (!m_engine || m_engine->isDisposed())
        engineGone();
    QCoro::Task<> setting = m_engine->setProperty(std::move(name), std::move(value));
    co_await std::move(setting);
}

QCoro::Task<QString> MpvCaptureEngine::stringProperty(QString name)
{
    if (!m_engine || m_engine->isDisposed())
        engineGone();
    QCoro::Task<QString> reading = m_engine->property(std::move(name));
    co_return co_await std::move(reading);
}

QCoro::Task<> MpvCaptureEngine::command(QStringList arguments)
{
    // The cast gives null for a destroyed engine and for one that is not an MpvPlayer; both then
    // fail like a player without a core.
    auto *player = qobject_cast<MpvPlayer *>(m_engine.data());
    std::shared_ptr<mpv_handle> handle = player ? player->handle() : nullptr;
    if (!handle)
        engineGone();
    // The worker holds the core, so it outlives a player disposed meanwhile.
    QCoro::Task<> running = runOffThread([handle, arguments]() { runCommand(handle, arguments); });
    co_await std::move(running);
}

} // namespace vexa
