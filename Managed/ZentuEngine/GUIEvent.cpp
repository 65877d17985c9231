/*
 * Gives managed code an Event object over a native input record, and turns key descriptions such
 * as "^up" into events. Property accessors go straight to internal calls, so the native record is
 * the only copy of the values. The current event is held on both sides, in s_Current and in the
 * engine, and SetCurrent and Internal_MakeMasterEventCurrent change the two together.
 * ParseKeyEvent tries a lazily built name table, then a single character, then the engine's key
 * code names. Equality and hashing look at the key code or the mouse position, depending on the
 * event type, and ignore CapsLock.
 */
#include "Managed/ZentuEngine/GUIEvent.h"

#include <cstddef>
#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/GUICaseMapping.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/EventInternalCalls.h"
#include "Runtime/Player/KeyCodes.h"

namespace ZentuEngine
{
namespace
{
ZENTU_EVENT_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(offsetof(Event, m_Ptr) == zm::kObjectHeaderSize);

// The named keys, by row. Rows 14 and 15, 24 and 27, 25 and 26 are spellings of one key.
const char* const kKeyNames[] = {
    "[0]",    "[1]",     "[2]",       "[3]",     "[4]",         "[5]",       "[6]",    "[7]",    "[8]",
    "[9]",    "[.]",     "[/]",       "[-]",     "[+]",         "[=]",       "[equals]", "[enter]", "up",
    "down",   "left",    "right",     "insert",  "home",        "end",       "pgdown", "pgup",   "page up",
    "page down", "backspace", "delete", "tab",   "f1",          "f2",        "f3",     "f4",     "f5",
    "f6",     "f7",      "f8",        "f9",      "f10",         "f11",       "f12",    "f13",    "f14",
    "f15",    "escape",  "return",    "space",
};
constexpr int32_t kKeyNameCount = int32_t(sizeof(kKeyNames) / sizeof(kKeyNames[0]));
// NamedKeyOf addresses the names by row number, so inserting or removing one shifts the rows after
// it. The fixed count stops the build until that switch has been looked at too.
static_assert(kKeyNameCount == 49);

// What a named key row sets: its key code, its character (0 for none) and what it does to the
// function-key bit (+1 adds, -1 clears, 0 leaves it).
struct NamedKey
{
    int32_t keyCode;
    char16_t character;
    int32_t functionKey;
};

// Turns a row of kKeyNames into the values ApplyNamedKey writes. Consecutive runs are computed and
// the rest are listed one by one.
NamedKey NamedKeyOf(int32_t row)
{
    // Rows 0 to 9 are the bracketed digits: row 7, "[7]", gives key code 263 and the character
    // '7'.
    if (row <= 9)
        return {256 + row, char16_t(u'0' + row), 0};
    // Row 31, "f1", gives 282 and row 45, "f15", gives 296; these keys have no character and add
    // the function-key bit.
    if (row >= 31 && row <= 45)
        return {282 + (row - 31), 0, 1};
    switch (row)
    {
    case 10: return {266, u'.', 0};
    case 11: return {267, u'/', 0};
    case 12: return {269, u'-', 0};
    case 13: return {270, u'+', 0};
    case 14:
    case 15: return {272, u'=', 0};
    case 16: return {271, u'\n', 0};
    case 17: return {273, 0, 1};
    case 18: return {274, 0, 1};
    case 19: return {276, 0, 1};
    // Left is 276 and right is 275, the reverse of their row order, so the arrows cannot be
    // computed from the row as the digits are.
    case 20: return {275, 0, 1};
    case 21: return {277, 0, 1};
    case 22: return {278, 0, 1};
    case 23: return {279, 0, 1};
    case 24:
    case 27: return {281, 0, 1};
    case 25:
    case 26: return {280, 0, 1};
    case 28: return {8, 0, 1};
    case 29: return {127, 0, 1};
    case 30: return {9, 0, 0};
    case 46: return {27, 0, 0};
    case 47: return {13, u'\n', -1};
    // Row 48, "space", lands here, and so would a row added without a case of its own.
    default: return {32, u' ', -1};
    }
}

// Returns the modifier bit a prefix character stands for. Zero means the character is not a
// prefix, which is what ends the prefix loop in ParseKeyEvent.
int32_t ModifierOfPrefix(char16_t c)
{
    switch (c)
    {
    case u'#': return int32_t(EventModifiers::Shift);
    case u'%': return int32_t(EventModifiers::Command);
    case u'&': return int32_t(EventModifiers::Alt);
    case u'^': return int32_t(EventModifiers::Control);
    default: return 0;
    }
}

// Key code names are the key table's names, matched ignoring case and blanks ("PageUp" is
// "page up"); 0 when none matches.
int32_t KeyCodeOfName(const std::string& name)
{
    // Going through unsigned char keeps each byte within 0 to 255; a negative char would otherwise
    // widen to a large unit that the case mapping does not know.
    auto squeeze = [](const char* text) {
        std::string out;
        for (; *text != 0; ++text)
            if (*text != ' ')
                out += char(InvariantLower(char16_t(static_cast<unsigned char>(*text))));
        return out;
    };
    const std::string wanted = squeeze(name.c_str());
    // A name that is empty or all blanks stops here; in the loop it would match any code whose own
    // name squeezes to nothing.
    if (wanted.empty())
        return 0;
    // The scan starts at 1 because 0 is the "no match" result, and the lowest code wins if two
    // share a name. It builds a string for each code it tries, which is why the cheaper lookups in
    // ParseKeyEvent come first.
    for (KeyCode code = 1; code < kKeyCodeCount; ++code)
        if (squeeze(KeyCodeToString(code)) == wanted)
            return code;
    return 0;
}

std::string ModifiersText(int32_t modifiers)
{
    static const char* const kNames[] = {"Shift", "Control", "Alt", "Command", "Numeric", "CapsLock", "FunctionKey"};
    if (modifiers == 0)
        return "None";
    std::string text;
    // The index in kNames is the bit number, so the order of the names matters: a value of 5, bits
    // 0 and 2, gives "Shift, Alt". Higher bits are not printed.
    for (int bit = 0; bit < 7; ++bit)
        if (modifiers & (1 << bit))
            text += (text.empty() ? "" : ", ") + std::string(kNames[bit]);
    return text;
}

bool IsKeyType(EventType type)
{
    return type == EventType::KeyDown || type == EventType::KeyUp;
}

// Relies on the four mouse types having the values 0 to 3, as in the order of EventTypeName's
// table. ScrollWheel comes later in that table, at 6, and does not count as a mouse type.
bool IsMouseType(EventType type)
{
    return int32_t(type) >= 0 && int32_t(type) < 4;
}
} // namespace

const char* EventTypeName(EventType type)
{
    static const char* const kNames[] = {"MouseDown",   "MouseUp",     "MouseMove", "MouseDrag",     "KeyDown",
                                         "KeyUp",       "ScrollWheel", "Repaint",   "Layout",        "DragUpdated",
                                         "DragPerform", "Ignore",      "Used",      "ValidateCommand", "ExecuteCommand"};
    // The names are indexed by the enum's value, so they must keep its order. The range check
    // covers negative values as well, which give "Unknown" instead of a read outside the table.
    const int32_t index = int32_t(type);
    return index >= 0 && index < int32_t(sizeof(kNames) / sizeof(kNames[0])) ? kNames[index] : "Unknown";
}

Event* Event::s_Current;
Event* Event::s_MasterEvent;
System::Collections::Generic::Dictionary<System::String*, int32_t>* Event::s_KeyNames;

void Event::Construct()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_Init)(this);
}

