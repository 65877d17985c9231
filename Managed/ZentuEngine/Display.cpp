/*
 * Gives managed code its view of the output displays by forwarding calls on a Display to the
 * display natives, passing the handle that the object holds. Static state, namely the display
 * list, the main display and the update event, is set up by the static constructor, and the static
 * methods that read or replace it make sure that constructor has run first. RecreateDisplayList
 * swaps in a whole new set of objects, and FireDisplaysUpdated then tells the subscribers. Class
 * tables at the end make the members known to the managed runtime.
 */
#include "Managed/ZentuEngine/Display.h"

#include "Classes/Zentu/DisplayNatives.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// Declares a slot for each native in the list; the ZM_INTERNAL_CALL uses below go through these
// slots.
ZENTU_DISPLAY_INTERNAL_CALLS(ZM_DECLARE_SLOT)

constexpr int32_t kDefaultRefreshRate = 60;

// The natives write straight into the managed struct, so its size and the place of bufferPtr must
// match the native record. A change to either struct that breaks this stops the build here.
static_assert(sizeof(RenderBuffer) == sizeof(DisplayRenderBuffer));
static_assert(offsetof(RenderBuffer, bufferPtr) == offsetof(DisplayRenderBuffer, bufferPtr));

// A view of the same memory, not a copy: what a native writes through the result lands in the
// caller's buffer.
DisplayRenderBuffer* EngineBuffer(RenderBuffer& buffer)
{
    return reinterpret_cast<DisplayRenderBuffer*>(&buffer);
}

// Runs the static constructor if it has not run yet. Without it a static member could read a null
// list or main display.
void EnsureDisplayConstructed()
{
    zm::EnsureClassConstructed(Display::StaticClass());
}
} // namespace

// All three are null until StaticConstructor fills in the list and main; onDisplaysUpdated stays
// null while nobody subscribes.
zm::Array<Display*>* Display::displays;
Display* Display::main;
DisplaysUpdatedCallback* Display::onDisplaysUpdated;

void Display::ctor()
{
    nativeDisplay = nullptr;
}

void Display::ctor(void* handle)
{
    nativeDisplay = handle;
}

// Starts with a list of one display that has a null handle, so main is usable before the platform
// has reported any screens. The list entry and main are the same object.
void Display::StaticConstructor()
{
    Display* first = zm::New<Display>();
    first->ctor();
    displays = zm::Array<Display*>::New(1);
    displays->Data()[0] = first;
    main = first;
    onDisplaysUpdated = nullptr;
}

int32_t Display::get_renderingWidth()
{
    ZM_FRAME();
    // The native hands back both extents at once, so each size getter asks for the pair and drops
    // the half it does not need. The zeros are what a caller gets if the native writes nothing.
    int32_t width = 0, height = 0;
    ZM_INTERNAL_CALL(Display_GetRenderingExtImpl)(nativeDisplay, &width, &height);
    return width;
}

int32_t Display::get_renderingHeight()
{
    ZM_FRAME();
    int32_t width = 0, height = 0;
    ZM_INTERNAL_CALL(Display_GetRenderingExtImpl)(nativeDisplay, &width, &height);
    return height;
}

int32_t Display::get_systemWidth()
{
    ZM_FRAME();
    int32_t width = 0, height = 0;
    ZM_INTERNAL_CALL(Display_GetSystemExtImpl)(nativeDisplay, &width, &height);
    return width;
}

int32_t Display::get_systemHeight()
{
    ZM_FRAME();
    int32_t width = 0, height = 0;
    ZM_INTERNAL_CALL(Display_GetSystemExtImpl)(nativeDisplay, &width, &height);
    return height;
}

RenderBuffer Display::get_colorBuffer()
{
    ZM_FRAME();
    // Both buffers come from one native call, so the depth buffer has to be supplied even though
    // it is discarded here; get_depthBuffer does the reverse.
    RenderBuffer color{}, depth{};
    ZM_INTERNAL_CALL(Display_GetRenderingBuffersImpl)(nativeDisplay, EngineBuffer(color), EngineBuffer(depth));
    return color;
}

RenderBuffer Display::get_depthBuffer()
{
    ZM_FRAME();
    RenderBuffer color{}, depth{};
    ZM_INTERNAL_CALL(Display_GetRenderingBuffersImpl)(nativeDisplay, EngineBuffer(color), EngineBuffer(depth));
    return depth;
}

void Display::Activate()
{
    Activate(0, 0, kDefaultRefreshRate);
}

void Display::Activate(int32_t width, int32_t height, int32_t refreshRate)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Display_ActivateDisplayImpl)(nativeDisplay, width, height, refreshRate);
}

