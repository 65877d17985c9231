/*
 * Moves RectOffset and GUIStyle values between managed holder objects and native records, and
 * keeps the pointer to the installed style routines. Each copy first finds the record behind the
 * holder in a slot, filling an empty slot on the way. A RectOffset is then assigned directly,
 * while a style goes through the installed copy routine, so those routines must be in place before
 * any style is copied.
 */
#include "Runtime/Mono/Serialization/ScriptGUIRecords.h"

#include <atomic>

#include "Runtime/Mono/Serialization/ScriptValueConversion.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"

namespace
{
std::atomic<const ScriptGUIStyleRoutines*> g_GUIStyleRoutines{nullptr};

// The holder in the slot (a new default object for a null slot) and the record behind it.
void* SlotRecord(zm::ClassRecord* klass, System::Object** slot)
{
    // This also happens when copying out of managed memory, so a mere read can change the field
    // from null to a default object.
    if (*slot == nullptr)
        *slot = CreateDefaultConstructedObject(klass);
    return GetScriptHolderRecord(*slot);
}
} // namespace

void InstallScriptGUIStyleRoutines(const ScriptGUIStyleRoutines* routines)
{
    // Release here pairs with the acquire in the getter: a thread that sees the pointer also sees
    // the filled table. Only the pointer is kept, so the table must outlive its use.
    g_GUIStyleRoutines.store(routines, std::memory_order_release);
}

const ScriptGUIStyleRoutines* GetScriptGUIStyleRoutines()
{
    return g_GUIStyleRoutines.load(std::memory_order_acquire);
}

void CopyManagedRectOffsetToNative(zm::ClassRecord* klass, System::Object** slot, ScriptRectOffsetRecord& out)
{
    if (auto* record = static_cast<const ScriptRectOffsetRecord*>(SlotRecord(klass, slot)))
        out = *record;
}

void CopyNativeRectOffsetToManaged(zm::ClassRecord* klass, System::Object** slot, const ScriptRectOffsetRecord& offset)
{
    if (auto* record = static_cast<ScriptRectOffsetRecord*>(SlotRecord(klass, slot)))
        *record = offset;
}

void CopyManagedGUIStyleToNative(zm::ClassRecord* klass, System::Object** slot, ScriptGUIStyleRecord& out)
{
    // No null check on the routines is needed at this point, since constructing the
    // ScriptGUIStyleRecord already called create through them. Without a record, out keeps its
    // defaults.
    if (const void* record = SlotRecord(klass, slot))
        GetScriptGUIStyleRoutines()->copy(record, out.Get());
}

void CopyNativeGUIStyleToManaged(zm::ClassRecord* klass, System::Object** slot, const ScriptGUIStyleRecord& style)
{
    if (void* record = SlotRecord(klass, slot))
        GetScriptGUIStyleRoutines()->copy(style.Get(), record);
}

void InvokeGUIStyleAfterDeserialize(System::Object* style)
{
    if (style == nullptr)
        return;
    // The lookup uses the object's own class and takes instance methods only. A class without the
    // method is left alone.
    ScriptingMethodRef method = FindScriptingMethodWithFlags(GetScriptingObjectClass(style), "InternalOnAfterDeserialize",
                                                            kScriptingInstanceMethodsOnly);
    if (!method)
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = style;
    invocation.InvokeDiscardingException();
}