void Event::ConstructCopy(Event* other)
{
    ZM_FRAME();
    // The null check comes before the native call, so a null source raises ArgumentException and
    // no copy is started.
    if (other == nullptr)
        zm::RaiseException("System", "ArgumentException", "Event to copy from is null.");
    ZM_INTERNAL_CALL(Event_InitCopy)(this, other);
}

void Event::ConstructFromPointer(void* record)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_InitPtr)(this, record);
}

void Event::Finalize()
{
    // The base finalizer has to run whether or not the native cleanup raises. On a managed
    // exception it runs here first and the exception then carries on; otherwise it runs once after
    // the block.
    try
    {
        ZM_INTERNAL_CALL(Event_Cleanup)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

EventType Event::get_type()
{
    ZM_FRAME();
    return EventType(ZM_INTERNAL_CALL(Event_get_type)(this));
}

void Event::set_type(EventType value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_type)(this, int32_t(value));
}

EventType Event::get_rawType()
{
    ZM_FRAME();
    return EventType(ZM_INTERNAL_CALL(Event_get_rawType)(this));
}

Vector2 Event::get_mousePosition()
{
    ZM_FRAME();
    Vector2 value{};
    // The slot hands the position back by writing into value through Engine, not as a return
    // value; the delta getter works the same way.
    ZM_INTERNAL_CALL(Event_Internal_GetMousePosition)(this, Engine(value));
    return value;
}

void Event::set_mousePosition(Vector2 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_INTERNAL_CALL_Internal_SetMousePosition)(this, Engine(value));
}

