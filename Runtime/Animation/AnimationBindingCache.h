#pragma once
// Binding of animator curves to properties. A clip names each animated value by a GenericBinding
// (path hash, attribute hash, class, script, custom type); binding resolves it, against the objects
// under one transform, to a GenericBoundCurve that says where the value lives and how it is written.
//
// The process-wide cache holds the custom bindings other subsystems register (one slot per custom
// type) and the tables of animatable fields: one per class ID, built from the serialized layout of
// the first component of that class met (later components of the class share it), and one per
// managed script class, built from the first behaviour met.
//
// Bound value types: 100001 bool, 100002 float, a class ID for an object reference, -1 not bound.
// Binding never logs; a property that cannot be bound is just not animated.
//
// Main thread.
#include <cstdint>

#include "Runtime/Animation/ClipBindings.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Player/IAnimationBinding.h"

class Object;
class Transform;
namespace zm
{
struct ClassRecord;
}

enum BindingKind : int32_t
{
    kBindingUnbound = 0,
    kBindingFloat = 5,
    kBindingBool = 6,
    kBindingGameObjectActive = 7,
    kBindingScriptObjectReference = 9,
    // Kinds 20 and up are custom bindings: the kind is the custom type.
};

inline constexpr int kBoundTypeNone = -1;
inline constexpr int kBoundTypeBool = 100001;
inline constexpr int kBoundTypeFloat = 100002;

inline constexpr int kBindingClassSlotCount = 321;
inline constexpr int kCustomBindingSlotCount = 25;

struct GenericBoundCurve
{
    void* valueAddress = nullptr; // null for kind 7 and custom kinds
    int32_t kind = kBindingUnbound;
    const IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr; // the component, game object or behaviour that owns the value
    uint32_t customAttribute = 0;   // the word the custom binding stored while binding
};

struct BindingTableEntry
{
    uint32_t attribute;
    int32_t offset; // from the component, or from the managed instance for script tables
    int32_t kind;
    int32_t classID; // the referenced class of kind 9, -1 otherwise
};

// The animatable fields of one class or script class, sorted by attribute hash.
struct BindingTable
{
    zm::ClassRecord* managedClass = nullptr;
    int32_t classID = 0;
    dynamic_array<BindingTableEntry> entries{kMemAnimation};

    // The entry with this attribute hash, null when none.
    const BindingTableEntry* Find(uint32_t attribute) const;
};

// Fills the table from an object's current serialized layout: a script table (managedClass set) from
// the fields of the behaviour's managed instance, a class table from the object's own.
void BuildBindingTable(BindingTable& table, Object& object);

class AnimationBindingCache
{
public:
    AnimationBindingCache();
    ~AnimationBindingCache();
    AnimationBindingCache(const AnimationBindingCache&) = delete;
    AnimationBindingCache& operator=(const AnimationBindingCache&) = delete;

    // A custom type of 25 or more is refused (false).
    bool RegisterCustomBinding(int classID, int customType, const IAnimationBinding* binding);
    void UnregisterCustomBinding(int customType);
    // Null for an empty slot or a custom type out of range.
    const IAnimationBinding* GetCustomBinding(int customType) const;

    // The table of classID (below 321), built from component when the slot is empty.
    const BindingTable& GetClassTable(int classID, Object& component);
    // The table of the behaviour's managed class, built from the behaviour when none exists.
    const BindingTable& GetScriptTable(zm::ClassRecord* managedClass, Object& behaviour);
    // Frees the script tables; they are built again on the next bind.
    void ClearScriptBindingTables();

    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    const IAnimationBinding* m_CustomBindings[kCustomBindingSlotCount] = {};
    BindingTable* m_ClassTables[kBindingClassSlotCount] = {};
    dynamic_array<BindingTable*> m_ScriptTables{kMemAnimation};
    uint32_t m_IsActiveHash;
};

// Null before the animation module's start-up and after its shutdown, which create and destroy it.
AnimationBindingCache* GetAnimationBindingCache();
void CreateAnimationBindingCache();
void DestroyAnimationBindingCache();

// transform is the object the binding's path resolved to. The bound curve is filled only on success
// (and with kind 0 for an animator parameter, which binds as a float but has nowhere to go).
int BindFloatCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                   GenericBoundCurve& bound);
int BindObjectReferenceCurve(AnimationBindingCache& cache, const GenericBinding& binding, Transform& transform,
                             GenericBoundCurve& bound);

float GetBoundFloatValue(const GenericBoundCurve& bound);
// Every other kind than a float field.
bool SetBoundNonFloatValue(const GenericBoundCurve& bound, float value);

// Whether the stored value changed (always false for the active state and custom bindings; a NaN
// always counts as a change). Inline: the animator writes every float binding every frame.
inline bool SetBoundFloatValue(const GenericBoundCurve& bound, float value)
{
    if (bound.kind != kBindingFloat)
        return SetBoundNonFloatValue(bound, value);
    float& stored = *static_cast<float*>(bound.valueAddress);
    // Exact comparison on purpose: a NaN never equals, so it always counts as a change.
    const bool changed = !(stored == value);
    stored = value;
    return changed;
}
int GetBoundObjectReferenceValue(const GenericBoundCurve& bound);
bool SetBoundObjectReferenceValue(const GenericBoundCurve& bound, int instanceID);
