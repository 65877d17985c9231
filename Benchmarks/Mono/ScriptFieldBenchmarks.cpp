// Script-field serialization on a script of 30 mixed fields (a 100-float array, strings, a list, a
// nested class and a struct, references):
//   - instantiating a prefab (game object, transform, script behaviour) 1,000 times per iteration, in
//     microseconds per clone, with the command-list blocks built in the process (one per class),
//     beside the same prefab whose script has no fields;
//   - the clone's serialization alone (streamed write of the source, streamed read into a fresh
//     instance) beside the same payload held by a native structure and moved through the same writer
//     and reader (strings, a dynamic_array of 100 floats, a nested structure, instance IDs).
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Instantiate.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"

ZM_DECLARE_IMAGE(ScriptFieldBenchImage);
ZM_DEFINE_IMAGE(ScriptFieldBenchImage, "ScriptFieldBench");

namespace
{
class BenchGear : public System::Object
{
    ZM_CLASS(BenchGear, System::Object)
public:
    float weight;
    int32_t count;
    System::String* label;
};

struct BenchSpot
{
    ZM_VALUE_TYPE(BenchSpot, true)
    float x, y;
};

class BenchDiver : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(BenchDiver, ZentuEngine::MonoBehaviour)
public:
    bool alive;
    int32_t health;
    int32_t ammo;
    float speed;
    float depth;
    double clock;
    int64_t score;
    uint8_t team;
    int16_t level;
    char16_t grade;
    System::String* name;
    System::String* title;
    System::String* motto;
    ZentuEngine::Vector3 position;
    ZentuEngine::Vector3 velocity;
    ZentuEngine::Quaternion rotation;
    ZentuEngine::Color color;
    ZentuEngine::Vector2 aim;
    ZentuEngine::Rect area;
    ZentuEngine::Bounds box;
    ZentuEngine::LayerMask mask;
    ZentuEngine::Color32 tint;
    zm::Array<float>* samples;
    zm::Array<System::String*>* tags;
    System::Collections::Generic::List<int32_t>* scores;
    BenchGear* gear;
    BenchSpot spot;
    ZentuEngine::MonoBehaviour* target;
    ZentuEngine::MonoBehaviour* leader;
    zm::Array<ZentuEngine::MonoBehaviour*>* crew;
};

// The same prefab without script fields: what a clone costs besides them.
class BenchEmpty : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(BenchEmpty, ZentuEngine::MonoBehaviour)
};
ZM_BEGIN_CLASS(BenchEmpty, ScriptFieldBenchImage, "", "BenchEmpty")
ZM_END_CLASS()

ZM_BEGIN_CLASS(BenchGear, ScriptFieldBenchImage, "", "BenchGear")
    ZM_SERIALIZABLE()
    ZM_FIELD(weight, zm::FieldAttr::Public)
    ZM_FIELD(count, zm::FieldAttr::Public)
    ZM_FIELD(label, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(BenchSpot, ScriptFieldBenchImage, "", "BenchSpot")
    ZM_SERIALIZABLE()
    ZM_FIELD(x, zm::FieldAttr::Public)
    ZM_FIELD(y, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(BenchDiver, ScriptFieldBenchImage, "", "BenchDiver")
    ZM_FIELD(alive, zm::FieldAttr::Public)
    ZM_FIELD(health, zm::FieldAttr::Public)
    ZM_FIELD(ammo, zm::FieldAttr::Public)
    ZM_FIELD(speed, zm::FieldAttr::Public)
    ZM_FIELD(depth, zm::FieldAttr::Public)
    ZM_FIELD(clock, zm::FieldAttr::Public)
    ZM_FIELD(score, zm::FieldAttr::Public)
    ZM_FIELD(team, zm::FieldAttr::Public)
    ZM_FIELD(level, zm::FieldAttr::Public)
    ZM_FIELD(grade, zm::FieldAttr::Public)
    ZM_FIELD(name, zm::FieldAttr::Public)
    ZM_FIELD(title, zm::FieldAttr::Public)
    ZM_FIELD(motto, zm::FieldAttr::Public)
    ZM_FIELD(position, zm::FieldAttr::Public)
    ZM_FIELD(velocity, zm::FieldAttr::Public)
    ZM_FIELD(rotation, zm::FieldAttr::Public)
    ZM_FIELD(color, zm::FieldAttr::Public)
    ZM_FIELD(aim, zm::FieldAttr::Public)
    ZM_FIELD(area, zm::FieldAttr::Public)
    ZM_FIELD(box, zm::FieldAttr::Public)
    ZM_FIELD(mask, zm::FieldAttr::Public)
    ZM_FIELD(tint, zm::FieldAttr::Public)
    ZM_FIELD(samples, zm::FieldAttr::Public)
    ZM_FIELD(tags, zm::FieldAttr::Public)
    ZM_FIELD(scores, zm::FieldAttr::Public)
    ZM_FIELD(gear, zm::FieldAttr::Public)
    ZM_FIELD(spot, zm::FieldAttr::Public)
    ZM_FIELD(target, zm::FieldAttr::Public)
    ZM_FIELD(leader, zm::FieldAttr::Public)
    ZM_FIELD(crew, zm::FieldAttr::Public)
ZM_END_CLASS()

// ---- The native peer: the same payload in engine types ----------------------------------------------

struct NativeReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferReference(instanceID);
    }
};

