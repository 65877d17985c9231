/*
 * Connects managed Event objects to the NativeInputEvent records their holders point at. Init and
 * InitCopy allocate a record, InitPtr stores one made elsewhere, and Cleanup destroys the record
 * and clears the pointer. The field natives reach the record through EventRecord, while Cleanup
 * and InitCopy read the bare pointer because they handle a missing record themselves. The
 * remaining natives pass on to the GUI state, the IMGUI operations or the event queue.
 */
#include "Runtime/IMGUI/EventInternalCalls.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIHolders.h"
#include "Runtime/IMGUI/IMGUIOperations.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/NativeInputEvent.h"

namespace
{
// Event records share the input events' label with the queue they are copied from.
constexpr MemoryLabel kEventRecordLabel = kMemInput;

// Returns a reference, so callers have no null to test: an event without a record raises here.
NativeInputEvent& EventRecord(System::Object* self)
{
    return ScriptingHolderGetRef<NativeInputEvent>(self);
}

// Returns raw memory or null; the caller constructs the record in place and has to free the block
// under the same label.
void* AllocateEventRecord()
{
    return ZENTU_MALLOC_ALIGNED(kEventRecordLabel, sizeof(NativeInputEvent), 16);
}
} // namespace

void Event_Init(System::Object* self)
{
    void* block = AllocateEventRecord();
    // After a failed allocation the holder gets null, and the field natives then raise for this
    // event.
    SetGUIHolderRecord(self, block ? new (block) NativeInputEvent() : nullptr);
}

void Event_Cleanup(System::Object* self)
{
    auto* record = static_cast<NativeInputEvent*>(GetGUIHolderRecord(self));
    if (record == nullptr)
        return;
    // The record was built with placement new, so its destructor has to be run by hand before the
    // block is freed.
    record->~NativeInputEvent();
    ZENTU_FREE(kEventRecordLabel, record);
    // A second Cleanup (a finalizer after an explicit one) finds nothing to free.
    SetGUIHolderRecord(self, nullptr);
}

void Event_InitCopy(System::Object* self, System::Object* other)
{
    void* block = AllocateEventRecord();
    auto* source = static_cast<NativeInputEvent*>(GetGUIHolderRecord(other));
    if (source == nullptr)
    {
        // The block was taken before the source was checked, so it has to be given back before the
        // exception is raised.
        ZENTU_FREE(kEventRecordLabel, block);
        RaiseNullReferenceExceptionFormatted("GetRef");
    }
    SetGUIHolderRecord(self, block ? new (block) NativeInputEvent(*source) : nullptr);
}

void Event_InitPtr(System::Object* self, void* record)
{
    // The address is stored as given, so writes through this event change the caller's record.
    SetGUIHolderRecord(self, record);
}

int32_t Event_get_rawType(System::Object* self)
{
    // The stored type, whatever the GUI currently makes of the event; get_type asks the GUI
    // instead.
    return EventRecord(self).type;
}

int32_t Event_get_type(System::Object* self)
{
    NativeInputEvent& event = EventRecord(self);
    IMGUIOperations* gui = GetIMGUIOperations();
    // Without IMGUI operations the stored type is the answer, and get_type and get_rawType agree.
    return gui ? gui->GetEventType(GetGUIState(), event) : event.type;
}

void Event_set_type(System::Object* self, int32_t value)
{
    EventRecord(self).type = value;
}

int32_t Event_GetTypeForControl(System::Object* self, int32_t controlID)
{
    NativeInputEvent& event = EventRecord(self);
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetEventTypeForControl(GetGUIState(), event, controlID) : event.type;
}

void Event_INTERNAL_CALL_Internal_SetMousePosition(System::Object* self, const Vector2f* value)
{
    NativeInputEvent& event = EventRecord(self);
    event.mousePositionX = value->x;
    event.mousePositionY = value->y;
}

void Event_Internal_GetMousePosition(System::Object* self, Vector2f* value)
{
    NativeInputEvent& event = EventRecord(self);
    *value = Vector2f(event.mousePositionX, event.mousePositionY);
}

void Event_INTERNAL_CALL_Internal_SetMouseDelta(System::Object* self, const Vector2f* value)
{
    NativeInputEvent& event = EventRecord(self);
    event.mouseDeltaX = value->x;
    event.mouseDeltaY = value->y;
}

void Event_Internal_GetMouseDelta(System::Object* self, Vector2f* value)
{
    NativeInputEvent& event = EventRecord(self);
    *value = Vector2f(event.mouseDeltaX, event.mouseDeltaY);
}

int32_t Event_get_button(System::Object* self)
{
    return EventRecord(self).button;
}

void Event_set_button(System::Object* self, int32_t value)
{
    EventRecord(self).button = value;
}

int32_t Event_get_modifiers(System::Object* self)
{
    return EventRecord(self).modifiers;
}

void Event_set_modifiers(System::Object* self, int32_t value)
{
    EventRecord(self).modifiers = value;
}

float Event_get_pressure(System::Object* self)
{
    return EventRecord(self).pressure;
}

void Event_set_pressure(System::Object* self, float value)
{
    EventRecord(self).pressure = value;
}

int32_t Event_get_clickCount(System::Object* self)
{
    return EventRecord(self).clickCount;
}

void Event_set_clickCount(System::Object* self, int32_t value)
{
    EventRecord(self).clickCount = value;
}

char16_t Event_get_character(System::Object* self)
{
    return char16_t(EventRecord(self).character);
}

void Event_set_character(System::Object* self, char16_t value)
{
    EventRecord(self).character = uint16_t(value);
}

System::String* Event_get_commandName(System::Object* self)
{
    const char* name = EventRecord(self).GetCommandName();
    // A missing command name reaches scripts as an empty string.
    return CreateScriptingString(name ? name : "");
}

void Event_set_commandName(System::Object*, System::String*)
{
    // Command names come from the platform's events only; scripts cannot set them.
}

int32_t Event_get_keyCode(System::Object* self)
{
    return EventRecord(self).keyCode;
}

void Event_set_keyCode(System::Object* self, int32_t value)
{
    // Only the low 16 bits are kept: 65537 is stored as 1.
    EventRecord(self).keyCode = uint16_t(value);
}

void Event_Internal_SetNativeEvent(void* record)
{
    GetGUIState().SetCurrentEvent(static_cast<NativeInputEvent*>(record));
}

void Event_Use(System::Object* self)
{
    // Changing the type is the whole effect; GUIClip::End, for one, reports no unbalanced clips
    // for an event of this type.
    EventRecord(self).type = kUsedEventType;
}

bool Event_PopEvent(System::Object* out)
{
    // The queue writes into the record that out already has, so out must have been given one
    // first.
    return GetGUIEventManager().PopEvent(EventRecord(out));
}

int32_t Event_GetEventCount()
{
    return GetGUIEventManager().GetEventCount();
}