Vector2 Event::get_mouseDelta()
{
    ZM_FRAME();
    Vector2 value{};
    ZM_INTERNAL_CALL(Event_Internal_GetMouseDelta)(this, Engine(value));
    return value;
}

void Event::set_mouseDelta(Vector2 value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_INTERNAL_CALL_Internal_SetMouseDelta)(this, Engine(value));
}

int32_t Event::get_button()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_button)(this);
}

void Event::set_button(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_button)(this, value);
}

EventModifiers Event::get_modifiers()
{
    ZM_FRAME();
    return EventModifiers(ZM_INTERNAL_CALL(Event_get_modifiers)(this));
}

void Event::set_modifiers(EventModifiers value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_modifiers)(this, int32_t(value));
}

float Event::get_pressure()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_pressure)(this);
}

void Event::set_pressure(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_pressure)(this, value);
}

int32_t Event::get_clickCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_clickCount)(this);
}

void Event::set_clickCount(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_clickCount)(this, value);
}

char16_t Event::get_character()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_character)(this);
}

void Event::set_character(char16_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_character)(this, value);
}

System::String* Event::get_commandName()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_commandName)(this);
}

void Event::set_commandName(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_commandName)(this, value);
}

int32_t Event::get_keyCode()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_get_keyCode)(this);
}

void Event::set_keyCode(int32_t value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_set_keyCode)(this, value);
}

