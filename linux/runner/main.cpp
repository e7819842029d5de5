#include "engine_host.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    vexa::host::EngineHost host("data/app.so", std::vector<std::string>(argv + 1, argv + argc));
    // For start-up measurements: the moment the first frame is on screen.
    if (std::getenv("VEXA_PLAYER_REPORT_FIRST_FRAME")) {
        host.setFirstFrameObserver([] {
            std::fputs("vexa_player: first frame\n", stderr);
            std::fflush(stderr);
        });
    }
    if (!host.open("VA ZIDA RODAVU", 1280, 720))
        return 1;
    return VexaRunLoop() == 0 ? 0 : 1;
}
