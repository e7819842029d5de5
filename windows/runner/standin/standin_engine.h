/*
 * Test controls of the stand-in engine, a library that implements the engine
 * embedding with a plain child window so that the host can be tested without
 * the real engine. Defaults come from the environment when the process
 * starts, so that a test can steer a whole host program:
 *   VEXA_STANDIN_DPI=<n>              the DPI of every monitor (96)
 *   VEXA_STANDIN_FAIL_CREATION=1      engine creation fails
 *   VEXA_STANDIN_CLOSE_AFTER_FRAME=1  the application asks to close its window
 *                                     right after the first frame
 *   VEXA_STANDIN_REPORT=<path>        the project's arguments are written
 *                                     there, one per line, hex-encoded UTF-8
 */
#ifndef VEXA_STANDIN_ENGINE_H
#define VEXA_STANDIN_ENGINE_H

#include "vexa_engine.h"

#ifdef __cplusplus
extern "C" {
#endif

VEXA_ENGINE_EXPORT void VexaStandinSetDpi(unsigned int dpi);
VEXA_ENGINE_EXPORT void VexaStandinSetCreationFails(bool fails);
/* While held, the view draws no frame; releasing draws any frame asked for. */
VEXA_ENGINE_EXPORT void VexaStandinHoldFrames(bool hold);
VEXA_ENGINE_EXPORT unsigned int VexaStandinFramesDrawn(void);
VEXA_ENGINE_EXPORT unsigned int VexaStandinFontReloads(void);

/*
 * Sends an encoded method call on a channel as the application would, and
 * copies the encoded reply into reply (at most capacity bytes). Returns the
 * reply's size, or -1 when the channel has no handler or no engine runs.
 */
VEXA_ENGINE_EXPORT long long VexaStandinSendMessage(
    const char *channel, const uint8_t *bytes, size_t size, uint8_t *reply, size_t capacity);
/* The engine answers every later top-level message of that id with result; 0 stops it. */
VEXA_ENGINE_EXPORT void VexaStandinAnswerWindowMessage(unsigned int message, intptr_t result);

/* The application asks the host to close its window. */
VEXA_ENGINE_EXPORT void VexaStandinRequestClose(void);

/* Registrar look-ups in order, and whether the plug-in then attached. */
VEXA_ENGINE_EXPORT size_t VexaStandinPluginCount(void);
VEXA_ENGINE_EXPORT const char *VexaStandinPluginName(size_t index);
VEXA_ENGINE_EXPORT bool VexaStandinPluginAttached(size_t index);

/* The project of the last engine created. */
VEXA_ENGINE_EXPORT size_t VexaStandinArgumentCount(void);
VEXA_ENGINE_EXPORT const char *VexaStandinArgument(size_t index);
VEXA_ENGINE_EXPORT const char *VexaStandinApplicationPath(void);
VEXA_ENGINE_EXPORT int VexaStandinCreatedWidth(void);
VEXA_ENGINE_EXPORT int VexaStandinCreatedHeight(void);

/* The view's window while an engine runs, else null. */
VEXA_ENGINE_EXPORT void *VexaStandinViewWindow(void);

#ifdef __cplusplus
}
#endif

#endif
