// Fuzz target: the readers of a script's serializable fields over the bytes object cloning and the
// asset files hand them: the streamed read, the byte-swapped read, and the type-tree-driven read with
// a stored type tree from the input. Each reads into a fresh instance of a script class with a bit of
// everything (plain values, strings, arrays and lists of each, a nested class and arrays of nested
// classes and structs, references, a curve, a gradient, styles and rectangle offsets), as a file's object would be, with the
// reader confined to the object's bytes. Truncated and bit-flipped inputs must neither crash nor make
// a read allocate beyond what the input could describe.
//
// Input: a 32-bit size, a type tree of that many bytes in the blob form of a file's metadata, then the
// object's bytes. When the size or the tree does not hold, the whole input is the object's bytes and
// the type-tree-driven read uses the current layout's tree. Seed: the current tree and a populated
// instance as the streamed writer writes it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/NativeHolders.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleTransfer.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/Serialization/TransferScriptFields.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/ConversionFunctions.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/FuzzSupport.h"

ZM_DEFINE_IMAGE(ScriptFieldFuzzImage, "ScriptFieldFuzz");

namespace
{
struct FuzzSpot
{
    ZM_VALUE_TYPE(FuzzSpot, true)
    float depth;
    int32_t tag;
};

class FuzzNested : public System::Object
{
    ZM_CLASS(FuzzNested, System::Object)
public:
    System::String* label;
    zm::Array<int16_t>* shorts;
    ZentuEngine::MonoBehaviour* owner;
};

class FuzzScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(FuzzScript, ZentuEngine::MonoBehaviour)
public:
    bool flag;
    int32_t number;
    int64_t big;
    System::String* name;
    ZentuEngine::Matrix4x4 matrix;
    zm::Array<float>* samples;
    zm::Array<uint8_t>* bytes;
    zm::Array<ZentuEngine::Matrix4x4>* matrices;
    zm::Array<System::String*>* labels;
    System::Collections::Generic::List<int32_t>* scores;
    FuzzSpot spot;
    zm::Array<FuzzSpot>* spots;
    FuzzNested* nested;
    zm::Array<FuzzNested*>* nestedArray;
    System::Collections::Generic::List<FuzzNested*>* nestedList;
    ZentuEngine::MonoBehaviour* buddy;
    zm::Array<ZentuEngine::MonoBehaviour*>* crew;
    ZentuEngine::AnimationCurve* curve;
    zm::Array<ZentuEngine::AnimationCurve*>* curves;
    ZentuEngine::Gradient* gradient;
    zm::Array<ZentuEngine::Gradient*>* gradients;
    ZentuEngine::GUIStyle* style;
    zm::Array<ZentuEngine::GUIStyle*>* styles;
    ZentuEngine::RectOffset* offset;
    zm::Array<ZentuEngine::RectOffset*>* offsets;
};

ZM_BEGIN_VALUE_TYPE(FuzzSpot, ScriptFieldFuzzImage, "", "FuzzSpot")
    ZM_SERIALIZABLE()
    ZM_FIELD(depth, zm::FieldAttr::Public)
    ZM_FIELD(tag, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FuzzNested, ScriptFieldFuzzImage, "", "FuzzNested")
    ZM_SERIALIZABLE()
    ZM_FIELD(label, zm::FieldAttr::Public)
    ZM_FIELD(shorts, zm::FieldAttr::Public)
    ZM_FIELD(owner, zm::FieldAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(FuzzScript, ScriptFieldFuzzImage, "", "FuzzScript")
    ZM_FIELD(flag, zm::FieldAttr::Public)
    ZM_FIELD(number, zm::FieldAttr::Public)
    ZM_FIELD(big, zm::FieldAttr::Public)
    ZM_FIELD(name, zm::FieldAttr::Public)
    ZM_FIELD(matrix, zm::FieldAttr::Public)
    ZM_FIELD(samples, zm::FieldAttr::Public)
    ZM_FIELD(bytes, zm::FieldAttr::Public)
    ZM_FIELD(matrices, zm::FieldAttr::Public)
    ZM_FIELD(labels, zm::FieldAttr::Public)
    ZM_FIELD(scores, zm::FieldAttr::Public)
    ZM_FIELD(spot, zm::FieldAttr::Public)
    ZM_FIELD(spots, zm::FieldAttr::Public)
    ZM_FIELD(nested, zm::FieldAttr::Public)
    ZM_FIELD(nestedArray, zm::FieldAttr::Public)
    ZM_FIELD(nestedList, zm::FieldAttr::Public)
    ZM_FIELD(buddy, zm::FieldAttr::Public)
    ZM_FIELD(crew, zm::FieldAttr::Public)
    ZM_FIELD(curve, zm::FieldAttr::Public)
    ZM_FIELD(curves, zm::FieldAttr::Public)
    ZM_FIELD(gradient, zm::FieldAttr::Public)
    ZM_FIELD(gradients, zm::FieldAttr::Public)
    ZM_FIELD(style, zm::FieldAttr::Public)
    ZM_FIELD(styles, zm::FieldAttr::Public)
    ZM_FIELD(offset, zm::FieldAttr::Public)
    ZM_FIELD(offsets, zm::FieldAttr::Public)
ZM_END_CLASS()

void RegisterFuzzClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
}

