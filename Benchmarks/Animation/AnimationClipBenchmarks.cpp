// The animation clip's costs beside peers doing the same work in the same run:
// - A streamed read of a compressed clip of 200 rotation curves (20 keys each): strings, the stored
//   compressed records, their decompression into the clip, the rest of the clip's fields. Peer: the
//   decompression of the same 200 compressed curves alone, from records already in memory. Goal: at
//   most 1.2x.
// - One frame's firing of 1,000 events whose handler takes one float, through the clip's range firing
//   (method lookup by name per event, argument by parameter class, the immediate-destroy guard).
//   Peer: the same 1,000 calls of the same handler through an invocation of the method found once
//   (the method cache's path). Goal: at most 1.2x.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Tests/Runtime/Animation/AnimationEventTestScripts.h"

namespace
{
// The items counts use these sizes, so changing one changes the work and the reported rate
// together. kKeys - 1 is also the index of the key that the two curve benchmarks read back.
constexpr int kCurves = 200;
constexpr int kKeys = 20;
constexpr int kEvents = 1000;

// Both Stored() and Scene() call this first, so either may be the first to run and the second call
// returns at once. The class registrations come before the first ProduceObject, and the scripting
// runtime is up before the manager that works with it.
void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                      &RegisterMonoModuleClasses, &RegisterAnimationModuleClasses});
    const char* arguments[] = {""};
    InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments);
    auto* manager = static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both names are in the list before Awake runs, and the manager goes into its slot only after
    // Awake has returned.
    manager->m_AssemblyNames.push_back("ZentuEngine.dll");
    manager->m_AssemblyNames.push_back("AnimationTestScripts.dll");
    manager->Awake(kAwakeFromLoad);
    SetManagerInSlot(kMonoManagerSlot, manager);
}

