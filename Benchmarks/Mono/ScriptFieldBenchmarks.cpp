// Script-field serialization on a script of 30 mixed fields (a 100-float array, strings, a list, a
// nested class and a struct, references):
//   - instantiating a prefab (game object, transform, script behaviour) 1,000 times per iteration, in
//     microseconds per clone, with the command-list blocks built in the process (one per class),
//     beside the same prefab whose script has no fields;
//   - the clone's serialization alone (streamed write of the source, streamed read into a fresh
//     instance) beside the same payload held by a native structure and moved through the same writer
//     and reader (strings, a dynamic_array of 100 floats, a nested structure, instance IDs);
//   - reading 1,000 objects of the script from stored data: through a stored type tree that lacks one
//     field of the class (and names one it no longer has), and from data of the other byte order,
//     each beside the streamed read of the same objects; the type-tree-driven reads count the name
//     comparisons per object, which the search from the child found last keeps near one per field.
#include <algorithm>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Benchmarks/Mono/BenchmarkScriptingBridge.h"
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
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"

// Measures what a script's fields cost to clone and to read, by moving a filled BenchDiver, or its
// native twin NativeDiver, through memory blocks. FillScript and FillNative give the two matching
// strings, arrays and counts, so their timings can be compared. The clone benchmarks write and
// read back within each iteration, while the stored-read benchmarks share one StoredDiver, built
// on first use, that holds the bytes, a byte-swapped copy and two type trees. Script objects need
// a running bridge, so the benchmarks go through EnsureBridge first, directly or through
// GetStoredDiver.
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

// Held by value in BenchDiver::spot, so unlike gear it needs no allocation of its own. NativeDiver
// carries it as two bare floats, the same eight bytes.
struct BenchSpot
{
    ZM_VALUE_TYPE(BenchSpot, true)
    float x, y;
};

// The script under test. A member added here also needs a ZM_FIELD entry in the registration below
// and a counterpart in NativeDiver, at the same position, or the two payloads stop being
// comparable.
class BenchDiver : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(BenchDiver, ZentuEngine::MonoBehaviour)
public:
    bool alive;
    // FillScript sets this to 100, and ReadStoredObjects checks for that value to tell that a read
    // worked.
    int32_t health;
    // GetStoredDiver finds this field's node in a type tree by the name "ammo", so renaming the
    // member means changing that lookup too.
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
        // Handing the ID to TransferReference makes the peer pay for the reference path instead of
        // a plain integer copy.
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

// The fields of BenchDiver in the same order, with engine types in place of managed ones. One
// Transfer serves both writing and reading, so order and alignment agree in the two directions.
// The scalar members have zero initializers, so those that FillNative does not set are still
// defined when written.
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
        // A bool takes one byte, so the stream is padded before the next four-byte value. The one-
        // and two-byte members below are treated alike, and the reader skips the same padding
        // because it runs the same calls.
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
        // The three strings share the name "text", and the float loops below repeat one name per
        // array. Values are thus told apart by position alone, which suits the streamed writer and
        // reader used with this structure but not a search by name.
        for (EngineString* text : {&name, &title, &motto})
        {
            transfer.Transfer(*text, "text");
            // Padding depends on the length: title has 27 characters and gets one byte, motto has
            // 22 and gets two, and name has 8 and gets none.
            transfer.Align();
        }
        transfer.Transfer(position, "position");
        transfer.Transfer(velocity, "velocity");
        // The math structures go through as single floats, 4 + 4 + 2 + 4 + 6 = 20 calls for 80
        // bytes, whereas position and velocity are each passed as one Vector3f.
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
    // Set ahead of the start, so a nested call returns at once and reruns of a benchmark do not
    // start the bridge a second time.
    ready = true;
    StartBenchmarkScriptingBridge({&RegisterObjectsModuleClasses, &RegisterMonoModuleClasses},
                                  {"ScriptFieldBench.dll"});
}

// Gives the script its payload. The reference may be null, as in GetStoredDiver, and otherwise has
// to be a MonoBehaviour, since the static_casts do not check it. Members left unassigned have a
// fixed size, so their values do not change the amount of data.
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
    // The list's constructor is a separate call after zm::New, and it has to come before the first
    // Add.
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

