#pragma once
// Value arrays of the kinemot runtime: everything an evaluation produces besides bone transforms and
// muscles (animator parameters, generic float and integer curves, transform positions, rotations and
// scales bound by path) travels in one block of typed lists, whose layout a ValueArrayConstant
// describes entry by entry. The curve-binding code builds constants and arrays for a controller's
// clips; the animator and its playables create, copy, mask and destroy them during each evaluation.
//
// Every record and list comes from the caller's kinemot allocator (usually a chained allocator), which
// the destroy operations give it back to: lists first, the record last. Lists take their elements'
// alignment (bytes 1, 32-bit values and constant entries 4, four-float values 16); an empty list has
// count 0 and a null pointer. Records refer to their lists through offset pointers, so a constant
// copied as a whole block stays valid.
//
// Nothing is reported: lookups answer -1, null records given to the destroy operations are ignored,
// and a list the allocator could not provide stays empty. One evaluation (one thread) per array.
#include <cstdint>

#include "Runtime/Animation/Xform.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace kinemot
{
// The m_Type of a value constant: which list of a value array holds the value. Any other code (a new
// entry's kValueTypeNone included) belongs to no list and every operation skips it.
enum ValueType : uint32_t
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeQuaternion = 7,
    kValueTypeScale = 8,
    kValueTypeTrigger = 9, // in the boolean list
    kValueTypeNone = 10,
};

// One value: the hash of its name or binding path, the well-known name hash of a transform component
// (kept for the stored form), its type and its position in the list of its type.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = kValueTypeNone;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A counted list behind an offset pointer.
template <class T>
struct OffsetList
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + (m_Data.IsNull() ? 0 : m_Count); }
    T& operator[](uint32_t index) const { return m_Data.Get()[index]; }
};

struct ValueArray
{
    OffsetList<uint8_t> m_BoolValues;
    OffsetList<int32_t> m_IntValues;
    OffsetList<float> m_FloatValues;
    OffsetList<float4> m_PositionValues;
    OffsetList<float4> m_QuaternionValues;
    OffsetList<float4> m_ScaleValues;
};

// One flag byte per value (1 = present); the boolean list is always empty.
struct ValueArrayMask
{
    OffsetList<uint8_t> m_BoolValues;
    OffsetList<uint8_t> m_IntValues;
    OffsetList<uint8_t> m_FloatValues;
    OffsetList<uint8_t> m_PositionValues;
    OffsetList<uint8_t> m_QuaternionValues;
    OffsetList<uint8_t> m_ScaleValues;
};

// One weight per value, shaped like a mask (no boolean list); used while blending.
struct ValueArrayWeights
{
    OffsetList<float> m_BoolValues;
    OffsetList<float> m_IntValues;
    OffsetList<float> m_FloatValues;
    OffsetList<float> m_PositionValues;
    OffsetList<float> m_QuaternionValues;
    OffsetList<float> m_ScaleValues;
};

// count new entries (m_ID 0, m_TypeID 0, m_Type kValueTypeNone, m_Index 0) at the alignment; null for
// 0 or when the allocator has none.
ValueConstant* AllocateValueConstants(memory::Allocator& allocator, uint32_t count, size_t alignment);

// count entries of one type numbered 0 .. count - 1.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
// A copy of the first count entries (count at most the source's).
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count,
                                           memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// Position of the first entry with the ID, -1 when there is none; the checked form also takes null.
int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id);
int32_t FindValueIndexChecked(const ValueArrayConstant* constant, uint32_t id);

// A list per type sized by counting the constant's entries, with default contents: booleans,
// integers, floats and positions 0, rotations (0, 0, 0, 1), scales (1, 1, 1, 1).
ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);

// Flags for the integer, float, position, rotation and scale lists, all 0.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);

// Every weight of the five lists 0.
ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, memory::Allocator& allocator);
void SetValueArrayWeights(ValueArrayWeights& weights, float value);
void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::Allocator& allocator);

// Copies. Every copy stays within both lists' counts; entries whose types differ are skipped.
// List by list, element by element, over the smaller count.
void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
// map has one source entry position per destination entry (-1: none): destination entry i takes
// source entry map[i].
void ValueArrayCopyToMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                            const ValueArrayConstant& destinationConstant, ValueArray& destination,
                            const int32_t* map);
// map has one destination entry position per source entry: destination entry map[i] takes source
// entry i.
void ValueArrayCopyFromMapped(const ValueArrayConstant& sourceConstant, const ValueArray& source,
                              const ValueArrayConstant& destinationConstant, ValueArray& destination,
                              const int32_t* map);
// An animator's parameters start from its controller's defaults: each value of the controller's m_Values
// takes its entry of m_DefaultValues into the animator's value that parameterMap names for it (-1: none;
// one entry per controller value), when both values have the same type. A null map copies nothing.
void CopyControllerDefaultValues(const ValueArrayConstant& controllerValues, const ValueArray& defaultValues,
                                 const ValueArrayConstant& constant, ValueArray& values, const int32_t* parameterMap);
// Element i of the five flagged lists where the mask's flag i is 1. Booleans have no flags and are
// not copied.
void ValueArrayMaskedCopy(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

// Mask operations over the five flagged lists.
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value);
void ClearValueArrayMask(ValueArrayMask& mask);
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);
} // namespace kinemot
