#pragma once
// ZentuEngine.TouchScreenKeyboard: the on-screen keyboard a script opens for text entry. The managed
// object holds the address of the engine's keyboard record (zero when none), made by the constructor's
// internal call and released by the finalizer. Natives: Runtime/Platform/TouchInputInternalCalls.h.
//
// Main thread; the finalizer runs there too. Every member tolerates a missing keyboard: the text is
// empty and the flags are false.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// Which layout the keyboard shows; values other than Default go to the platform unchanged.
enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
};
ZM_DECLARE_ENUM(TouchScreenKeyboardType);

// What the constructor hands to the engine: the type and four flags, each an unsigned 32-bit word.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    ZM_VALUE_TYPE(TouchScreenKeyboard_InternalConstructorHelperArguments, true)
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};

class TouchScreenKeyboard : public System::Object
{
    ZM_CLASS(TouchScreenKeyboard, System::Object)
public:
    void* nativeHandle;

    void ctor(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
              bool secure, bool alert, System::String* textPlaceholder);
    // Releases the keyboard, then runs the base finalizer even when that raised.
    void Finalize() override;

    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure, bool alert, System::String* textPlaceholder);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline, bool secure);
    static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
                                     bool multiline);
    // Whether this platform has the keyboard; the platform is read each time.
    static bool get_isSupported();
    // Platforms 8, 11, 21, 22, 23, 26 and 30.
    static bool IsSupportedOn(int32_t platform);

    System::String* get_text();
    void set_text(System::String* value);
    static void set_hideInput(bool value);
    bool get_active();
    void set_active(bool value);
    bool get_done();
    bool get_wasCanceled();
};
} // namespace ZentuEngine