struct NativeGear
{
    float weight = 0;
    int32_t count = 0;
    EngineString label;
    static const char* GetTypeString() { return "Gear"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(weight, "weight");
        transfer.Transfer(count, "count");
        transfer.Transfer(label, "label");
        transfer.Align();
    }
};

struct NativeDiver
{
    bool alive = false;
    int32_t health = 0, ammo = 0;
    float speed = 0, depth = 0;
    double clock = 0;
    int64_t score = 0;
    uint8_t team = 0;
    int16_t level = 0;
    uint16_t grade = 0;
    EngineString name, title, motto;
    Vector3f position, velocity;
    float rotation[4] = {}, color[4] = {}, aim[2] = {}, area[4] = {}, box[6] = {};
    int32_t mask = 0;
    uint32_t tint = 0;
    dynamic_array<float> samples;
    std::vector<EngineString> tags;
    dynamic_array<int32_t> scores;
    NativeGear gear;
    float spot[2] = {};
    NativeReference target, leader;
    std::vector<NativeReference> crew;

    static const char* GetTypeString() { return "Diver"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(alive, "alive");
        transfer.Align();
        transfer.Transfer(health, "health");
        transfer.Transfer(ammo, "ammo");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(depth, "depth");
        transfer.Transfer(clock, "clock");
        transfer.Transfer(score, "score");
        transfer.Transfer(team, "team");
        transfer.Align();
        transfer.Transfer(level, "level");
        transfer.Align();
        transfer.Transfer(grade, "grade");
        transfer.Align();
        for (EngineString* text : {&name, &title, &motto})
        {
            transfer.Transfer(*text, "text");
            transfer.Align();
        }
        transfer.Transfer(position, "position");
        transfer.Transfer(velocity, "velocity");
        for (float& value : rotation)
            transfer.Transfer(value, "rotation");
        for (float& value : color)
            transfer.Transfer(value, "color");
        for (float& value : aim)
            transfer.Transfer(value, "aim");
        for (float& value : area)
            transfer.Transfer(value, "area");
        for (float& value : box)
            transfer.Transfer(value, "box");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(tint, "tint");
        transfer.Transfer(samples, "samples");
        transfer.Transfer(tags, "tags");
        transfer.Transfer(scores, "scores");
        transfer.Transfer(gear, "gear");
        for (float& value : spot)
            transfer.Transfer(value, "spot");
        transfer.Transfer(target, "target");
        transfer.Transfer(leader, "leader");
        transfer.Transfer(crew, "crew");
    }
};

void EnsureBridge()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses});
    const char* arguments[] = {""};
    InitializeScriptingRuntime("", "", 1, arguments);
    auto* manager =
        static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kMonoManagerSlot, manager);
    manager->m_AssemblyNames.push_back("ZentuEngine.dll");
    manager->m_AssemblyNames.push_back("ScriptFieldBench.dll");
    manager->Awake(kAwakeFromLoad);
}

void FillScript(BenchDiver& diver, System::Object* reference)
{
    diver.alive = true;
    diver.health = 100;
    diver.name = zm::NewString("Nautilus");
    diver.title = zm::NewString("Harpooner of the outer reef");
    diver.motto = zm::NewString("Breathe slow, aim true");
    diver.samples = zm::Array<float>::New(100);
    for (int i = 0; i < 100; ++i)
        diver.samples->Data()[i] = float(i);
    diver.tags = zm::Array<System::String*>::New(3);
    for (int i = 0; i < 3; ++i)
        diver.tags->Data()[i] = zm::NewString("tag");
    diver.scores = zm::New<System::Collections::Generic::List<int32_t>>();
    diver.scores->ctor();
    for (int i = 0; i < 5; ++i)
        diver.scores->Add(i);
    diver.gear = zm::New<BenchGear>();
    diver.gear->label = zm::NewString("speargun");
    diver.target = static_cast<ZentuEngine::MonoBehaviour*>(reference);
    diver.leader = static_cast<ZentuEngine::MonoBehaviour*>(reference);
    diver.crew = zm::Array<ZentuEngine::MonoBehaviour*>::New(3);
    for (int i = 0; i < 3; ++i)
        diver.crew->Data()[i] = static_cast<ZentuEngine::MonoBehaviour*>(reference);
}

