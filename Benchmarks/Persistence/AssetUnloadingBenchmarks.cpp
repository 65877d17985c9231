// Unloading unused assets over 200,000 objects of which half are unused, beside deleting the same
// unused objects one by one on the main thread. The destructors sleep (argument: microseconds asked of
// the sleep; the system rounds it up to tens of microseconds), which the unloader must not pay on the
// main thread: it only unregisters there and hands the batches to the deletion thread. Each run
// reports the phase timings the unloader prints.
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/UnloadUnusedAssets.h"

namespace
{
constexpr int kObjectCount = 200000;
constexpr int kHolders = 1000;
constexpr int kUsedPerHolder = kObjectCount / 2 / kHolders;

int s_DestructorSleep = 0;

class SleepyAsset : public NamedObject
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(SleepyAsset, NamedObject)

public:
    SleepyAsset() : NamedObject(kMemBaseObject, kCreateObjectDefault) {}
    ~SleepyAsset() override
    {
        if (s_DestructorSleep)
            std::this_thread::sleep_for(std::chrono::microseconds(s_DestructorSleep));
    }
    int GetClassIDVirtual() const override { return kClassMaterial; }
};

template <class TransferFunction>
void SleepyAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(SleepyAsset)

// A scene component holding its assets through its reference transfer (the generic marking path).
class Holder : public Component
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(Holder, Component)

public:
    Holder() : Component(kMemBaseObject, kCreateObjectDefault) {}
    int GetClassIDVirtual() const override { return kClassMeshFilter; }
    std::vector<PPtr<Object>> m_Assets;
};

template <class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Holder)

template <class T>
T& New()
{
    T* object = new (AllocateWithLabel(sizeof(T), 16, kMemBaseObject)) T();
    TakeNextRuntimeInstanceID(*object);
    return *object;
}

void EnsureObjectModel()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPersistenceModuleClasses});
}

struct Scene
{
    std::vector<Holder*> holders;
    std::vector<SleepyAsset*> unused;
};

// Used and unused assets interleaved, so neither half sits together in the instance-ID map.
Scene BuildScene()
{
    Scene scene;
    for (int h = 0; h < kHolders; ++h)
    {
        Holder& holder = New<Holder>();
        scene.holders.push_back(&holder);
        for (int i = 0; i < kUsedPerHolder; ++i)
        {
            holder.m_Assets.push_back(PPtr<Object>(&New<SleepyAsset>()));
            scene.unused.push_back(&New<SleepyAsset>());
        }
    }
    return scene;
}

void DeleteScene(Scene& scene)
{
    for (Holder* holder : scene.holders)
    {
        for (const PPtr<Object>& asset : holder->m_Assets)
            DeleteObject(FindObjectInMap(asset.GetInstanceID()));
        DeleteObject(holder);
    }
    WaitForBatchDeletes();
}

// The unloader's second console line, parsed into the five timings.
double s_Phases[5];
int CapturePhases(int, const char* format, va_list arguments)
{
    char line[512];
    vsnprintf(line, sizeof(line), format, arguments);
    std::sscanf(line, "Total: %lf ms (FindLiveObjects: %lf ms CreateObjectMapping: %lf ms MarkObjects: %lf ms  "
                      "DeleteObjects: %lf ms)",
                &s_Phases[0], &s_Phases[1], &s_Phases[2], &s_Phases[3], &s_Phases[4]);
    return 0;
}

void BM_UnloadUnusedAssets(benchmark::State& state)
{
    EnsureObjectModel();
    s_DestructorSleep = int(state.range(0));
    double sums[5] = {};
    for (auto _ : state)
    {
        state.PauseTiming();
        Scene scene = BuildScene();
        SetConsolePrintHook(&CapturePhases);
        state.ResumeTiming();
        UnloadUnusedAssetsImmediate(false);
        state.PauseTiming();
        SetConsolePrintHook(nullptr);
        for (int i = 0; i < 5; ++i)
            sums[i] += s_Phases[i];
        WaitForBatchDeletes();
        DeleteScene(scene);
        state.ResumeTiming();
    }
    const char* names[5] = {"Total_ms", "FindLive_ms", "Mapping_ms", "Mark_ms", "Delete_ms"};
    for (int i = 0; i < 5; ++i)
        state.counters[names[i]] = sums[i] / double(state.iterations());
}
BENCHMARK(BM_UnloadUnusedAssets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The peer: the same 100,000 unused objects deleted one by one on the main thread, destructors there.
void BM_DeleteUnusedOnMainThread(benchmark::State& state)
{
    EnsureObjectModel();
    s_DestructorSleep = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        Scene scene = BuildScene();
        state.ResumeTiming();
        for (SleepyAsset* asset : scene.unused)
            DeleteObject(asset);
        state.PauseTiming();
        DeleteScene(scene);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteUnusedOnMainThread)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