Ray Event::get_mouseRay()
{
    // The ray is a constant, the same for every event, and the setter drops its argument, so a
    // value that is set cannot be read back.
    Ray ray{};
    ray.Construct({0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    return ray;
}

void Event::set_mouseRay(Ray) {}

bool Event::get_isKey()
{
    ZM_FRAME();
    return IsKeyType(get_type());
}

bool Event::get_isMouse()
{
    ZM_FRAME();
    return IsMouseType(get_type());
}

bool Event::HasModifierBit(EventModifiers bit)
{
    return (int32_t(get_modifiers()) & int32_t(bit)) != 0;
}

// Reads the whole modifier set, changes one bit and writes the set back, so the other modifiers
// survive. With modifiers 5, clearing bit 4 writes 1 and setting bit 2 writes 7.
void Event::SetModifierBit(EventModifiers bit, bool value)
{
    const int32_t modifiers = int32_t(get_modifiers());
    set_modifiers(EventModifiers(value ? modifiers | int32_t(bit) : modifiers & ~int32_t(bit)));
}

bool Event::get_shift() { return HasModifierBit(EventModifiers::Shift); }
void Event::set_shift(bool value) { SetModifierBit(EventModifiers::Shift, value); }
bool Event::get_control() { return HasModifierBit(EventModifiers::Control); }
void Event::set_control(bool value) { SetModifierBit(EventModifiers::Control, value); }
bool Event::get_alt() { return HasModifierBit(EventModifiers::Alt); }
void Event::set_alt(bool value) { SetModifierBit(EventModifiers::Alt, value); }
bool Event::get_command() { return HasModifierBit(EventModifiers::Command); }
void Event::set_command(bool value) { SetModifierBit(EventModifiers::Command, value); }
bool Event::get_capsLock() { return HasModifierBit(EventModifiers::CapsLock); }
void Event::set_capsLock(bool value) { SetModifierBit(EventModifiers::CapsLock, value); }
bool Event::get_numeric() { return HasModifierBit(EventModifiers::Numeric); }
void Event::set_numeric(bool value) { SetModifierBit(EventModifiers::Numeric, value); }
// The function-key bit has no setter of its own; ApplyNamedKey changes it through SetModifierBit.
bool Event::get_functionKey() { return HasModifierBit(EventModifiers::FunctionKey); }

Event* Event::GetCurrent()
{
    // Returns the field as it stands; no master event is created on demand here.
    return s_Current;
}

void Event::SetCurrent(Event* value)
{
    ZM_FRAME();
    // Null does not clear the current event: it makes the master event current instead.
    if (value == nullptr)
    {
        Internal_MakeMasterEventCurrent();
        return;
    }
    s_Current = value;
    // The engine keeps its own current record, so it must be told along with s_Current, or the two
    // sides would work on different events.
    ZM_INTERNAL_CALL(Event_Internal_SetNativeEvent)(value->m_Ptr);
}

void Event::Internal_MakeMasterEventCurrent()
{
    ZM_FRAME();
    // The master event is made on first use and then kept, so later switches back to it reuse the
    // same object. Construct has to run before its m_Ptr is passed to the engine below.
    if (s_MasterEvent == nullptr)
    {
        s_MasterEvent = zm::New<Event>();
        s_MasterEvent->Construct();
    }
    s_Current = s_MasterEvent;
    ZM_INTERNAL_CALL(Event_Internal_SetNativeEvent)(s_MasterEvent->m_Ptr);
}

EventType Event::GetTypeForControl(int32_t controlID)
{
    ZM_FRAME();
    return EventType(ZM_INTERNAL_CALL(Event_GetTypeForControl)(this, controlID));
}

void Event::Use()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Event_Use)(this);
}

bool Event::PopEvent(Event* outEvent)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_PopEvent)(outEvent);
}

int32_t Event::GetEventCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Event_GetEventCount)();
}

// Maps each name to its row number, from which NamedKeyOf derives the values. Add refuses a key
// that is already there, so a name may appear only once in kKeyNames, and names must be lower case
// because ParseKeyEvent lowers its input before the lookup.
void Event::BuildKeyNames()
{
    using KeyNames = System::Collections::Generic::Dictionary<System::String*, int32_t>;
    KeyNames* names = zm::New<KeyNames>();
    names->ctor();
    for (int32_t row = 0; row < kKeyNameCount; ++row)
        names->Add(zm::NewString(kKeyNames[row]), row);
    // The table is published only once it is full, so a failure part way leaves the static null
    // and the next parse starts again.
    s_KeyNames = names;
}

// Writes a named key onto an event whose modifiers are already parsed. Row 17, "up", sets code
// 273, leaves the character alone and adds the function-key bit; row 47, "return", sets code 13
// and a newline and clears that bit.
void Event::ApplyNamedKey(Event* event, int32_t row)
{
    const NamedKey key = NamedKeyOf(row);
    // Space sets its key code before its character, every other row the other way round; the
    // record's fields do not depend on each other, so only the values matter.
    if (key.character != 0)
        event->set_character(key.character);
    event->set_keyCode(key.keyCode);
    if (key.functionKey != 0)
        event->SetModifierBit(EventModifiers::FunctionKey, key.functionKey > 0);
}