void Display::SetParams(int32_t width, int32_t height, int32_t x, int32_t y)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Display_SetParamsImpl)(nativeDisplay, width, height, x, y);
}

void Display::SetRenderingResolution(int32_t width, int32_t height)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Display_SetRenderingResolutionImpl)(nativeDisplay, width, height);
}

Vector3 Display::RelativeMouseAt(Vector3 inputMouseCoordinates)
{
    ZM_FRAME();
    int32_t rx = 0, ry = 0;
    // The coordinates are cut towards zero before the call, so 12.9 is passed as 12, and the z of
    // the input is ignored. The display index travels back as the z of the result.
    int32_t display = ZM_INTERNAL_CALL(Display_RelativeMouseAtImpl)(int32_t(inputMouseCoordinates.x),
                                                                     int32_t(inputMouseCoordinates.y), &rx, &ry);
    return {float(rx), float(ry), float(display)};
}

Display* Display::get_main()
{
    EnsureDisplayConstructed();
    return main;
}

void Display::add_onDisplaysUpdated(DisplaysUpdatedCallback* value)
{
    AddEventHandler<Display>(onDisplaysUpdated, value);
}

void Display::remove_onDisplaysUpdated(DisplaysUpdatedCallback* value)
{
    RemoveEventHandler<Display>(onDisplaysUpdated, value);
}

void Display::RecreateDisplayList(System::Array* nativeDisplays)
{
    ZM_FRAME();
    // The static constructor has to run before the new list is stored. If it ran later, on the
    // first get_main for example, it would overwrite that list with its single default display.
    EnsureDisplayConstructed();
    int32_t count = zm::NotNull(nativeDisplays)->Length();
    // An empty list would leave main pointing at a display that is no longer listed: refuse it
    // before anything changes.
    if (count == 0)
        zm::RaiseIndexOutOfRange();
    void* const* handles = zm::Array<void*>::FromArray(nativeDisplays)->Data();
    // The new list is filled completely before displays and main are touched, so an exception
    // during allocation leaves the previous pair in place.
    zm::Array<Display*>* list = zm::Array<Display*>::New(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Display* display = zm::New<Display>();
        display->ctor(handles[i]);
        list->Data()[i] = display;
    }
    displays = list;
    // The first handle is the main screen, so main moves together with the list and stays one of
    // its entries.
    main = list->Data()[0];
}

void Display::FireDisplaysUpdated()
{
    ZM_FRAME();
    EnsureDisplayConstructed();
    // A null event means no subscribers, and then nothing is called.
    if (DisplaysUpdatedCallback* handler = onDisplaysUpdated)
        InvokeDelegateChain<void>(handler);
}

using ActivateDefault = void();
using ActivateWithMode = void(int32_t, int32_t, int32_t);
using DisplayDefaultCtor = void();
using DisplayHandleCtor = void(void*);

// Registers the fields under which managed code sees the buffer struct.
ZM_BEGIN_VALUE_TYPE(RenderBuffer, ZentuEngineImage, "ZentuEngine", "RenderBuffer")
    ZM_FIELD(reserved, zm::FieldAttr::Assembly)
    ZM_FIELD(bufferPtr, zm::FieldAttr::Assembly)
ZM_END_CLASS()

void DisplaysUpdatedCallback::NativeCall(System::Object* function)
{
    reinterpret_cast<void (*)()>(zm::NativeFunctionOf(function))();
}

ZM_BEGIN_CLASS(DisplaysUpdatedCallback, ZentuEngineImage, "ZentuEngine", "DisplaysUpdatedCallback")
    ZM_NESTED_IN(Display)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Display, ZentuEngineImage, "ZentuEngine", "Display")
    ZM_FIELD(nativeDisplay, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(displays, zm::FieldAttr::Public)
    ZM_STATIC_FIELD(main, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(onDisplaysUpdated, zm::FieldAttr::Private)
    ZM_CCTOR(StaticConstructor)
    ZM_CTOR_OVERLOAD(ctor, DisplayDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, DisplayHandleCtor)
    ZM_PROPERTY_GET(renderingWidth, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(renderingHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(systemWidth, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(systemHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(colorBuffer, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(depthBuffer, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Activate, ActivateDefault, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(Activate, ActivateWithMode, zm::MethodAttr::Public)
    ZM_METHOD(SetParams, zm::MethodAttr::Public)
    ZM_METHOD(SetRenderingResolution, zm::MethodAttr::Public)
    ZM_METHOD(RelativeMouseAt, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(main, zm::MethodAttr::Public)
    ZM_METHOD(add_onDisplaysUpdated, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_onDisplaysUpdated, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(RecreateDisplayList, zm::MethodAttr::Private)
    ZM_METHOD(FireDisplaysUpdated, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
