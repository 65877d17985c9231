#pragma once
// GfxDevice: the main-thread graphics device as the player drives it. This holds the frame
// protocol (begin, end, present), the device-lost checks, the sRGB write switch, the per-frame
// statistics reset, the dynamic vertex buffer's recycling and the state brackets around native
// plugin calls. A rendering backend derives from it and overrides what it does differently.
//
// The base class is also the device of a headless run without a rendering backend: it is always
// valid, draws nothing, keeps the inside-frame flag and the sRGB state, and its present only hands
// the frame to the present callback. Every frame step that does not draw runs as with a real
// device.
//
// Main thread only.
#include <cstdint>

// What SaveStateForPlugin gives back to RestoreStateAfterPlugin.
struct GfxPluginState
{
    bool sRGBWrite;
};

// Called at the end of every PresentFrame; the application shell installs it to receive the frame
// (and read the frame statistics it wants).
typedef void (*GfxPresentCallback)();

class GfxDevice
{
public:
    GfxDevice() = default;
    virtual ~GfxDevice() = default;
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // True when the device can render. Devices that cannot be lost answer true.
    virtual bool IsValidState() { return true; }
    // Tries to bring a lost device back; true on success.
    virtual bool HandleInvalidState() { return true; }

    // The device frame: BeginFrame sets the inside-frame flag, EndFrame clears it.
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    // Presents the frame through the shell, then calls the present callback.
    virtual void PresentFrame();

    // Waits for all geometry jobs and ends their buffer writes.
    virtual void EndAllGeometryJobs() {}
    // Clears the per-frame draw statistics (the base device draws nothing and counts nothing).
    virtual void ResetFrameStats() {}
    // The dynamic vertex buffer takes back the buffers of frames the device has finished.
    virtual void RecycleDynamicVBOBuffers() {}
    // Lets the device finish its pending work before shutdown.
    virtual void FinishRendering() {}
    // Forgets the cached render state so the next draw sets everything again.
    virtual void InvalidateState() {}

    bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }

    // Bracket a native plugin's render-event call: the plugin may change any state behind our back.
    virtual GfxPluginState SaveStateForPlugin();
    virtual void RestoreStateAfterPlugin(const GfxPluginState& state);

    void SetPresentCallback(GfxPresentCallback callback) { m_PresentCallback = callback; }
    // Frames presented since the device was created.
    uint64_t GetPresentedFrameCount() const { return m_PresentedFrameCount; }

private:
    GfxPresentCallback m_PresentCallback = nullptr;
    uint64_t m_PresentedFrameCount = 0;
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
};

// The main-thread device; null before the shell created it and after it was destroyed.
GfxDevice* GetGfxDevice();
bool GfxDeviceExists();
// The shell creates the device after the engine's start-up without graphics and destroys it after the
// player's cleanup. The registry takes ownership; SetGfxDevice(null) destroys the current device.
void SetGfxDevice(GfxDevice* device);
// The device of a headless run without a rendering backend (the base class).
GfxDevice* CreateNullGfxDevice();
