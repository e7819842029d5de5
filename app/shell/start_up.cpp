/*
 * Checks the host, applies the memory policy, then creates the player run and ties its lifetime to
 * the window.
 */
#include "shell/start_up.h"

#include "core/memory_policy.h"
#include "shell/vexa_player_run.h"
#include "vexa_application.h"

#include <QQuickWindow>

namespace vexa {

bool startApplication(const ApplicationHost &host)
{
    if (!host.window || !host.qmlEngine)
        return false;
    applyMemoryPolicy();
    auto *run = new VexaPlayerRun(VexaPlayerRun::Options{
        .qmlEngine = host.qmlEngine,
        .window = host.window,
        .requestClose = host.requestClose,
        .hostSender = host.sendToHost,
    });
    // The run ends with the window, which the engine deletes last.
    run->setParent(host.window);
    if (!run->start()) {
        // Without this, a run that failed to start would stay alive as the window's child.
        delete run;
        return false;
    }
    return true;
}

} // namespace vexa