// Builds a key-down event from modifier prefixes followed by a key name. For "^#up" the loop
// collects Control and Shift, the rest is "up", and row 17 supplies code 273 and the function-key
// bit.
Event* Event::ParseKeyEvent(System::String* description)
{
    ZM_FRAME();
    Event* event = zm::New<Event>();
    event->Construct();
    event->set_type(EventType::KeyDown);
    // A null or empty description is not reported as an error: the result is a key-down event with
    // no key or modifier set from it.
    if (System::String::IsNullOrEmpty(description))
        return event;

    int32_t at = 0;
    for (; at < description->Length(); ++at)
    {
        // Prefixes may come in any order and may repeat, since the bits are or-ed together. The
        // first other character starts the name, so a prefix sign after it belongs to the name.
        const int32_t bit = ModifierOfPrefix(description->Chars()[at]);
        if (bit == 0)
            break;
        event->set_modifiers(EventModifiers(int32_t(event->get_modifiers()) | bit));
    }
    // Lowering makes "F1" find "f1" and gives "A" the same key as "a". If the description holds
    // nothing but prefixes, the name is empty and ends up reported as unknown below.
    System::String* name = ToLowerInvariant(zm::NewString(description->Chars() + at, description->Length() - at));

    if (s_KeyNames == nullptr)
        BuildKeyNames();
    int32_t row = 0;
    if (s_KeyNames->TryGetValue(name, row))
    {
        ApplyNamedKey(event, row);
        return event;
    }
    if (name->Length() == 1)
    {
        const char16_t character = name->Chars()[0];
        event->set_character(character);
        // A single character serves as its own key code: "a" gives 97.
        event->set_keyCode(int32_t(character));
        // With any modifier the character is cleared and only the key code remains, so "^a" has
        // code 97 and character 0. Keys from the name table keep theirs: "^space" still carries a
        // blank.
        if (event->get_modifiers() != EventModifiers::None)
            event->set_character(0);
        return event;
    }
    const int32_t keyCode = KeyCodeOfName(zm::ToUTF8(name));
    // An unknown name is logged, not raised. The caller still gets the event, with its modifiers
    // set and key code 0.
    if (keyCode == 0)
    {
        const std::string message = "Unknown key name '" + zm::ToUTF8(name) + "' in the key description '" +
                                    zm::ToUTF8(description) + "'.";
        Debug::LogError(zm::NewString(message.c_str()));
    }
    event->set_keyCode(keyCode);
    return event;
}

bool Event::Equals(System::Object* other)
{
    ZM_FRAME();
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    // The classes must match exactly, which is also what makes the cast below valid.
    if (other->GetClass() != GetClass())
        return false;
    Event* event = static_cast<Event*>(other);
    if (get_type() != event->get_type())
        return false;
    // CapsLock is masked out on both sides, so a shortcut still matches while the lock is on;
    // every other modifier has to agree.
    const int32_t capsLock = int32_t(EventModifiers::CapsLock);
    if ((int32_t(get_modifiers()) & ~capsLock) != (int32_t(event->get_modifiers()) & ~capsLock))
        return false;
    // Key events compare by key code alone; the character plays no part.
    if (IsKeyType(get_type()))
        return get_keyCode() == event->get_keyCode();
    if (IsMouseType(get_type()))
        return Vector2::ApproxEqual(get_mousePosition(), event->get_mousePosition());
    // Events of the remaining types, such as Repaint or Layout, equal only themselves, through the
    // identity test above.
    return false;
}

int32_t Event::GetHashCode()
{
    ZM_FRAME();
    // Events that are neither key nor mouse keep this 1, so their hashes differ only by modifiers.
    int32_t hash = 1;
    if (get_isKey())
        hash = get_keyCode();
    if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    // The product is taken unsigned because it may overflow, and signed overflow is undefined in
    // C++. Key code 97 with modifiers 2 gives 3589 | 2 = 3591. CapsLock is left out as in Equals,
    // so key events that compare equal also hash alike.
    return int32_t(uint32_t(hash) * 37u) | (int32_t(get_modifiers()) & ~int32_t(EventModifiers::CapsLock));
}