// The curve, gradient, style and offset holders carry native records that the read fills; the target
// owns them.
AnimationCurveTpl<float> s_Curve;
GradientNEW s_Gradient;
GUIStyle s_Style;
RectOffset s_Offset;

FuzzScript* NewInstance()
{
    auto* script = static_cast<FuzzScript*>(CreateScriptingObject(FuzzScript::StaticClass()));
    script->curve = zm::New<ZentuEngine::AnimationCurve>();
    script->curve->m_Ptr = &s_Curve;
    script->gradient = zm::New<ZentuEngine::Gradient>();
    script->gradient->m_Ptr = &s_Gradient;
    script->style = zm::New<ZentuEngine::GUIStyle>();
    script->style->m_Ptr = &s_Style;
    script->offset = zm::New<ZentuEngine::RectOffset>();
    script->offset->m_Ptr = &s_Offset;
    return script;
}

// The script's fields under "Base", as a behaviour's stored tree holds them.
const TypeTree& CurrentTree()
{
    static TypeTree tree(kMemSerialization);
    if (tree.GetNodeCount() <= 1)
    {
        TypeTreeBuilder builder(tree, kNoTransferFlags, nullptr, 0);
        builder.EnterField("Base", "MonoBehaviour", nullptr, kNoTransferMetaFlags);
        TransferScriptFields(builder, NewInstance(), FuzzScript::StaticClass(), nullptr);
        builder.LeaveField();
    }
    return tree;
}

void AppendTreeBlob(const TypeTree& tree, std::vector<uint8_t>& out)
{
    const dynamic_array<char>& strings = tree.GetStringBuffer();
    uint32_t header[2] = {uint32_t(tree.GetNodeCount()), uint32_t(strings.size())};
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(header);
    out.insert(out.end(), raw, raw + sizeof(header));
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        raw = reinterpret_cast<const uint8_t*>(&tree.GetNode(i));
        out.insert(out.end(), raw, raw + sizeof(TypeTreeNode));
    }
    out.insert(out.end(), strings.begin(), strings.end());
}

template <class Reader> void ReadStreamed(const uint8_t* data, size_t size, Reader& reader)
{
    FuzzInputCacher cacher(data, size);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    FuzzScript* script = NewInstance();
    TransferScriptFields(reader, script, FuzzScript::StaticClass(), nullptr);
    reader.GetCachedReader().EndRead();
    volatile uint32_t sink = uint32_t(script->number) + uint32_t(script->samples ? script->samples->Length() : 0);
    (void)sink;
}

