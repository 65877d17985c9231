/*
 * Converts script field values between managed memory and the native forms used in a transfer:
 * arrays, object references, strings, curves, gradients and elements of nested classes. Curves and
 * gradients are copied through the native record behind a managed holder, which is created if the
 * slot is null. For nested classes a cursor walks the array in the context and yields one context
 * per element, on which the command range is run again. Where a value can't be created or
 * resolved, the functions return null or false or skip the copy.
 */
#include "Runtime/Mono/Serialization/ScriptValueConversion.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Mono/ScriptingWrapper.h"

bool PrepareSlotArray(SerializationCommandContext& context, zm::ClassRecord* elementClass, int32_t count)
{
    // An array of the right count is reused with its elements, so existing nested objects can be
    // filled in place. The test uses slotCount and not the array's length, since a list may hold
    // fewer items than its array has room for.
    if (context.slotArray != nullptr && context.slotCount == count)
        return true;
    System::Array* array = nullptr;
    try
    {
        array = CreateScriptingArray(elementClass, count);
    }
    catch (const zm::ManagedException&)
    {
        // The heap could not serve the array: the field keeps what it held.
        ErrorString("A script array could not be created while reading its field");
        return false;
    }
    if (array == nullptr)
        return false;
    // The context changes only after creation succeeded, so on failure it still describes the old
    // array and count.
    context.slotArray = array;
    context.slotCount = count;
    return true;
}

System::Object* CreateDefaultConstructedObject(zm::ClassRecord* klass)
{
    // An exception in the constructor is logged and the object is returned all the same. Null
    // comes back only if the object itself wasn't created.
    System::Object* object = CreateScriptingObject(klass);
    if (object != nullptr)
        RunDefaultConstructorLoggingException(object);
    return object;
}

System::Object* ResolveScriptReference(int32_t instanceID, zm::ClassRecord* klass, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    System::Object* wrapper = InstanceIDToScriptingWrapper(instanceID, klass, transferFlags);
    // The wrapper may be of another class than the field declares. Storing it would break the
    // field's type, so a mismatch reads as null, as does a missing class.
    if (wrapper == nullptr || klass == nullptr || !IsScriptingSubclassOf(GetScriptingObjectClass(wrapper), klass))
        return nullptr;
    return wrapper;
}

void CopyScriptStringToScratch(System::String* string, ScratchString& out)
{
    EngineString utf8 = ScriptingStringToUTF8(string);
    if (utf8.empty())
    {
        out.clear();
        return;
    }
    // The text ends at the first zero byte: a string holding "ab", a zero and "cd" is stored as
    // the two bytes "ab".
    out.assign(utf8.c_str(), std::strlen(utf8.c_str()));
}

System::String* CreateScriptStringFromBytes(const char* bytes, size_t length)
{
    // Applies the same cut when reading: three bytes "a", zero, "b" give length 1. With length 0
    // the bytes are not touched, so the pointer may then be null.
    const void* zero = length ? std::memchr(bytes, 0, length) : nullptr;
    if (zero != nullptr)
        length = size_t(static_cast<const char*>(zero) - bytes);
    return CreateScriptingStringWithLength(bytes, length);
}

void* GetScriptHolderRecord(System::Object* holder)
{
    // Reads the native pointer kept 16 bytes into the managed object. The holder must be of a
    // class with that layout, as nothing here checks it. The result can be null for a live holder
    // too, which is why the copies test it.
    return holder ? *reinterpret_cast<void**>(reinterpret_cast<char*>(holder) + 16) : nullptr;
}

namespace
{
System::Object* HolderInSlot(zm::ClassRecord* klass, System::Object** slot)
{
    if (*slot == nullptr)
        *slot = CreateDefaultConstructedObject(klass);
    return *slot;
}

void CopyCurve(const AnimationCurveTpl<float>& from, AnimationCurveTpl<float>& to)
{
    // Assigning a curve to itself would hand Assign a range inside the very array it is replacing.
    if (&from == &to)
        return;
    const dynamic_array<Keyframe>& keys = from.GetKeys();
    to.Assign(keys.begin(), keys.end());
    to.SetPreInfinity(from.GetPreInfinity());
    to.SetPostInfinity(from.GetPostInfinity());
}
} // namespace

