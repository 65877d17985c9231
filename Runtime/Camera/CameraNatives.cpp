/*
 * Joins five lists of script natives into one constant table and hands it to the scripting bridge
 * in a single call.
 */
#include "Runtime/Camera/CameraNatives.h"

#include "Runtime/Camera/BlitInternalCalls.h"
#include "Runtime/Camera/CameraInternalCalls.h"
#include "Runtime/Camera/GLInternalCalls.h"
#include "Runtime/Camera/GUIElementInternalCalls.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

namespace
{
// The list expansions stand side by side with no comma between them, so the entry macro has to
// supply its own. A native added to one of these lists joins the table, and its count, without a
// change here.
const InternalCallEntry kCameraInternalCalls[] = {ZENTU_CAMERA_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                      ZENTU_RENDERING_VALUE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                          ZENTU_GUI_ELEMENT_NATIVE_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                              ZENTU_BLIT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                                  ZENTU_GL_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterCameraNatives()
{
    RegisterModuleInternalCalls(kCameraInternalCalls, sizeof(kCameraInternalCalls) / sizeof(kCameraInternalCalls[0]));
}