// Needs Start() to have run. The caller owns the clip: the read benchmark deletes one per
// iteration, while the event scene keeps its clip.
AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(ProduceObject(kClassAnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
}

// The compressed clip's stream, kept in the writer's blocks.
struct StoredClip
{
    // Owns the serialized bytes. The read benchmark's cacher works on these blocks directly, so
    // they must outlive it.
    BlockMemoryCacheWriter blocks{kMemSerialization};
    uint64_t size = 0;
    // Holds the same curves in the same order as the clip that was written, so that the peer
    // decompresses what the stream contains.
    std::vector<CompressedAnimationCurve> compressed;
};

// Builds the clip, its compressed records and its stream once. The result is allocated with new
// and never deleted, so the reference stays valid for every later run.
StoredClip& Stored()
{
    static StoredClip* stored = [] {
        Start();
        auto* result = new StoredClip;
        AnimationClip* clip = NewClip();
        // Set before the transfer, so that the rotation curves are stored as compressed records.
        clip->m_Compressed = true;
        for (int c = 0; c < kCurves; ++c)
        {
            QuaternionCurve& curve = clip->m_RotationCurves.emplace_back();
            curve.path = "Spine/Bone" + EngineString(std::to_string(c).c_str());
            std::vector<KeyframeQuaternion> keys;
            for (int k = 0; k < kKeys; ++k)
            {
                // Neighbouring curves follow the same motion shifted by one key. Curve 3, key 2
                // has angle 0.25 and time 2/30 s, giving (0, sin 0.25, 0, cos 0.25). Sine and
                // cosine of one angle keep every key at unit length.
                const float angle = 0.05f * float(k + c);
                keys.emplace_back(float(k) / 30.0f, Quaternionf(0, std::sin(angle), 0, std::cos(angle)));
            }
            curve.curve.Assign(keys.data(), keys.data() + keys.size());
            // Compressed from the same curve the clip is about to write; index c here matches
            // index c in the clip.
            result->compressed.emplace_back().CompressCurve(curve);
        }
        StreamedWriter writer;
        CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
        // The cursor must be attached to the blocks before the transfer, which writes through it.
        cursor.InitWrite(result->blocks);
        clip->TransferStreamedWrite(writer);
        // The end position is the stream's length in bytes, and the reader is later given it as
        // the end of its range.
        result->size = cursor.GetPosition();
        cursor.CompleteWriting();
        // From here on the benchmarks need only the stream and the compressed records, not the
        // source clip.
        DeleteObject(clip);
        return result;
    }();
    return *stored;
}

void CompressedClipRead(benchmark::State& state)
{
    StoredClip& stored = Stored();
    // The block size must be the writer's own, or positions in the stream would map to the wrong
    // blocks.
    MemoryCacherReadBlocks cacher(stored.blocks.GetBlocks(), int32_t(stored.size), BlockMemoryCacheWriter::kBlockSize);
    for (auto _ : state)
    {
        // A new clip each time means that the read fills empty curve arrays. Producing and
        // deleting it is inside the timed loop and so part of the figure compared with the peer.
        AnimationClip* clip = NewClip();
        StreamedReader reader(kNoTransferFlags, kMemBaseObject);
        reader.GetCachedReader().InitRead(cacher, 0, stored.size);
        clip->TransferStreamedRead(reader);
        reader.GetCachedReader().EndRead();
        // Reading the last key of the last curve keeps the result in use, and needs the read to
        // have delivered all 200 curves of 20 keys.
        benchmark::DoNotOptimize(clip->m_RotationCurves.back().curve.GetKey(kKeys - 1).value.w);
        DeleteObject(clip);
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(CompressedClipRead);

void DecompressCurvesPeer(benchmark::State& state)
{
    StoredClip& stored = Stored();
    for (auto _ : state)
    {
        // New, empty curves per iteration, as in the clip read, so that the storage for the keys
        // is paid for here too.
        std::vector<QuaternionCurve> curves(kCurves);
        for (int c = 0; c < kCurves; ++c)
            stored.compressed[c].DecompressCurve(curves[c]);
        benchmark::DoNotOptimize(curves.back().curve.GetKey(kKeys - 1).value.w);
    }
    state.SetItemsProcessed(state.iterations() * kCurves);
}
BENCHMARK(DecompressCurvesPeer);

// A game object with one receiving behaviour and a clip of 1,000 events at 1, 2, ... 1,000 s.
struct EventScene
{
    GameObject* gameObject;
    MonoBehaviour* receiver;
    AnimationClip* clip;
};

// Built once and kept for the whole process. The firing benchmark and its peer share the receiver
// and the events, so both call the same handler on the same object.
EventScene& Scene()
{
    static EventScene* scene = [] {
        Start();
        auto* result = new EventScene;
        result->gameObject = &CreateGameObjectWithHideFlags("diver", true, 0, "Transform", nullptr);
        zm::ClassRecord* klass = EventReceiver::StaticClass();
        CreateMonoScriptForClass(klass);
        EngineString error;
        result->receiver = static_cast<MonoBehaviour*>(AddComponent(
            *result->gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error));
        result->clip = NewClip();
        for (int i = 0; i < kEvents; ++i)
        {
            AnimationEvent& event = result->clip->m_Events.emplace_back();
            // Event 0 is at 1 s and event 999 at 1,000 s, in ascending order. None lies at 0,
            // where the fired range begins.
            event.time = float(i + 1);
            event.functionName = "Tally";
            event.floatParameter = 1.0f;
        }
        return result;
    }();
    return *scene;
}

void FireThousandEvents(benchmark::State& state)
{
    EventScene& scene = Scene();
    for (auto _ : state)
    {
        // The last event lies exactly on the range's end, 1,000 s, so the count of 1,000 relies on
        // that end being included. The range is the same in every iteration, and no playback time
        // carries over.
        FireAnimationEventsInRange(*scene.clip, *scene.receiver, nullptr, nullptr, false, 0.0f, float(kEvents));
        benchmark::DoNotOptimize(EventReceiver::s_Tally);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(FireThousandEvents);

void InvokeThousandHandlersPeer(benchmark::State& state)
{
    EventScene& scene = Scene();
    // Found once, outside the timed loop: this leaves the lookup by name out of the peer. The name
    // must match the events' functionName.
    const ScriptingMethodRef method = scene.receiver->FindScriptMethod("Tally");
    for (auto _ : state)
    {
        for (int i = 0; i < kEvents; ++i)
        {
            // Built anew for each call because the argument is appended to it; reusing one would
            // pile up arguments.
            ScriptingInvocation invocation(method);
            invocation.object = scene.receiver->GetInstance();
            invocation.objectInstanceIDContextForException = scene.receiver->GetInstanceID();
            // Taken from the clip's own event, so that both benchmarks pass the same values and
            // read the same event records.
            invocation.AddFloatArgument(scene.clip->m_Events[i].floatParameter);
            System::Exception* exception = nullptr;
            invocation.Invoke(&exception);
        }
        benchmark::DoNotOptimize(EventReceiver::s_Tally);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(InvokeThousandHandlersPeer);
} // namespace
