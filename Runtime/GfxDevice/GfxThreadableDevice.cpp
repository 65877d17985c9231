/*
 * Gives the threading operations empty defaults for backends to override, and turns binding
 * programs through property sheets into a logged error that binds nothing.
 */
#include "Runtime/GfxDevice/GfxThreadableDevice.h"

#include "Runtime/Core/Utilities/Logging.h"

void GfxThreadableDevice::SetIsThreaded(bool) {}

void GfxThreadableDevice::SetShadersThreadable(const GpuProgramStageBinding*) {}

void GfxThreadableDevice::SetShadersMainThread(const GpuProgramStageData*, const Fragscape::PropertySheet*,
                                               const Fragscape::PropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
