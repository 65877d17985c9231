#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Core/Memory/Memory.h"

namespace
{
GfxDevice* s_Device;
} // namespace

void GfxDevice::PresentFrame()
{
    ++m_PresentedFrameCount;
    if (m_PresentCallback)
        m_PresentCallback();
}

GfxPluginState GfxDevice::SaveStateForPlugin()
{
    return GfxPluginState{m_SRGBWrite};
}

void GfxDevice::RestoreStateAfterPlugin(const GfxPluginState& state)
{
    SetSRGBWrite(state.sRGBWrite);
    InvalidateState();
}

GfxDevice* GetGfxDevice()
{
    return s_Device;
}

bool GfxDeviceExists()
{
    return s_Device != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    if (s_Device == device)
        return;
    ZentuDelete(s_Device, kMemGfxDevice);
    s_Device = device;
}

GfxDevice* CreateNullGfxDevice()
{
    return ZentuNew<GfxDevice>(kMemGfxDevice);
}
