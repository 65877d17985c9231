// The cost of one player-loop frame: with an empty scene, and with 10,000 game objects loaded (each
// with its transform). The loop runs headless on the device without a rendering backend at a fixed
// frame time of 20 ms, so every frame runs one fixed step and every step that does not draw.
//
// Each benchmark also reports the allocations and the mutex locks per frame (every pthread_mutex_lock
// on the main thread is counted): the loop itself takes none, so any count comes from what it calls
// (the queues other threads feed: the web streams' registry, the preload manager's queues, the plugin
// message queue).
#include <dlfcn.h>
#include <pthread.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Per thread: the loop's frame runs on the main thread, while the loading thread and the job workers
// lock their own mutexes at their own pace.
thread_local uint64_t t_MutexLocks;
typedef int (*MutexLockFunction)(pthread_mutex_t*);
// The C library's own lock, looked up on first use: static initialisers lock mutexes before main.
MutexLockFunction s_LibraryMutexLock;
} // namespace

// Counts every mutex lock of the program, then takes it as the C library would.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (s_LibraryMutexLock == nullptr)
        s_LibraryMutexLock = reinterpret_cast<MutexLockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    ++t_MutexLocks;
    return s_LibraryMutexLock(mutex);
}

namespace
{
double s_Clock;

// The engine's start-up as far as the loop needs it, once per program: the object model, the global
// managers, the screen and the device.
void EnsurePlayer()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterEngineClasses});
    SetTimeManagerClock([] { return s_Clock; });
    // Every global manager the player would load, with its defaults (input, build settings, time...).
    for (int slot = 0; slot < kFirstLevelManagerSlot; ++slot)
        if (GetManagerSlotArray().classIDs[slot] != -1)
            CreateManagerFromCode(slot);
    CreateScreenManager();
    SetGfxDevice(CreateNullGfxDevice());
    GetTimeManager().ResetTime(true);
}

void Frame()
{
    s_Clock += 0.02;
    PlayerLoop(false, true);
}

void RunFrames(benchmark::State& state)
{
    for (int i = 0; i < 10; ++i)
        Frame();
    const uint64_t locksBefore = t_MutexLocks;
    {
        AllocationCounter allocations(state, "allocs/frame");
        for (auto _ : state)
            Frame();
    }
    state.counters["locks/frame"] = double(t_MutexLocks - locksBefore) / double(state.iterations());
}

void BM_PlayerLoopEmptyScene(benchmark::State& state)
{
    EnsurePlayer();
    RunFrames(state);
}
BENCHMARK(BM_PlayerLoopEmptyScene)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_PlayerLoop10000GameObjects(benchmark::State& state)
{
    EnsurePlayer();
    std::vector<GameObject*> gameObjects;
    for (int i = 0; i < 10000; ++i)
    {
        GameObject& gameObject =
            *static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        Transform& transform =
            *static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        gameObject.AddComponentInternal(&transform);
        gameObject.Activate();
        gameObjects.push_back(&gameObject);
    }
    RunFrames(state);
    for (GameObject* gameObject : gameObjects)
    {
        Object* transform = &gameObject->GetTransform();
        gameObject->Deactivate(0);
        DeleteObject(transform);
        DeleteObject(gameObject);
    }
}
BENCHMARK(BM_PlayerLoop10000GameObjects)->Iterations(10000)->Unit(benchmark::kMicrosecond);
} // namespace
