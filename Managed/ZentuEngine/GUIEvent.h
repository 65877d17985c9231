#pragma once
// ZentuEngine.Event: the managed face of one native GUI input-event record, which the event owns
// (made by its constructors, freed by its finalizer). Every control reads the current event; the text
// editor builds key events from descriptions (ParseKeyEvent) and keys dictionaries by events, hence
// Equals and GetHashCode. Natives: Runtime/IMGUI/EventInternalCalls.h.
//
// Main thread; the finalizer only frees the event's own record.
#include <cstdint>

#include "Managed/ZentuEngine/Geometry.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
enum class EventType : int32_t
{
    MouseDown = 0,
    MouseUp = 1,
    MouseMove = 2,
    MouseDrag = 3,
    KeyDown = 4,
    KeyUp = 5,
    ScrollWheel = 6,
    Repaint = 7,
    Layout = 8,
    DragUpdated = 9,
    DragPerform = 10,
    Ignore = 11,
    Used = 12,
    ValidateCommand = 13,
    ExecuteCommand = 14,
};
ZM_DECLARE_ENUM(EventType);
// The value's name, as event texts write it.
const char* EventTypeName(EventType type);

enum class EventModifiers : int32_t
{
    None = 0,
    Shift = 1,
    Control = 2,
    Alt = 4,
    Command = 8,
    Numeric = 16,
    CapsLock = 32,
    FunctionKey = 64,
};
ZM_DECLARE_ENUM(EventModifiers);

class Event : public System::Object
{
    ZM_CLASS(Event, System::Object)
public:
    void* m_Ptr;

    static Event* s_Current;
    static Event* s_MasterEvent;
    // Key names of ParseKeyEvent to their row; built on the first lookup.
    static System::Collections::Generic::Dictionary<System::String*, int32_t>* s_KeyNames;

    void Construct();
    // ArgumentException for a null other event.
    void ConstructCopy(Event* other);
    // The event takes the record over.
    void ConstructFromPointer(void* record);
    void Finalize() override;

    EventType get_type();
    void set_type(EventType value);
    EventType get_rawType();
    Vector2 get_mousePosition();
    void set_mousePosition(Vector2 value);
    Vector2 get_mouseDelta();
    void set_mouseDelta(Vector2 value);
    int32_t get_button();
    void set_button(int32_t value);
    EventModifiers get_modifiers();
    void set_modifiers(EventModifiers value);
    float get_pressure();
    void set_pressure(float value);
    int32_t get_clickCount();
    void set_clickCount(int32_t value);
    char16_t get_character();
    void set_character(char16_t value);
    System::String* get_commandName();
    void set_commandName(System::String* value);
    int32_t get_keyCode();
    void set_keyCode(int32_t value);
    // Always the ray from (0, 1, 0) along (0, 1, 0); setting it changes nothing.
    Ray get_mouseRay();
    void set_mouseRay(Ray value);
    bool get_isKey();
    bool get_isMouse();

    bool get_shift();
    void set_shift(bool value);
    bool get_control();
    void set_control(bool value);
    bool get_alt();
    void set_alt(bool value);
    bool get_command();
    void set_command(bool value);
    bool get_capsLock();
    void set_capsLock(bool value);
    bool get_numeric();
    void set_numeric(bool value);
    bool get_functionKey();

    static Event* GetCurrent();
    // Null returns to the master event.
    static void SetCurrent(Event* value);
    // Called by the engine by name before every GUI event.
    static void Internal_MakeMasterEventCurrent();
    EventType GetTypeForControl(int32_t controlID);
    void Use();
    // Copies the oldest queued event into outEvent and dequeues it; false when the queue is empty.
    static bool PopEvent(Event* outEvent);
    static int32_t GetEventCount();

    // An optional run of "#" (shift), "%" (command), "&" (alt), "^" (control), then a key name
    // (lowered invariantly): a named key, one character, or a key code name. Always a key-down event.
    static Event* ParseKeyEvent(System::String* description);
    bool Equals(System::Object* other) override;
    int32_t GetHashCode() override;
    System::String* ToString() override;

private:
    void SetModifierBit(EventModifiers bit, bool value);
    bool HasModifierBit(EventModifiers bit);
    static void BuildKeyNames();
    static void ApplyNamedKey(Event* event, int32_t row);
};
} // namespace ZentuEngine