void ReadThroughTree(const TypeTree& stored, const uint8_t* data, size_t size, TransferFlags flags)
{
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(stored.Root(), 0, size, flags, kMemSerialization).InitRead(cacher, 0, size);
    FuzzScript* script = NewInstance();
    if (reader.EnterField("Base", "MonoBehaviour", nullptr, true) != SafeReader::kFieldMissing)
    {
        TransferScriptFields(reader, script, FuzzScript::StaticClass(), nullptr);
        reader.LeaveField();
    }
    reader.GetCachedReader().EndRead();
    volatile uint32_t sink = uint32_t(script->number) + uint32_t(script->labels ? script->labels->Length() : 0);
    (void)sink;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        FuzzScript* script = NewInstance();
        script->flag = true;
        script->number = 7;
        script->name = zm::NewString("Nautilus");
        script->samples = zm::Array<float>::New(5);
        script->bytes = zm::Array<uint8_t>::New(3);
        script->matrices = zm::Array<ZentuEngine::Matrix4x4>::New(1);
        script->labels = zm::Array<System::String*>::New(2);
        script->labels->Data()[0] = zm::NewString("kelp");
        script->spots = zm::Array<FuzzSpot>::New(2);
        script->nestedArray = zm::Array<FuzzNested*>::New(2);
        script->crew = zm::Array<ZentuEngine::MonoBehaviour*>::New(2);
        script->curves = zm::Array<ZentuEngine::AnimationCurve*>::New(1);
        script->gradients = zm::Array<ZentuEngine::Gradient*>::New(1);
        script->styles = zm::Array<ZentuEngine::GUIStyle*>::New(2);
        script->offsets = zm::Array<ZentuEngine::RectOffset*>::New(1);
        s_Style.m_Name = "reef";
        s_Style.m_States[0].background = 5;
        s_Curve.AddKey(Keyframe(0.0f, 1.0f));
        s_Curve.AddKey(Keyframe(1.0f, 0.0f));

        BlockMemoryCacheWriter blocks(kMemSerialization);
        StreamedWriter writer;
        CachedBlockWriter& cursor = writer.Begin(kNoTransferFlags, StreamedWriter::kTargetPlatformUnset);
        cursor.InitWrite(blocks);
        TransferScriptFields(writer, script, FuzzScript::StaticClass(), nullptr);
        uint64_t size = cursor.GetPosition();
        cursor.CompleteWriting();
        std::vector<uint8_t> tree;
        AppendTreeBlob(CurrentTree(), tree);
        uint32_t treeSize = uint32_t(tree.size());
        seed.resize(4);
        std::memcpy(seed.data(), &treeSize, 4);
        seed.insert(seed.end(), tree.begin(), tree.end());
        size_t objectStart = seed.size();
        seed.resize(objectStart + size);
        for (uint64_t at = 0; at < size; at += BlockMemoryCacheWriter::kBlockSize)
            std::memcpy(seed.data() + objectStart + at, blocks.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                        std::min<uint64_t>(BlockMemoryCacheWriter::kBlockSize, size - at));
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceEngineLog();
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    // The style routines only: without the GUI's natives a style or offset the reader makes has no
    // record to leak, and the fields below read into records the target owns.
    InstallGUIStyleScriptRoutines();
    StartObjectModel({&RegisterFuzzClasses});
    const char* arguments[] = {""};
    InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments);
    auto* manager = static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->m_AssemblyNames.push_back("ZentuEngine.dll");
    manager->m_AssemblyNames.push_back("ScriptFieldFuzz.dll");
    manager->Awake(kAwakeFromLoad);
    SetManagerInSlot(kMonoManagerSlot, manager);
    RegisterStandardConversionFunctions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stored tree, when the input holds a well-formed one.
    TypeTree stored(kMemSerialization);
    bool ownTree = false;
    uint32_t treeSize = 0;
    if (size >= 4)
        std::memcpy(&treeSize, data, 4);
    if (size >= 4 && treeSize <= size - 4)
    {
        const uint8_t* cursor = data + 4;
        ownTree = stored.ReadFromMetadata(cursor, data + 4 + treeSize, 15, false) && cursor == data + 4 + treeSize;
    }
    const uint8_t* object = ownTree ? data + 4 + treeSize : data;
    size_t objectSize = ownTree ? size - 4 - treeSize : size;

    StreamedReader streamed(kNoTransferFlags, kMemSerialization);
    ReadStreamed(object, objectSize, streamed);
    SwappedReader swapped(kNoTransferFlags, kMemSerialization);
    ReadStreamed(object, objectSize, swapped);
    const TypeTree& tree = ownTree ? stored : CurrentTree();
    ReadThroughTree(tree, object, objectSize, kNoTransferFlags);
    ReadThroughTree(tree, object, objectSize, kTransferByteSwapped | kTransferFileIDs);

    // The collector reclaims what one input made before the driver's memory checks see it grow.
    static int runs = 0;
    if (++runs % 64 == 0)
        CollectScriptingGarbage();
    return 0;
}
