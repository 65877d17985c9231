#pragma once
// Binding of legacy clip curves to the properties they animate. A clip names a property by text (path
// below the animated game object, class ID, attribute, script); the legacy Animation component merges
// the names of all its clips into one key set, and the process-wide binder resolves every key against
// the component's hierarchy into a LegacyBoundCurve: where the value lives and a packed binding code
// that says how to write it. Transforms are written by the sampler itself; every other kind takes one
// float through SetLegacyBoundFloat.
//
// Binding code: bits 0-3 the kind (LegacyBindingKind), bits 4-27 a parameter (shader property ID or
// blend-shape channel), bits 28-29 a component index (material colour/vector or scale/offset member).
//
// Main thread only. A rebuild costs one hash insert per clip curve and one hierarchy lookup per key;
// the binder caches the serialized layout of every class it met (script behaviours excepted).
#include <cstdint>

#include <sparsehash/dense_hash_set>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/DenseHashAllocator.h"

class Object;
class Renderer;
class Transform;
class TypeTree;

enum LegacyBindingKind : uint32_t
{
    kLegacyBindingNone = 0,
    kLegacyBindingPosition = 1,
    kLegacyBindingRotation = 2,
    kLegacyBindingScale = 3,
    kLegacyBindingFloat = 5,
    kLegacyBindingBool = 6,
    kLegacyBindingBlendShape = 7,
    kLegacyBindingGameObjectActive = 8,
    kLegacyBindingMaterialReference = 9,
    kLegacyBindingSpriteReference = 10,
    kLegacyBindingMaterialFloat = 11,
    kLegacyBindingMaterialVectorComponent = 12,
    kLegacyBindingMaterialScaleOffsetComponent = 13,
};

inline uint32_t LegacyBindingKindOf(uint32_t code)
{
    return code & 0xF;
}

// One animated property as the clips name it. The texts point into the clips' curve records, which
// outlive the key set (it lives for one rebuild of the bindings).
struct LegacyCurveKey
{
    const char* path = "";
    int32_t classID = 0;
    const char* attribute = "";
    int32_t scriptInstanceID = 0;
    uint32_t hash = 0;
    int32_t index = -1;
};

// ELF hash of path, xor 4, xor ELF hash of attribute; at least 2 (0 and 1 mark empty and deleted
// buckets). Stored into the key.
void HashLegacyCurveKey(LegacyCurveKey& key);
uint32_t ElfHash(const char* text);

struct LegacyCurveKeyHasher
{
    size_t operator()(const LegacyCurveKey& key) const { return key.hash; }
};
struct LegacyCurveKeyEqual
{
    bool operator()(const LegacyCurveKey& a, const LegacyCurveKey& b) const;
};

typedef google::dense_hash_set<LegacyCurveKey, LegacyCurveKeyHasher, LegacyCurveKeyEqual,
                               dense_hash_allocator<LegacyCurveKey, kMemAnimation>>
    LegacyCurveKeySet;

// An empty set with its marker keys, sized for expectedKeys.
void InitLegacyCurveKeySet(LegacyCurveKeySet& set, size_t expectedKeys);
// Inserts the (hashed) key with the next index; true when it was new. key.index gets the index the set
// holds for it either way.
bool InsertLegacyCurveKey(LegacyCurveKeySet& set, LegacyCurveKey& key);
// The index of an equal key, -1 when absent.
int32_t FindLegacyCurveKey(const LegacyCurveKeySet& set, const LegacyCurveKey& key);

// One bound property. A cleared entry (code 0) is skipped by the sampler.
struct LegacyBoundCurve
{
    int32_t targetInstanceID = 0;
    void* value = nullptr;
    uint32_t code = 0;
    uint32_t stateMask = 0;
    Object* target = nullptr;
};

// Transform change-mask bits that binding collects (the Transform change bits).
enum
{
    kLegacyChangedPosition = 1,
    kLegacyChangedRotation = 2,
    kLegacyChangedScale = 8,
};

// The process-wide binder: the serialized layout of the first object of each class it was asked about.
class LegacyCurveBinder
{
public:
    LegacyCurveBinder() = default;
    ~LegacyCurveBinder();
    LegacyCurveBinder(const LegacyCurveBinder&) = delete;
    LegacyCurveBinder& operator=(const LegacyCurveBinder&) = delete;

    // The cached layout of target's class, generated from target when missing.
    const TypeTree& GetClassLayout(Object& target);

private:
    struct CachedLayout
    {
        int32_t classID;
        TypeTree* tree;
    };
    dynamic_array<CachedLayout> m_Layouts{kMemAnimation};
};

// Created by a start-up callback, destroyed by its shutdown callback; created on first use otherwise.
LegacyCurveBinder& GetLegacyCurveBinder();

// Resolves every key of the set below root. bound gets one entry per key at the key's index; the
// animated transforms are the outermost transforms with a bound transform curve; changeMask collects
// the kLegacyChanged bits of those curves.
void BindLegacyCurves(LegacyCurveBinder& binder, const LegacyCurveKeySet& keys, Transform& root,
                      dynamic_array<LegacyBoundCurve>& bound, dynamic_array<Transform*>& animatedTransforms,
                      int32_t& changeMask);
// Binds one attribute of one object; false (outputs cleared) when it cannot be animated.
bool BindLegacyCurve(LegacyCurveBinder& binder, int classID, Object& target, const char* attribute, void*& value,
                     uint32_t& code);
// Keeps bound as it is: BindLegacyCurves already gives one entry per key.
void CompactBoundCurves(const LegacyCurveKeySet& keys, dynamic_array<LegacyBoundCurve>& bound);
// Writes one float through a bound curve of a kind above 3; false when the kind takes no float or the
// target refused it (material slot out of range, no material, no material owner).
bool SetLegacyBoundFloat(const LegacyBoundCurve& bound, float value);

// Where material curves go: the material owner installs one at its start-up. Each call changes the
// renderer's own instance of the material in slot (created on first use); false when there is none.
// The slot is already checked against the renderer's material count.
class ILegacyMaterialTarget
{
public:
    virtual ~ILegacyMaterialTarget() = default;
    virtual bool SetFloat(Renderer& renderer, int slot, int propertyID, float value) = 0;
    virtual bool SetColorComponent(Renderer& renderer, int slot, int propertyID, int component, float value) = 0;
    virtual bool SetTextureScaleOffsetComponent(Renderer& renderer, int slot, int propertyID, int component,
                                                float value) = 0;
};
void SetLegacyMaterialTarget(ILegacyMaterialTarget* target);
ILegacyMaterialTarget* GetLegacyMaterialTarget();
