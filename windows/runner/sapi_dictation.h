#pragma once

#include "voice_capture.h"

#include <memory>

namespace vexa::host {

// Dictation through the system's default SAPI 5 recogniser (in-process, with
// a dictation grammar) and its default recording device. Each engine enters
// its own multithreaded COM apartment on the capture's worker thread.
std::unique_ptr<DictationEngine> MakeSapiDictationEngine();

} // namespace vexa::host
