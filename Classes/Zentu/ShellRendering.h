#pragma once
// The shell's rendering entry points that the engine side calls (the application controller's
// rendering part answers them through the one controller of the process).
//
// Main thread only.
namespace host
{
class Host;
}
class GfxDevice;

// Lets this thread make GL calls of the display's own for its lifetime: with a render thread in front
// of the real device the context is borrowed meanwhile; otherwise it is current here already.
class ScopedShellGLContext
{
public:
    ScopedShellGLContext();
    ~ScopedShellGLContext();
    ScopedShellGLContext(const ScopedShellGLContext&) = delete;
    ScopedShellGLContext& operator=(const ScopedShellGLContext&) = delete;

private:
    GfxDevice* m_Device;
};

// Inside InitApplicationGraphics, once the graphics device exists.
void AppNotifyGfxInited();
// From the graphics device's present, once per presented frame.
void AppNotifyPresent();
// The selected rendering interface: 0 none, 2 OpenGL ES 2, 3 OpenGL ES 3, 4 Metal.
int ZentuSelectedRenderingAPI();

// The display link's frame interval when it is created, for the target frame rate (1..60): the
// integer part of 60 / rate in 32-bit floating point.
int DisplayLinkFrameInterval(int targetFrameRate);
// The interval after scripts set a rate: 1 below a rate of 1, else as above, never below 1.
int FrameRateChangeInterval(int scriptRate);

// Tries the candidates in order and answers the first that works, 0 when none does: Metal only from
// OS 8 and with a device, OpenGL ES 3 only from OS 7 and with a context of that version, OpenGL ES 2
// with a context.
int ChooseRenderingAPI(const int* candidates, int count, host::Host& host);
