#pragma once
// Conversions between managed values of script fields and their native forms, shared by the transfer
// kinds' command bodies: array slots sized to a stored count, references resolved with the field's
// class, strings as UTF-8, the records behind curve and gradient holders, and the walk over the
// elements of an array of a nested class.
//
// Threads: the thread that runs the transfer, attached to the managed runtime. Nothing here keeps a
// managed reference beyond the call except by storing it into a field or an array.
#include <cstdint>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

template <class T> class AnimationCurveTpl;
class GradientNEW;

// The managed array of exactly count elements for the slot: the slot's own when its count is count,
// else a new one put into the slot. False (slot untouched) when the runtime cannot make the array.
bool PrepareSlotArray(SerializationCommandContext& context, zm::ClassRecord* elementClass, int32_t count);

// The managed object of an object's default-constructed class; a throwing constructor is logged and
// the object kept. Null when the runtime cannot make one.
System::Object* CreateDefaultConstructedObject(zm::ClassRecord* klass);

// The wrapper of the instance ID when its managed class is klass or derives from it; null otherwise, so
// a field never receives an object of another class.
System::Object* ResolveScriptReference(int32_t instanceID, zm::ClassRecord* klass, uint32_t transferFlags);

// UTF-8 of a managed string up to its first zero byte; empty for null.
void CopyScriptStringToScratch(System::String* string, ScratchString& out);
// A managed string of the text up to its first zero byte (never null unless the runtime fails).
System::String* CreateScriptStringFromBytes(const char* bytes, size_t length);

// The native record behind a curve or gradient holder (its first field); null when the holder has
// none (the curve and gradient natives that make records are not part of this program yet).
void* GetScriptHolderRecord(System::Object* holder);
// Managed to native: the holder's record, or the default when the slot or its record is null. A null
// slot gets a new default-constructed object (stored into *slot), as callers that pass a local copy
// of a field expect.
void CopyManagedAnimationCurveToNative(zm::ClassRecord* klass, System::Object** slot, AnimationCurveTpl<float>& out);
void CopyNativeAnimationCurveToManaged(zm::ClassRecord* klass, System::Object** slot,
                                       const AnimationCurveTpl<float>& curve);
void CopyManagedGradientToNative(zm::ClassRecord* klass, System::Object** slot, GradientNEW& out);
void CopyNativeGradientToManaged(zm::ClassRecord* klass, System::Object** slot, const GradientNEW& gradient);

// The elements of an array of a nested class, one context at a time: a struct element in place, a
// class element's object (a null element replaced by a new default-constructed object stored into
// the array).
class NestedElementCursor
{
public:
    void Begin(const SerializationCommandContext& context, zm::ClassRecord* elementClass);
    bool AtEnd() const { return m_Index >= m_Count; }
    // The context of the current element; moves to the next.
    SerializationCommandContext Next(const SerializationCommandContext& context);

private:
    System::Array* m_Array = nullptr;
    zm::ClassRecord* m_ElementClass = nullptr;
    size_t m_ElementSize = 0;
    int32_t m_Index = 0;
    int32_t m_Count = 0;
    bool m_IsValueType = false;
};

// Runs a sub-list once per element of the slot's array (every kind's nested-array routine).
void RunSubListOverElements(SerializationCommandContext& context, zm::ClassRecord* elementClass,
                            const SerializationCommand* begin, const SerializationCommand* end);