void CopyManagedAnimationCurveToNative(zm::ClassRecord* klass, System::Object** slot, AnimationCurveTpl<float>& out)
{
    // If no record can be had, out keeps what it held before the call.
    if (auto* record = static_cast<AnimationCurveTpl<float>*>(GetScriptHolderRecord(HolderInSlot(klass, slot))))
        CopyCurve(*record, out);
}

void CopyNativeAnimationCurveToManaged(zm::ClassRecord* klass, System::Object** slot,
                                       const AnimationCurveTpl<float>& curve)
{
    if (auto* record = static_cast<AnimationCurveTpl<float>*>(GetScriptHolderRecord(HolderInSlot(klass, slot))))
        CopyCurve(curve, *record);
}

void CopyManagedGradientToNative(zm::ClassRecord* klass, System::Object** slot, GradientNEW& out)
{
    if (auto* record = static_cast<GradientNEW*>(GetScriptHolderRecord(HolderInSlot(klass, slot))))
        out = *record;
}

void CopyNativeGradientToManaged(zm::ClassRecord* klass, System::Object** slot, const GradientNEW& gradient)
{
    if (auto* record = static_cast<GradientNEW*>(GetScriptHolderRecord(HolderInSlot(klass, slot))))
        *record = gradient;
}

// ---- Elements of nested classes ---------------------------------------------------------------------

void NestedElementCursor::Begin(const SerializationCommandContext& context, zm::ClassRecord* elementClass)
{
    m_Array = context.slotArray;
    m_ElementClass = elementClass;
    m_IsValueType = IsScriptingClassValueType(elementClass);
    // The stride comes from the array's own class. Without an array the pointer size is a mere
    // placeholder, because the count is then 0.
    m_ElementSize =
        m_Array ? size_t(GetScriptingArrayClassElementSize(GetScriptingObjectClass(m_Array))) : sizeof(void*);
    m_Index = 0;
    // A list's size never exceeds its items array; the bound keeps a corrupted one from reaching past it.
    m_Count = m_Array ? std::min(context.slotCount, GetScriptingArrayElementCount(m_Array)) : 0;
}

SerializationCommandContext NestedElementCursor::Next(const SerializationCommandContext& context)
{
    SerializationCommandContext element = context;
    element.klass = m_ElementClass;
    // No bounds check is made here, so callers must test AtEnd first.
    void* address = ScriptingArrayElementAddress(m_Array, m_Index, m_ElementSize);
    if (m_IsValueType)
    {
        // A value-type element lies inside the array itself. Its instance is the address of its
        // bytes, with no object header in front, and commands write straight into the array.
        element.hasObjectHeader = false;
        element.instance = address;
    }
    else
    {
        System::Object* object = *static_cast<System::Object**>(address);
        if (object == nullptr)
        {
            object = CreateDefaultConstructedObject(m_ElementClass);
            // The new object must go back into the array, or the values read into it would be
            // lost.
            SetScriptingArrayReferenceElement(m_Array, m_Index, object);
        }
        element.hasObjectHeader = true;
        element.instance = object;
    }
    // Advances even if no object could be created, so a caller that skips the element still
    // reaches the end.
    ++m_Index;
    return element;
}

void RunSubListOverElements(SerializationCommandContext& context, zm::ClassRecord* elementClass,
                            const SerializationCommand* begin, const SerializationCommand* end)
{
    NestedElementCursor cursor;
    cursor.Begin(context, elementClass);
    while (!cursor.AtEnd())
    {
        SerializationCommandContext element = cursor.Next(context);
        if (element.instance == nullptr)
            continue;
        // The copied context still names the outer array. If an element had an array field of the
        // same count, say 3 and 3, PrepareSlotArray would take the outer array for it. Null and -1
        // mark the slot as not loaded.
        element.slotArray = nullptr;
        element.slotCount = -1;
        ExecuteSerializationCommands(begin, end, element);
    }
}