System::String* Event::ToString()
{
    ZM_FRAME();
    const EventType type = get_type();
    const std::string modifiers = ModifiersText(int32_t(get_modifiers()));
    std::string text;
    // The character is printed as a number and left out when it is 0: a plain "a" reads
    // "Event:KeyDown Character:97 Modifiers:None KeyCode:97". Types without a branch of their own
    // return just their name.
    if (IsKeyType(type))
    {
        text = std::string("Event:") + EventTypeName(type);
        if (get_character() != 0)
            text += " Character:" + std::to_string(int32_t(get_character()));
        text += " Modifiers:" + modifiers + " KeyCode:" + std::to_string(get_keyCode());
    }
    else if (IsMouseType(type))
        text = std::string("Event:") + EventTypeName(type) + " Position:" + zm::ToUTF8(get_mousePosition().ToString()) +
               " Modifiers:" + modifiers;
    else if (type == EventType::ValidateCommand || type == EventType::ExecuteCommand)
        text = std::string("Event:") + EventTypeName(type) + " Command:" + zm::ToUTF8(get_commandName());
    else
        return zm::NewString(EventTypeName(type));
    return zm::NewString(text.c_str());
}

ZM_DEFINE_ENUM(EventType, ZentuEngineImage, "ZentuEngine", "EventType")
ZM_DEFINE_ENUM(EventModifiers, ZentuEngineImage, "ZentuEngine", "EventModifiers")

using EventDefaultCtor = void();
using EventCopyCtor = void(Event*);
using EventPointerCtor = void(void*);

// Managed constructors share one name, so the function types above tell the three overloads apart
// by their parameters.
ZM_BEGIN_CLASS(Event, ZentuEngineImage, "ZentuEngine", "Event")
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(s_Current, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_MasterEvent, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_KeyNames, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(Construct, EventDefaultCtor)
    ZM_CTOR_OVERLOAD(ConstructCopy, EventCopyCtor)
    ZM_CTOR_OVERLOAD(ConstructFromPointer, EventPointerCtor)
    ZM_PROPERTY(type, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(rawType, zm::MethodAttr::Public)
    ZM_PROPERTY(mousePosition, zm::MethodAttr::Public)
    ZM_PROPERTY(mouseDelta, zm::MethodAttr::Public)
    ZM_PROPERTY(button, zm::MethodAttr::Public)
    ZM_PROPERTY(modifiers, zm::MethodAttr::Public)
    ZM_PROPERTY(pressure, zm::MethodAttr::Public)
    ZM_PROPERTY(clickCount, zm::MethodAttr::Public)
    ZM_PROPERTY(character, zm::MethodAttr::Public)
    ZM_PROPERTY(commandName, zm::MethodAttr::Public)
    ZM_PROPERTY(keyCode, zm::MethodAttr::Public)
    ZM_PROPERTY(mouseRay, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isKey, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(isMouse, zm::MethodAttr::Public)
    ZM_PROPERTY(shift, zm::MethodAttr::Public)
    ZM_PROPERTY(control, zm::MethodAttr::Public)
    ZM_PROPERTY(alt, zm::MethodAttr::Public)
    ZM_PROPERTY(command, zm::MethodAttr::Public)
    ZM_PROPERTY(capsLock, zm::MethodAttr::Public)
    ZM_PROPERTY(numeric, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(functionKey, zm::MethodAttr::Public)
    ZM_METHOD_AS(GetCurrent, "get_current", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetCurrent, "set_current", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(Internal_MakeMasterEventCurrent, zm::MethodAttr::Private)
    ZM_METHOD(GetTypeForControl, zm::MethodAttr::Public)
    ZM_METHOD(Use, zm::MethodAttr::Public)
    ZM_METHOD(PopEvent, zm::MethodAttr::Public)
    ZM_METHOD(GetEventCount, zm::MethodAttr::Public)
    ZM_METHOD(ParseKeyEvent, zm::MethodAttr::Public)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace ZentuEngine
