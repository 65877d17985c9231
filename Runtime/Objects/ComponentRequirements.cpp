/*
 * Expands short lists of class pairs into one sorted ID set per class, so that a query is a single
 * array access. The first query made once the class registry is complete builds the sets, and
 * later ones reuse them until they are destroyed. The returned references point into these tables,
 * so they must not be kept across the destruction.
 */
#include "Runtime/Objects/ComponentRequirements.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
struct ClassPair
{
    int32_t key;
    int32_t value;
};

// Only direct requirements are listed: FlareLayer names Camera, and Camera names Transform. Code
// that adds a component has to follow the chain itself.
constexpr ClassPair kRequired[] = {
    {kClassRenderer, kClassTransform},     {kClassMeshFilter, kClassTransform},
    {kClassParticleSystem, kClassTransform}, {kClassParticleSystemRenderer, kClassTransform},
    {kClassCamera, kClassTransform},       {kClassLight, kClassTransform},
    {kClassSpriteRenderer, kClassTransform}, {kClassRigidbody, kClassTransform},
    {kClassCollider2D, kClassTransform},   {kClassGUIElement, kClassTransform},
    {kClassAudioSource, kClassTransform},  {kClassAudioListener, kClassTransform},
    {kClassCollider, kClassTransform},     {kClassFlareLayer, kClassCamera},
    {kClassGUILayer, kClassCamera},        {kClassHalo, kClassTransform},
    {kClassCanvas, kClassRectTransform},
};

// Each exclusion is written in both directions, because a pair is filed only under the classes of
// its key.
constexpr ClassPair kConflicting[] = {
    {kClassMeshFilter, kClassSpriteRenderer}, {kClassMeshRenderer, kClassSpriteRenderer},
    {kClassSpriteRenderer, kClassMeshFilter}, {kClassSpriteRenderer, kClassMeshRenderer},
    {kClassRigidbody, kClassCollider2D},      {kClassCollider, kClassCollider2D},
    {kClassCollider2D, kClassRigidbody},      {kClassCollider2D, kClassCollider},
};

// Matched by exact ID, so a class derived from one of these needs its own entry to be allowed more
// than once.
constexpr int32_t kMultiple[] = {kClassAudioSource,  kClassSkybox,          kClassMonoBehaviour,
                                 kClassBoxCollider, kClassCapsuleCollider, kClassMeshCollider, kClassSphereCollider};

struct RequirementTables
{
    dynamic_array<int32_t> required[kClassIDCount];
    dynamic_array<int32_t> conflicting[kClassIDCount];

    RequirementTables()
    {
        for (int i = 0; i < kClassIDCount; ++i)
        {
            required[i] = dynamic_array<int32_t>(kMemBaseObject);
            conflicting[i] = dynamic_array<int32_t>(kMemBaseObject);
        }
    }
};

RequirementTables* s_RequirementTables = nullptr;
const dynamic_array<int32_t> s_Empty;

void InsertSorted(dynamic_array<int32_t>& set, int32_t value)
{
    int32_t* position = std::lower_bound(set.begin(), set.end(), value);
    if (position != set.end() && *position == value)
        return;
    // Inserting 4 into 2, 5, 9 gives index 1; the append makes 2, 5, 9, 4 and the rotation 2, 4,
    // 5, 9. The index is taken before the append, which may move the storage and leave position
    // dangling.
    size_t index = size_t(position - set.begin());
    set.push_back(value);
    std::rotate(set.begin() + index, set.end() - 1, set.end());
}

void AddForClassAndDerived(dynamic_array<int32_t>* sets, const ClassPair& pair)
{
    if (pair.key < 0 || pair.value < 0)
        return;
    dynamic_array<int32_t> derived(kMemTempAlloc);
    CollectDerivedClassIDs(pair.key, derived, false);
    // Only the key is spread over its derived classes. The value is stored as declared, so a
    // conflict with Collider2D has to be tested against classes derived from it by whoever reads
    // the set.
    for (int32_t classID : derived)
        InsertSorted(sets[classID], pair.value);
}

RequirementTables* Tables()
{
    if (s_RequirementTables)
        return s_RequirementTables;
    // Before the registry's matrix exists the derivation would come out empty and stay wrong.
    if (!IsDerivedFromClassID(kClassObject, kClassObject))
        return nullptr;
    s_RequirementTables = ZentuNew<RequirementTables>(kMemBaseObject);
    for (const ClassPair& pair : kRequired)
        AddForClassAndDerived(s_RequirementTables->required, pair);
    for (const ClassPair& pair : kConflicting)
        AddForClassAndDerived(s_RequirementTables->conflicting, pair);
    return s_RequirementTables;
}
} // namespace

const dynamic_array<int32_t>& GetRequiredComponentClasses(int classID)
{
    RequirementTables* tables = Tables();
    return tables && IsValidClassID(classID) ? tables->required[classID] : s_Empty;
}

const dynamic_array<int32_t>& GetConflictingComponentClasses(int classID)
{
    RequirementTables* tables = Tables();
    return tables && IsValidClassID(classID) ? tables->conflicting[classID] : s_Empty;
}

bool IsMultipleComponentAllowed(int classID)
{
    Tables();
    return std::find(std::begin(kMultiple), std::end(kMultiple), classID) != std::end(kMultiple);
}

void DestroyComponentRequirementTables()
{
    ZentuDelete(s_RequirementTables, kMemBaseObject);
    s_RequirementTables = nullptr;
}
