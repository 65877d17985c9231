/*
 * Puts one creator, which ignores its arguments and returns the null device, behind both the
 * OpenGL ES and the Metal family.
 */
#include "Classes/Zentu/InterimGfxDevice.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
GfxDevice* CreateInterimDevice(GfxRenderer, int)
{
    return CreateNullGfxDevice();
}
} // namespace

void RegisterInterimGfxDevices()
{
    RegisterRealGfxDeviceCreator(kRealGfxDeviceOpenGLES, &CreateInterimDevice);
    RegisterRealGfxDeviceCreator(kRealGfxDeviceMetal, &CreateInterimDevice);
}
