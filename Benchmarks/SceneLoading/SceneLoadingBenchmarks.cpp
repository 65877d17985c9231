// Asynchronous scene loading seen from the main thread: a scene of 10,000 objects is read on the
// loading thread while the main thread runs frames, each calling UpdatePreloading. The counters give a
// histogram of the main thread's integration time per frame (whole-millisecond buckets), the longest
// frame, the mean integration cost of one object, and the frames longer than the 4 ms budget plus one
// object (the goal is none), by wall time and by the main thread's own processor time. Between frames
// the main thread sleeps 1 ms, the rest of its frame.
//
// Two scenes: 10,000 textures, integrated one at a time while reading goes on; and 5,000 game objects
// with their transforms, which wait for the activation frame and come alive together (that frame is
// reported on its own).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/SceneLoading/SceneLoadingModuleClasses.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

namespace
{
constexpr int kObjectCount = 10000;
constexpr double kBudgetMilliseconds = 4.0;
constexpr int kHistogramBuckets = 7; // [0,1) ... [5,6) ms, then 6 ms and more

class BenchTexture : public NamedObject
{
public:
    BenchTexture(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassIDVirtual() const override { return kClassTexture2D; }
};

void AttachBenchmarkClasses()
{
    AttachClassImplementation(kClassTexture2D, {&ProduceClassInstance<BenchTexture>, int(sizeof(BenchTexture)), nullptr,
                                                nullptr, nullptr});
}

void EnsureEngine()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    CreateFileSystem();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                      &RegisterSceneLoadingModuleClasses, &AttachBenchmarkClasses});
}

std::string TemporaryPath(const char* name)
{
    static std::string folder = [] {
        char pattern[] = "/tmp/zentu-scene-bench-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder + "/" + name;
}

std::string WriteTextureScene()
{
    static std::string path;
    if (!path.empty())
        return path;
    AssetFileWriter writer;
    std::vector<Object*> objects;
    for (int i = 0; i < kObjectCount; ++i)
    {
        Object* texture = ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault);
        texture->SetName("texture");
        objects.push_back(texture);
        writer.AddObject(*texture);
    }
    path = TemporaryPath("textures");
    EngineString error;
    if (!writer.Write(path.c_str(), error))
        std::abort();
    for (Object* object : objects)
        DeleteObject(object);
    return path;
}

std::string WriteGameObjectScene()
{
    static std::string path;
    if (!path.empty())
        return path;
    AssetFileWriter writer;
    std::vector<GameObject*> roots;
    for (int i = 0; i < kObjectCount / 2; ++i)
    {
        GameObject& gameObject = CreateGameObject("node", "Transform", nullptr);
        writer.AddObject(gameObject);
        writer.AddObject(gameObject.GetTransform());
        roots.push_back(&gameObject);
    }
    path = TemporaryPath("gameobjects");
    EngineString error;
    if (!writer.Write(path.c_str(), error))
        std::abort();
    for (GameObject* gameObject : roots)
        DestroyObjectImmediate(gameObject);
    return path;
}

void DestroyLoadedObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassGameObject, ids, false);
    for (int32_t id : ids)
        if (Object* object = FindObjectInMap(id))
            DestroyObjectImmediate(object);
    ids.clear();
    CollectInstanceIDsOfClass(kClassTexture2D, ids, false);
    for (int32_t id : ids)
        if (Object* object = FindObjectInMap(id))
            DeleteObject(object);
}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The main thread's own processor time: a frame's wall time on a busy machine also holds the time the
// thread was not scheduled.
double ThreadCpuMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1000000.0;
}

struct FrameTime
{
    double wall;
    double cpu;
};

void RunAsyncLoad(benchmark::State& state, const std::string& path)
{
    double histogram[kHistogramBuckets] = {};
    double frames = 0;
    double longest = 0;
    double activation = 0;
    double integrationTotal = 0;
    std::vector<FrameTime> frameTimes;
    std::vector<FrameTime> integrationFrames;
    for (auto _ : state)
    {
        state.PauseTiming();
        CreatePersistentManager();
        state.ResumeTiming();

        LoadSceneOperation* operation =
            GetSceneManager().CreateLoadSceneOperation(path.c_str(), "", 1, kSceneLoadAdditive, false, nullptr);
        frameTimes.clear();
        while (!operation->IsDone())
        {
            auto start = std::chrono::steady_clock::now();
            double cpuStart = ThreadCpuMilliseconds();
            UpdatePreloading();
            frameTimes.push_back({Milliseconds(std::chrono::steady_clock::now() - start), ThreadCpuMilliseconds() - cpuStart});
            // The rest of the frame: the loading thread reads meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        operation->Release();

        state.PauseTiming();
        // The last frame is the activation; the others integrate within the budget.
        activation += frameTimes.back().wall;
        for (size_t i = 0; i + 1 < frameTimes.size(); ++i)
        {
            histogram[std::min(int(frameTimes[i].wall), kHistogramBuckets - 1)]++;
            longest = std::max(longest, frameTimes[i].wall);
            integrationTotal += frameTimes[i].cpu;
            integrationFrames.push_back(frameTimes[i]);
        }
        frames += double(frameTimes.size() - 1);
        DestroyPreloadManager();
        DestroyLoadedObjects();
        DestroyPersistentManager();
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    const double perObject = integrationTotal / iterations / kObjectCount;
    double overGoal = 0;
    double overGoalCpu = 0;
    for (const FrameTime& frame : integrationFrames)
    {
        // The budget counts whole milliseconds (a slice goes on while the truncated elapsed time is
        // below it), so a frame is over when, less one object, it reaches the next whole millisecond.
        overGoal += frame.wall - perObject >= kBudgetMilliseconds + 1 ? 1 : 0;
        overGoalCpu += frame.cpu - perObject >= kBudgetMilliseconds + 1 ? 1 : 0;
    }
    for (int bucket = 0; bucket < kHistogramBuckets; ++bucket)
        state.counters["frames_" + std::to_string(bucket) + "ms"] = histogram[bucket] / iterations;
    state.counters["frames"] = frames / iterations;
    state.counters["longest_frame_ms"] = longest;
    state.counters["activation_frame_ms"] = activation / iterations;
    state.counters["integration_us_per_object"] = perObject * 1000.0;
    state.counters["frames_over_budget_plus_one_object"] = overGoal / iterations;
    state.counters["frames_over_budget_plus_one_object_cpu"] = overGoalCpu / iterations;
}

void BM_AsyncLoadTenThousandTextures(benchmark::State& state)
{
    EnsureEngine();
    RunAsyncLoad(state, WriteTextureScene());
}
BENCHMARK(BM_AsyncLoadTenThousandTextures)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AsyncLoadFiveThousandGameObjects(benchmark::State& state)
{
    EnsureEngine();
    RunAsyncLoad(state, WriteGameObjectScene());
}
BENCHMARK(BM_AsyncLoadFiveThousandGameObjects)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
