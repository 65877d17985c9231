#include "Runtime/Camera/GLInternalCalls.h"

#include "Runtime/GfxDevice/GfxDevice.h"

void GL_SetRevertBackfacing(bool revertBackFaces)
{
    // A headless run before the device starts has none; the setting then has nothing to change.
    if (GfxDevice* device = GetGfxDevice())
        device->SetRevertBackfacing(revertBackFaces);
}
