#pragma once
// ZentuEngine.Display: one object per output display, named by the platform's opaque handle (zero for
// the default main display made before the platform reported any). The static list holds every
// display with the main one first; the platform replaces it through RecreateDisplayList whenever its
// list of screens changes and announces the change a frame later through FireDisplaysUpdated.
//
// Main thread: the platform calls in from its main-thread dispatch. Sizes and buffers come from the
// display natives, which the application shell registers.
#include <cstdint>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Delegate.h"

namespace ZentuEngine
{
// A display surface's colour or depth buffer: the natives write the second word only.
struct RenderBuffer
{
    ZM_VALUE_TYPE(RenderBuffer, true)
    int32_t reserved;
    void* bufferPtr;
};

// No arguments, no result.
class DisplaysUpdatedCallback : public System::MulticastDelegate
{
    ZM_CLASS(DisplaysUpdatedCallback, System::MulticastDelegate)
public:
    // The native-call form: the handler takes nothing, so the native function is called as it is.
    static void NativeCall(System::Object* function);
};

class Display : public System::Object
{
    ZM_CLASS(Display, System::Object)
public:
    void* nativeDisplay;

    static zm::Array<Display*>* displays;
    static Display* main;
    static DisplaysUpdatedCallback* onDisplaysUpdated;

    void ctor();
    void ctor(void* nativeDisplay);
    static void StaticConstructor();

    int32_t get_renderingWidth();
    int32_t get_renderingHeight();
    int32_t get_systemWidth();
    int32_t get_systemHeight();
    RenderBuffer get_colorBuffer();
    RenderBuffer get_depthBuffer();
    // At the display's own size and 60 Hz.
    void Activate();
    void Activate(int32_t width, int32_t height, int32_t refreshRate);
    void SetParams(int32_t width, int32_t height, int32_t x, int32_t y);
    void SetRenderingResolution(int32_t width, int32_t height);
    // (x, y relative to the display under the point, that display's index).
    static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates);
    static Display* get_main();
    static void add_onDisplaysUpdated(DisplaysUpdatedCallback* value);
    static void remove_onDisplaysUpdated(DisplaysUpdatedCallback* value);

    // The platform's calls. The handles are an IntPtr array, the main screen first: each call replaces
    // every Display object. A null array raises NullReferenceException; an empty one raises
    // IndexOutOfRangeException and leaves the list and main as they were.
    static void RecreateDisplayList(System::Array* nativeDisplays);
    static void FireDisplaysUpdated();
};
} // namespace ZentuEngine
