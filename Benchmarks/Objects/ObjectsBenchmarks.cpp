// The instance-ID map beside std::unordered_map with the same keys (and a sparsehash dense map with
// the identity hash), the engine's lookup through the registry, the derived-from test beside a walk up
// the class chain, and the common-string lookup beside a scan.
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Utilities/DenseHashAllocator.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/CommonStrings.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/InternedName.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
constexpr int kObjectCount = 100000;

void EnsureObjectModel()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    StartObjectModel({&RegisterObjectsModuleClasses});
    s_Ready = true;
}

// Run-time IDs as objects get them, looked up in a shuffled order so that neither table is walked in
// insertion order.
struct LookupSet
{
    std::vector<int32_t> ids;
    std::vector<int32_t> order;
    EditorExtension object{kMemBaseObject, kCreateObjectDefault};

    LookupSet()
    {
        for (int i = 0; i < kObjectCount; ++i)
            ids.push_back(-12 - 2 * i);
        order = ids;
        std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    }
};

const LookupSet& Lookups()
{
    static LookupSet s_Set;
    return s_Set;
}

// Looks every ID up in the shuffled order; Find answers the object or null.
template <class Find>
void LookUpAll(benchmark::State& state, Find find)
{
    const LookupSet& set = Lookups();
    for (auto _ : state)
    {
        for (int32_t id : set.order)
            benchmark::DoNotOptimize(find(id));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

template <class Map>
void FillAndLookUp(benchmark::State& state, Map& map)
{
    const LookupSet& set = Lookups();
    for (int32_t id : set.ids)
        map.insert(std::make_pair(id, static_cast<Object*>(const_cast<EditorExtension*>(&set.object))));
    LookUpAll(state, [&map](int32_t id) -> Object* {
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second;
    });
}

void BM_InstanceIDMapFind(benchmark::State& state)
{
    InstanceIDToObjectMap map;
    for (int32_t id : Lookups().ids)
        map.Insert(id, const_cast<EditorExtension*>(&Lookups().object));
    LookUpAll(state, [&map](int32_t id) { return map.FindObject(id); });
}
BENCHMARK(BM_InstanceIDMapFind);

void BM_UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<int32_t, Object*> map;
    FillAndLookUp(state, map);
}
BENCHMARK(BM_UnorderedMapFind);

// The same container with the identity hash std::unordered_map uses: shows what the integer hash
// costs on run-time IDs, which lie 2 apart and never collide under the identity.
void BM_DenseHashMapIdentityHashFind(benchmark::State& state)
{
    google::dense_hash_map<int32_t, Object*, std::hash<int32_t>, std::equal_to<int32_t>,
                           dense_hash_allocator<std::pair<const int32_t, Object*>, kMemSTL>>
        map(InstanceIDToObjectMap::kInitialBuckets / 2 - 1);
    map.set_empty_key(InstanceIDToObjectMap::kEmptyKey);
    map.set_deleted_key(InstanceIDToObjectMap::kDeletedKey);
    FillAndLookUp(state, map);
}
BENCHMARK(BM_DenseHashMapIdentityHashFind);

// The engine's path: the same lookups through FindObjectInMap, as the main thread makes them.
void BM_FindObjectInMapLocked(benchmark::State& state)
{
    EnsureObjectModel();
    std::vector<Object*> objects;
    std::vector<int32_t> order;
    for (int i = 0; i < kObjectCount; ++i)
    {
        objects.push_back(ProduceObject(kClassEditorExtension, 0, kMemBaseObject, kCreateObjectDefault));
        order.push_back(objects.back()->GetInstanceID());
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (auto _ : state)
    {
        for (int32_t id : order)
            benchmark::DoNotOptimize(FindObjectInMap(id));
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    for (Object* object : objects)
        DeleteObject(object);
}
BENCHMARK(BM_FindObjectInMapLocked);

const int kClassPairs[][2] = {{kClassRectTransform, kClassComponent}, {kClassMonoBehaviour, kClassTransform},
                              {kClassAnimator, kClassBehaviour},      {kClassTexture2D, kClassNamedObject},
                              {kClassTimeManager, kClassComponent},   {kClassCubemap, kClassEditorExtension}};

void BM_IsDerivedFromClassID(benchmark::State& state)
{
    EnsureObjectModel();
    for (auto _ : state)
    {
        for (const auto& pair : kClassPairs)
            benchmark::DoNotOptimize(IsDerivedFromClassID(pair[0], pair[1]));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_IsDerivedFromClassID);

// The peer: following base pointers until the base or the root is met.
void BM_DerivedByWalkingBases(benchmark::State& state)
{
    EnsureObjectModel();
    for (auto _ : state)
    {
        for (const auto& pair : kClassPairs)
        {
            bool derived = false;
            for (const ClassRecord* record = FindClassRecord(pair[0]); record && !derived; record = record->base)
                derived = record->classID == pair[1];
            benchmark::DoNotOptimize(derived);
        }
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_DerivedByWalkingBases);

const char* const kNames[] = {"m_Name", "Vector3f", "PPtr<GameObject>", "m_ScriptingClassIdentifier", "Diver",
                              "unsigned long long"};

void BM_CommonStringLookupHashed(benchmark::State& state)
{
    EnsureObjectModel();
    for (auto _ : state)
    {
        for (const char* name : kNames)
            benchmark::DoNotOptimize(CommonStringLookup(name));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_CommonStringLookupHashed);

void BM_CommonStringLookupScan(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (const char* name : kNames)
            benchmark::DoNotOptimize(FindCommonString(name));
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_CommonStringLookupScan);

void BM_InternedNameCopyRelease(benchmark::State& state)
{
    EnsureObjectModel();
    InternedName name;
    InternNameString(name, "HarpoonProjectile", kMemBaseObject);
    for (auto _ : state)
    {
        InternedName copy(name);
        benchmark::DoNotOptimize(copy.c_str());
    }
}
BENCHMARK(BM_InternedNameCopyRelease);
} // namespace