// Mirrors FillScript, so both payloads carry 100 floats, five scores, three tags and three crew
// entries. The reference is an instance ID here, not an object.
void FillNative(NativeDiver& diver, int32_t reference)
{
    diver.alive = true;
    diver.health = 100;
    diver.name = "Nautilus";
    diver.title = "Harpooner of the outer reef";
    diver.motto = "Breathe slow, aim true";
    // The elements are unset after this call, so the loop has to write all 100 before the array is
    // read. The same holds for scores below.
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

// Makes a game object and adds a MonoBehaviour of the given class to it. The bridge has to be
// running already. The clone benchmarks destroy the game object at their end, while GetStoredDiver
// keeps its prefab for the rest of the process.
MonoBehaviour& NewPrefab(zm::ClassRecord* klass = BenchDiver::StaticClass())
{
    static bool scripts = false;
    if (!scripts)
    {
        // Both classes get their script object once per process, before the first AddComponent,
        // whichever class is asked for first.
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
    // The instance is a BenchDiver only when fields is set, so the cast depends on this test. The
    // references point back at the prefab's own script.
    if (fields)
        FillScript(*static_cast<BenchDiver*>(prefab.GetInstance()), prefab.GetInstance());
    std::vector<Object*> clones;
    // Room for one iteration's clones is reserved before timing, and clear keeps the capacity, so
    // push_back does not reallocate in the timed loop.
    clones.reserve(1000);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
            clones.push_back(Instantiate(prefab.GetGameObject()));
        benchmark::DoNotOptimize(clones.data());
        // Destruction and garbage collection stay out of the measured time. Doing both in each
        // iteration keeps the clones alive at once to 1,000, however many iterations run.
        state.PauseTiming();
        for (Object* clone : clones)
            DestroyObjectImmediate(clone);
        clones.clear();
        CollectScriptingGarbage();
        state.ResumeTiming();
    }
    // The rate is clones per second, and the inversion turns it into time per clone: 10 iterations
    // in 0.05 s are 10,000 clones, or 200,000 per second, which inverts to 0.000005 s, that is 5
    // microseconds.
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
// With 1,000 clones per iteration, the milliseconds shown per iteration equal the microseconds per
// clone.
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
    // This count of written bytes bounds the read below to the payload, since the last block may
    // be only partly filled.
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
        // Creating the instance is part of the measured work, as constructing copy is in
        // BM_CloneNativePayload.
        auto* copy = static_cast<BenchDiver*>(CreateScriptingObject(BenchDiver::StaticClass()));
        CloneThroughBlocks([&](StreamedWriter& writer) { TransferScriptFields(writer, source, source->GetClass(), cache); },
                           [&](StreamedReader& reader) { TransferScriptFields(reader, copy, copy->GetClass(), cache); });
        benchmark::DoNotOptimize(copy->samples);
        // Finished copies are left as garbage and collected after every 4,096 clones with the
        // timer stopped. Pausing in each iteration would add timer overhead that is large beside
        // so short a body.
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
        // Constructed and destroyed inside the loop, so freeing its strings and arrays is timed
        // here, whereas the script benchmark collects its copies while paused.
        NativeDiver copy;
        CloneThroughBlocks([&](StreamedWriter& writer) { writer.Transfer(source, "Base"); },
                           [&](StreamedReader& reader) { reader.Transfer(copy, "Base"); });
        benchmark::DoNotOptimize(copy.samples.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CloneNativePayload);

// ---- Reading stored objects: through a type tree, byte-swapped, streamed ----------------------------

// One stored object's bytes in memory blocks, as a file's cache serves them.
class StoredObject
{
public:
    // Copies the flat bytes into blocks once, so that they can be read many times. The writer ends
    // with the constructor, while the blocks stay with this object.
    explicit StoredObject(const std::vector<uint8_t>& bytes) : m_Blocks(kMemSerialization), m_Size(bytes.size())
    {
        StreamedWriter writer;
        CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
        cursor.InitWrite(m_Blocks);
        cursor.Write(bytes.data(), bytes.size());
        cursor.CompleteWriting();
    }
    // Makes a new cacher over the same blocks for one read. This object has to outlive it, because
    // the blocks belong to m_Blocks.
    MemoryCacherReadBlocks Cacher()
    {
        return MemoryCacherReadBlocks(m_Blocks.GetBlocks(), int32_t(m_Size), BlockMemoryCacheWriter::kBlockSize);
    }
    uint64_t Size() const { return m_Size; }

private:
    BlockMemoryCacheWriter m_Blocks;
    uint64_t m_Size;
};

// Serializes a script and joins the blocks into one flat vector. SwapByTree needs that form, as it
// addresses values by offset and reverses them in place.
std::vector<uint8_t> WriteScript(System::Object* source)
{
    BlockMemoryCacheWriter blocks(kMemSerialization);
    StreamedWriter writer;
    CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
    cursor.InitWrite(blocks);
    TransferScriptFields(writer, source, source->GetClass(), nullptr);
    uint64_t size = cursor.GetPosition();
    cursor.CompleteWriting();
    std::vector<uint8_t> bytes(size);
    // The last copy is cut to what is left. If a block held 256 bytes, a script of 700 would be
    // copied as 256, 256 and 188.
    for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
        std::memcpy(bytes.data() + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                    std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    return bytes;
}

// The same stream in the other byte order, walked with its type tree (packed colours keep their bytes).
size_t SwapByTree(const TypeTreeIterator& node, std::vector<uint8_t>& bytes, size_t at)
{
    // Each call handles the value of one node at the given offset and returns the offset just
    // behind it, padding included, where the next sibling starts. The bytes must have been written
    // in this tree's layout, because the walk relies on the tree and the stored counts alone.
    const TypeTreeNode& record = node.Node();
    if (record.m_IsArray)
    {
        int32_t count;
        std::memcpy(&count, &bytes[at], 4);
        // The count is read before its own bytes are reversed, since the loop below needs it in
        // this machine's order.
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        at += 4;
        // An array node's first child describes the count, handled above, and its second describes
        // an element and is reused for all of them. For samples, 4 bytes of count and 100 floats
        // move the offset by 404.
        TypeTreeIterator element = node.FirstChild().NextSibling();
        for (int32_t i = 0; i < count; ++i)
            at = SwapByTree(element, bytes, at);
    }
    else if (node.FirstChild().IsEnd())
    {
        size_t size = size_t(record.m_ByteSize);
        // Single bytes have no order to change. On a little-endian machine, health is stored as 64
        // 00 00 00 in hexadecimal and becomes 00 00 00 64.
        if ((size == 2 || size == 4 || size == 8) && std::strcmp(node.Name(), "rgba") != 0)
            std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsEnd(); child = child.NextSibling())
            at = SwapByTree(child, bytes, at);
    }
    // Padding has no node of its own, so the flag is what reveals it. Rounding up to a multiple of
    // four turns 5 into 8 and leaves 8 alone. Offsets count from the object's start, which is why
    // the outermost call begins at 0.
    if (record.m_MetaFlag & kMetaAlignAfter)
        at = (at + 3) & ~size_t(3);
    return at;
}

// The data shared by the stored-read benchmarks. One set of bytes serves both trees, since
// renaming a node changes no stored data.
struct StoredDiver
{
    MonoBehaviour* prefab;
    MonoScriptCache* cache;
    TypeTree tree;        // the current layout
    TypeTree olderTree;   // the same with "ammo" stored under a name the class no longer has
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> swappedBytes;
};

// Builds the data on the first call and returns the same object afterwards. It is never deleted,
// so later benchmarks can go on using the prefab, its script cache and the trees.
StoredDiver& GetStoredDiver()
{
    static StoredDiver* stored = nullptr;
    if (stored != nullptr)
        return *stored;
    EnsureBridge();
    RegisterStandardConversionFunctions();
    stored = new StoredDiver();
    stored->prefab = &NewPrefab();
    stored->cache = stored->prefab->GetScriptCache();
    auto* source = static_cast<BenchDiver*>(stored->prefab->GetInstance());
    FillScript(*source, nullptr);
    stored->bytes = WriteScript(source);
    for (TypeTree* tree : {&stored->tree, &stored->olderTree})
    {
        TypeTreeBuilder builder(*tree, kNoTransferFlags, nullptr, 0);
        // The script's fields become children of this root, and ReadStoredObjects has to enter a
        // field of the same name and type before reading them.
        builder.EnterField("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
        TransferScriptFields(builder, source, source->GetClass(), stored->cache);
        builder.LeaveField();
    }
    // The node keeps its place and size, so its four bytes stay in the stream. A read through this
    // tree finds no node named "ammo" and meets one that no field asks for.
    stored->olderTree.SetName(stored->olderTree.Root().FindDescendant("ammo"), "retired");
    stored->swappedBytes = stored->bytes;
    SwapByTree(stored->tree.Root(), stored->swappedBytes, 0);
    return *stored;
}

// Selects the reader and its input in ReadStoredObjects: kSwapped takes the reversed bytes and the
// others the plain ones, while kTypeTreeOlderLayout uses the tree with the renamed node.
enum class StoredRead
{
    kStreamed,
    kSwapped,
    kTypeTree,
    kTypeTreeOlderLayout,
};

// 1,000 objects read per iteration, each into a new instance as a file's objects are.
void ReadStoredObjects(benchmark::State& state, StoredRead kind)
{
    StoredDiver& stored = GetStoredDiver();
    StoredObject object(kind == StoredRead::kSwapped ? stored.swappedBytes : stored.bytes);
    const TypeTree& tree = kind == StoredRead::kTypeTreeOlderLayout ? stored.olderTree : stored.tree;
    zm::ClassRecord* klass = BenchDiver::StaticClass();
    uint64_t comparisons = 0;
    int32_t checkHealth = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 1000; ++i)
        {
            auto* copy = static_cast<BenchDiver*>(CreateScriptingObject(klass));
            // Cacher and reader are made anew for each object, so their set-up counts in the
            // measured time for all four kinds.
            MemoryCacherReadBlocks cacher = object.Cacher();
            if (kind == StoredRead::kStreamed)
            {
                StreamedReader reader(kNoTransferFlags, kMemSerialization);
                reader.GetCachedReader().InitRead(cacher, 0, object.Size());
                TransferScriptFields(reader, copy, klass, stored.cache);
                reader.GetCachedReader().EndRead();
            }
            else if (kind == StoredRead::kSwapped)
            {
                SwappedReader reader(kNoTransferFlags, kMemSerialization);
                reader.GetCachedReader().InitRead(cacher, 0, object.Size());
                TransferScriptFields(reader, copy, klass, stored.cache);
                reader.GetCachedReader().EndRead();
            }
            else
            {
                SafeReader reader;
                reader.Begin(tree.Root(), 0, object.Size(), kNoTransferFlags, kMemSerialization)
                    .InitRead(cacher, 0, object.Size());
                reader.EnterField("Base", "MonoBehaviour", nullptr, true);
                TransferScriptFields(reader, copy, klass, stored.cache);
                reader.LeaveField();
                reader.GetCachedReader().EndRead();
                // The reader is new for each object, so its statistics cover that object alone and
                // can be summed.
                comparisons += reader.GetStatistics().nameComparisons;
            }
            // Each read overwrites this, so the check after the loop tests the last object.
            checkHealth = copy->health;
            benchmark::DoNotOptimize(copy->samples);
        }
        state.PauseTiming();
        CollectScriptingGarbage();
        state.ResumeTiming();
    }
    if (checkHealth != 100)
        state.SkipWithError("the read did not give back the stored values");
    state.counters["us_per_object"] = benchmark::Counter(double(state.iterations() * 1000),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Comparisons are gathered in the type-tree branch alone, so for the other kinds the counter
    // would show a meaningless zero.
    if (kind == StoredRead::kTypeTree || kind == StoredRead::kTypeTreeOlderLayout)
    {
        state.counters["name_comparisons_per_object"] = double(comparisons) / double(state.iterations() * 1000);
        // Against the stored nodes below "Base": what one search from the first child per field would
        // multiply instead of add.
        state.counters["stored_nodes"] = double(tree.GetNodeCount() - 1);
    }
}

void BM_StreamedReadStoredScripts(benchmark::State& state)
{
    ReadStoredObjects(state, StoredRead::kStreamed);
}
BENCHMARK(BM_StreamedReadStoredScripts)->Unit(benchmark::kMillisecond);

void BM_SwappedReadStoredScripts(benchmark::State& state)
{
    ReadStoredObjects(state, StoredRead::kSwapped);
}
BENCHMARK(BM_SwappedReadStoredScripts)->Unit(benchmark::kMillisecond);

void BM_TypeTreeReadStoredScripts(benchmark::State& state)
{
    ReadStoredObjects(state, StoredRead::kTypeTree);
}
BENCHMARK(BM_TypeTreeReadStoredScripts)->Unit(benchmark::kMillisecond);

void BM_TypeTreeReadStoredScriptsLackingAField(benchmark::State& state)
{
    ReadStoredObjects(state, StoredRead::kTypeTreeOlderLayout);
}
BENCHMARK(BM_TypeTreeReadStoredScriptsLackingAField)->Unit(benchmark::kMillisecond);
} // namespace
