// Serialized asset files of game objects with transforms (one root, every other game object a child
// of it), beside Godot 3's binary scene format with the same node count in the same run:
//   BM_AssetFileWrite     the writer: type trees, metadata and every object streamed to disk
//   BM_AssetFileLoad      the persistent manager: open the file, read every object with preallocated
//                         IDs, register and awaken them (a scene load without the frame slicing)
//   BM_GodotSceneLoad     godot3-server loading and instancing the same scene as a binary .scn
//   BM_GodotSceneSave     godot3-server saving it
// Times per game object are the "per_gameobject" counters; bytes/s counts the file's size. The Godot
// figures come from the peer script's own clock (process start-up is not counted), reported as manual
// time. Without godot3-server the peer benchmarks are skipped with a message.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"

#ifndef ZENTU_GODOT_PEER_SCRIPT
#define ZENTU_GODOT_PEER_SCRIPT ""
#endif

namespace
{
void EnsureEngine()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    CreateFileSystem();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPersistenceModuleClasses});
    CreatePersistentManager();
}

std::string BenchmarkFolder()
{
    std::string folder = std::filesystem::temp_directory_path().string() + "/zentu-persistence-benchmarks";
    std::filesystem::create_directories(folder);
    return folder;
}

// count game objects, each with a transform; all but the first are children of the first.
std::vector<Object*> BuildScene(int count)
{
    std::vector<Object*> objects;
    Transform* root = nullptr;
    for (int i = 0; i < count; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(("Node" + std::to_string(i)).c_str());
        Transform* transform = static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
        transform->Reset();
        gameObject->AddComponentInternal(transform);
        transform->SetLocalPosition(Vector3f(float(i), 1, 2));
        if (root == nullptr)
            root = transform;
        else
            transform->SetParent(root);
        objects.push_back(gameObject);
        objects.push_back(transform);
    }
    return objects;
}

// Components first (out of their game objects' lists), then the game objects.
void DeleteScene(const std::vector<Object*>& objects)
{
    for (Object* object : objects)
    {
        if (object->GetClassID() != kClassGameObject)
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        while (gameObject->GetComponentCount() > 0)
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
    }
    // Last child first: each leaves the end of its parent's list, which moves nothing.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    {
        if ((*it)->GetClassID() == kClassTransform)
            static_cast<Transform*>(*it)->SetParent(nullptr);
    }
    for (Object* object : objects)
        DeleteObject(object);
}

void WriteScene(const std::vector<Object*>& objects, const std::string& path)
{
    AssetFileWriter writer;
    for (Object* object : objects)
        writer.AddObject(*object);
    EngineString error;
    if (!writer.Write(path.c_str(), error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

void SetPerGameObjectCounters(benchmark::State& state, int count, uint64_t fileBytes)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));
    state.counters["per_gameobject"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AssetFileWrite(benchmark::State& state)
{
    EnsureEngine();
    int count = int(state.range(0));
    std::vector<Object*> objects = BuildScene(count);
    std::string path = BenchmarkFolder() + "/write-" + std::to_string(count) + ".assets";
    for (auto _ : state)
        WriteScene(objects, path);
    SetPerGameObjectCounters(state, count, std::filesystem::file_size(path));
    DeleteScene(objects);
}

// The scene file of a count, written once per program.
const std::string& SceneFile(int count)
{
    static std::map<int, std::string> files;
    std::string& path = files[count];
    if (path.empty())
    {
        path = BenchmarkFolder() + "/scene-" + std::to_string(count) + ".assets";
        std::vector<Object*> objects = BuildScene(count);
        WriteScene(objects, path);
        DeleteScene(objects);
    }
    return path;
}

void BM_AssetFileLoad(benchmark::State& state)
{
    EnsureEngine();
    int count = int(state.range(0));
    const std::string& path = SceneFile(count);
    PersistentManager& manager = GetPersistentManager();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    for (auto _ : state)
    {
        LoadProgress progress;
        manager.Lock();
        manager.LoadFileObjects(path.c_str(), localIDs, instanceIDs, -1, true, progress);
        manager.Unlock();
        LoadedObjectAwakeQueue queue(kMemTempAlloc);
        manager.MoveListedToAwakeQueue(instanceIDs.data(), int(instanceIDs.size()), queue);
        queue.RegisterObjects();
        queue.AwakeObjectsByInstanceID(kAwakeFromLoad);

        state.PauseTiming();
        if (instanceIDs.size() != size_t(2 * count))
            state.SkipWithError("the scene did not load whole");
        std::vector<Object*> loaded;
        for (int32_t id : instanceIDs)
        {
            if (Object* object = FindObjectInMap(id))
                loaded.push_back(object);
        }
        DeleteScene(loaded);
        // Every iteration opens the file and parses its metadata again.
        manager.CloseStream(path.c_str(), true);
        state.ResumeTiming();
    }
    SetPerGameObjectCounters(state, count, std::filesystem::file_size(path));
}

// ---------------------------------------------------------------------------------------------------
// The Godot peer

struct GodotRun
{
    bool ran = false;
    std::string error;
    double saveSeconds = 0;
    uint64_t fileBytes = 0;
    std::vector<double> loadSeconds;
};

const GodotRun& RunGodot(int count)
{
    static std::map<int, GodotRun> runs;
    GodotRun& run = runs[count];
    if (run.ran)
        return run;
    run.ran = true;
    std::string script = ZENTU_GODOT_PEER_SCRIPT;
    std::string out = BenchmarkFolder() + "/godot-" + std::to_string(count) + ".scn";
    // Run in the benchmark folder: without a project Godot writes its logs beside the working folder.
    std::string command = "cd '" + BenchmarkFolder() + "' && godot3-server --no-window -s '" + script + "' --count=" + std::to_string(count) +
                          " --iterations=10 --out='" + out + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        run.error = "could not start godot3-server";
        return run;
    }
    char line[256];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        unsigned long long value;
        if (std::sscanf(line, "save_usec %llu", &value) == 1)
            run.saveSeconds = double(value) * 1e-6;
        else if (std::sscanf(line, "file_bytes %llu", &value) == 1)
            run.fileBytes = value;
        else if (std::sscanf(line, "load_usec %llu", &value) == 1)
            run.loadSeconds.push_back(double(value) * 1e-6);
    }
    int status = pclose(pipe);
    if (status != 0 || run.loadSeconds.empty())
        run.error = "godot3-server is not installed or the peer script failed (scripts/install-deps installs it)";
    return run;
}

void BM_GodotSceneLoad(benchmark::State& state)
{
    int count = int(state.range(0));
    const GodotRun& run = RunGodot(count);
    if (!run.error.empty())
    {
        state.SkipWithError(run.error.c_str());
        return;
    }
    size_t next = 0;
    for (auto _ : state)
        state.SetIterationTime(run.loadSeconds[next++ % run.loadSeconds.size()]);
    SetPerGameObjectCounters(state, count, run.fileBytes);
}

void BM_GodotSceneSave(benchmark::State& state)
{
    int count = int(state.range(0));
    const GodotRun& run = RunGodot(count);
    if (!run.error.empty())
    {
        state.SkipWithError(run.error.c_str());
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(run.saveSeconds);
    SetPerGameObjectCounters(state, count, run.fileBytes);
}
} // namespace

BENCHMARK(BM_AssetFileWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssetFileLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GodotSceneSave)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GodotSceneLoad)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
