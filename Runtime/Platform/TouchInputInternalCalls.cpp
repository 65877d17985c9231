/*
 * Lets managed code reach the frame's touch list, the latest acceleration and the on-screen
 * keyboard. The touch and acceleration calls only read. The keyboard calls share one piece of
 * state, the address of an OnScreenKeyboard kept in the managed object's bytes: the constructor
 * helper allocates the record and stores its address, Destroy deletes it and clears the field, and
 * the per-object calls in between fetch it first and treat null as no keyboard.
 */
#include "Runtime/Platform/TouchInputInternalCalls.h"

#include <cstring>

#include "Platform/ManagedRuntime/Object.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Platform/MotionInput.h"
#include "Runtime/Platform/OnScreenKeyboard.h"

namespace
{
// Reads the address from the bytes directly behind the object header. A null object gives null
// too, so callers need a single test for both cases.
OnScreenKeyboard* KeyboardRecordOf(System::Object* self)
{
    OnScreenKeyboard* record = nullptr;
    if (self != nullptr)
        std::memcpy(&record, reinterpret_cast<const char*>(self) + zm::kObjectHeaderSize, sizeof(record));
    return record;
}

// Overwrites the field without freeing what it held and without testing self. The constructor
// helper rules out null itself; Destroy gets here only with a record, which a null self cannot
// give.
void SetKeyboardRecord(System::Object* self, OnScreenKeyboard* record)
{
    std::memcpy(reinterpret_cast<char*>(self) + zm::kObjectHeaderSize, &record, sizeof(record));
}
} // namespace

int32_t Input_get_touchCount()
{
    return GetFrameTouchCount();
}

Touch Input_GetTouch(int32_t index)
{
    // With 3 touches in the list, 0 to 2 pass, while -1 and 3 raise.
    if (index < 0 || index >= GetFrameTouchCount())
        RaiseArgumentException("Index out of bounds.");
    Touch touch;
    if (!GetFrameTouch(index, touch))
        RaiseZentuException("Internal error.");
    return touch;
}

void Input_INTERNAL_get_acceleration(Vector3f* value)
{
    const Vector3Sample acceleration = GetLastAcceleration();
    *value = Vector3f(acceleration.x, acceleration.y, acceleration.z);
}

void TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(System::Object* self,
                                                                       TouchScreenKeyboardArguments* arguments,
                                                                       System::String* text,
                                                                       System::String* placeholder)
{
    if (self == nullptr || arguments == nullptr)
        return;
    // A second construction on the same object must not leak the first record.
    delete KeyboardRecordOf(self);
    // Cleared before the strings are converted and the new record is built, so the field does not
    // hold the deleted address during those steps.
    SetKeyboardRecord(self, nullptr);
    const EngineString utf8Text = ScriptingStringArgumentToUTF8(text);
    const EngineString utf8Placeholder = ScriptingStringArgumentToUTF8(placeholder);
    auto* record = new OnScreenKeyboard(utf8Text.c_str(), int32_t(arguments->keyboardType),
                                        arguments->autocorrection != 0, arguments->multiline != 0,
                                        arguments->secure != 0, arguments->alert != 0, utf8Placeholder.c_str());
    SetKeyboardRecord(self, record);
}

void TouchScreenKeyboard_Destroy(System::Object* self)
{
    OnScreenKeyboard* record = KeyboardRecordOf(self);
    // A second Destroy finds the cleared field and ends here, so the record is deleted once.
    if (record == nullptr)
        return;
    delete record;
    SetKeyboardRecord(self, nullptr);
}

bool TouchScreenKeyboard_get_active(System::Object* self)
{
    const OnScreenKeyboard* record = KeyboardRecordOf(self);
    return record != nullptr && record->IsKeyboardActive();
}

void TouchScreenKeyboard_set_active(System::Object* self, bool active)
{
    if (OnScreenKeyboard* record = KeyboardRecordOf(self))
        record->SetKeyboardActive(active);
}

bool TouchScreenKeyboard_get_done(System::Object* self)
{
    const OnScreenKeyboard* record = KeyboardRecordOf(self);
    return record != nullptr && record->IsKeyboardDone();
}

bool TouchScreenKeyboard_get_wasCanceled(System::Object* self)
{
    const OnScreenKeyboard* record = KeyboardRecordOf(self);
    return record != nullptr && record->IsKeyboardCanceled();
}

System::String* TouchScreenKeyboard_get_text(System::Object* self)
{
    const OnScreenKeyboard* record = KeyboardRecordOf(self);
    if (record == nullptr)
        return CreateScriptingString("");
    const std::string text = record->GetKeyboardText();
    return CreateScriptingStringWithLength(text.c_str(), text.size());
}

void TouchScreenKeyboard_set_text(System::Object* self, System::String* text)
{
    // The converted string is a temporary that lives until the call returns, long enough for its
    // c_str() pointer.
    if (OnScreenKeyboard* record = KeyboardRecordOf(self))
        record->SetKeyboardText(ScriptingStringArgumentToUTF8(text).c_str());
}

void TouchScreenKeyboard_set_hideInput(bool hidden)
{
    SetKeyboardInputHidden(hidden);
}