void FillNative(NativeDiver& diver, int32_t reference)
{
    diver.alive = true;
    diver.health = 100;
    diver.name = "Nautilus";
    diver.title = "Harpooner of the outer reef";
    diver.motto = "Breathe slow, aim true";
    diver.samples.resize_uninitialized(100);
    for (int i = 0; i < 100; ++i)
        diver.samples[size_t(i)] = float(i);
    diver.tags.assign(3, EngineString("tag"));
    diver.scores.resize_uninitialized(5);
    for (int i = 0; i < 5; ++i)
        diver.scores[size_t(i)] = i;
    diver.gear.label = "speargun";
    diver.target.instanceID = reference;
    diver.leader.instanceID = reference;
    diver.crew.assign(3, NativeReference{reference});
}

MonoBehaviour& NewPrefab(zm::ClassRecord* klass = BenchDiver::StaticClass())
{
    static bool scripts = false;
    if (!scripts)
    {
        scripts = true;
        CreateMonoScriptForClass(BenchDiver::StaticClass());
        CreateMonoScriptForClass(BenchEmpty::StaticClass());
    }
    GameObject& gameObject = CreateGameObjectWithHideFlags("Diver", true, 0, "Transform", nullptr);
    EngineString error;
    return *static_cast<MonoBehaviour*>(
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error));
}

// Clones of the prefab, 1,000 per iteration; fields: whether the script carries the payload.
void InstantiatePrefab(benchmark::State& state, bool fields)
{
    EnsureBridge();
    MonoBehaviour& prefab = NewPrefab(fields ? BenchDiver::StaticClass() : BenchEmpty::StaticClass());
    if (fields)
        FillScript(*static_cast<BenchDiver*>(prefab.GetInstance()), prefab.GetInstance());
    std::vector<Object*> clones;
    clones.reserve(1000);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            clones.push_back(Instantiate(prefab.GetGameObject()));
        benchmark::DoNotOptimize(clones.data());
        state.PauseTiming();
        for (Object* clone : clones)
            DestroyObjectImmediate(clone);
        clones.clear();
        CollectScriptingGarbage();
        state.ResumeTiming();
    }
    state.counters["us_per_clone"] = benchmark::Counter(double(state.iterations() * 1000),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // One block per class in the whole process, however often the benchmark is rerun.
    state.counters["command_blocks_built"] = double(GetSerializationCommandCacheBuildCount());
    DestroyObjectImmediate(&prefab.GetGameObject());
}

void BM_InstantiateScriptPrefab(benchmark::State& state)
{
    InstantiatePrefab(state, true);
}
BENCHMARK(BM_InstantiateScriptPrefab)->Unit(benchmark::kMillisecond);

void BM_InstantiateFieldlessScriptPrefab(benchmark::State& state)
{
    InstantiatePrefab(state, false);
}
BENCHMARK(BM_InstantiateFieldlessScriptPrefab)->Unit(benchmark::kMillisecond);

// Write into memory blocks and read back from them, as cloning does.
template <class WriteFunction, class ReadFunction>
void CloneThroughBlocks(WriteFunction&& write, ReadFunction&& read)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    write(writer);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    MemoryCacherReadBlocks cacher(blocks.GetBlocks(), int32_t(size), BlockMemoryCacheWriter::kBlockSize);
    StreamedReader reader(kNoTransferFlags, kMemSerialization);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    read(reader);
    reader.GetCachedReader().EndRead();
}

void BM_CloneScriptPayload(benchmark::State& state)
{
    EnsureBridge();
    MonoBehaviour& prefab = NewPrefab();
    auto* source = static_cast<BenchDiver*>(prefab.GetInstance());
    FillScript(*source, source);
    MonoScriptCache* cache = prefab.GetScriptCache();
    int64_t clones = 0;
    for (auto _ : state)
    {
        auto* copy = static_cast<BenchDiver*>(CreateScriptingObject(BenchDiver::StaticClass()));
        CloneThroughBlocks([&](StreamedWriter& writer) { TransferScriptFields(writer, source, source->GetClass(), cache); },
                           [&](StreamedReader& reader) { TransferScriptFields(reader, copy, copy->GetClass(), cache); });
        benchmark::DoNotOptimize(copy->samples);
        if (++clones % 4096 == 0)
        {
            state.PauseTiming();
            CollectScriptingGarbage();
            state.ResumeTiming();
        }
    }
    DestroyObjectImmediate(&prefab.GetGameObject());
}
BENCHMARK(BM_CloneScriptPayload);

void BM_CloneNativePayload(benchmark::State& state)
{
    EnsureBridge();
    NativeDiver source;
    FillNative(source, 1234);
    for (auto _ : state)
    {
        NativeDiver copy;
        CloneThroughBlocks([&](StreamedWriter& writer) { writer.Transfer(source, "Base"); },
                           [&](StreamedReader& reader) { reader.Transfer(copy, "Base"); });
        benchmark::DoNotOptimize(copy.samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CloneNativePayload);
} // namespace
