// Fuzz target: a light's stored form and the lighting value types over untrusted bytes. The first byte
// chooses the reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read
// against the tree the code generates stored as version 6, 5 or 2 (intensity and cookie-size
// upgrades), of a Light or of a record holding spherical harmonics and a hash. Every light read ends
// with the light's own checks and is then used as culling and the render loops use it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/Hash128SerializeTraits.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Fuzz/FuzzInputCacher.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Turns each input into one read, chosen by its first byte, of either a whole light or a small
// record of lighting values. Light paths create an object, read into it, put it through Use and
// delete it; record paths keep their data on the stack. The type trees are the state shared
// between inputs: Start fills them once, and the tree-driven paths then only read them, so Start
// has to run before any read.
struct LightingValueRecord
{
    static const char* GetTypeString() { return "LightingValueRecord"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(probe, "m_AmbientProbe");
        transfer.Transfer(hash, "m_Hash");
    }
    SphericalHarmonicsL2 probe;
    Hash128 hash;
};

// Indexed by selector minus 2, so selectors 2, 3 and 4 pick the trees marked version 6, 5 and 2.
TypeTree g_LightTrees[3];
TypeTree g_ValueTree;

Light* NewLight()
{
    auto* light = static_cast<Light*>(ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before any read, so stored values land on top of what it sets and not the other
    // way round.
    light->Reset();
    return light;
}

void Start()
{
    // Both the seed function and the input function call Start, in whichever order the fuzzer
    // needs them; the flag makes the later calls return at once.
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPersistenceModuleClasses,
                      &RegisterCameraModuleClasses, &RegisterMonoModuleClasses, &RegisterTexturesModuleClasses,
                      &RegisterShadersModuleClasses, &RegisterLightingModuleClasses});
    Light* light = NewLight();
    const int versions[3] = {6, 5, 2};
    for (int i = 0; i < 3; ++i)
    {
        GenerateObjectTypeTree(*light, g_LightTrees[i], kNoTransferFlags);
        // Only the root's version number changes. The child nodes still describe the layout
        // generated from the current code, so the older versions exercise the reader's upgrade
        // steps on present-day fields.
        g_LightTrees[i].GetNode(g_LightTrees[i].Root()).m_Version = versions[i];
    }
    DeleteObject(light);
    LightingValueRecord record{};
    GenerateTypeTree(record, g_ValueTree);
}

void Use(Light& light)
{
    // Runs first so that the calls below work on the fields as the checks leave them, not as the
    // bytes gave them.
    light.CheckConsistency();
    light.Precalc();
    light.UpdateDeviceData();
    // Storing the results in volatile variables keeps the compiler from discarding them as unused.
    volatile bool candidate = IsLightCandidate(light, 0xFFFFFFFFu);
    volatile float score = light.GetLuminance() + light.AttenuationAtSquaredDistance(1.0f);
    (void)candidate;
    (void)score;
}

template <class Reader>
void ReadStreamedLight(const uint8_t* data, size_t size, TransferFlags flags)
{
    Light* light = NewLight();
    ReadStreamedFromFuzzInput<Reader>(*light, data, size, flags);
    Use(*light);
    DeleteObject(light);
}

void ReadLightThroughTree(const uint8_t* data, size_t size, const TypeTree& tree)
{
    Light* light = NewLight();
    ReadThroughTreeFromFuzzInput(*light, data, size, tree);
    Use(*light);
    DeleteObject(light);
}

template <class Reader>
void ReadStreamedValues(const uint8_t* data, size_t size, TransferFlags flags)
{
    LightingValueRecord record{};
    FuzzInputCacher cacher(data, size);
    Reader reader(flags, kMemBaseObject);
    reader.GetCachedReader().InitRead(cacher, 0, size);
    reader.Transfer(record, "Base");
    reader.GetCachedReader().EndRead();
    // Runs whether or not the read succeeded, so the conversion must cope with whatever
    // coefficients the bytes produced.
    record.probe.LinearToGamma();
}

void ReadValuesThroughTree(const uint8_t* data, size_t size)
{
    LightingValueRecord record{};
    FuzzInputCacher cacher(data, size);
    SafeReader reader;
    reader.Begin(g_ValueTree.Root(), 0, size, kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, size);
    reader.Transfer(record, "Base");
    reader.GetCachedReader().EndRead();
}
} // namespace

// A spot light as the streamed writer writes it, behind the selector byte 2 (the version 6 tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    // Filled on the first call and unchanged afterwards. Being static, it keeps the pointer handed
    // to the caller valid after the return.
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        seed.push_back(2);
        Light* light = NewLight();
        light->SetType(kLightSpot);
        light->SetShadowType(1);
        // The streamed bytes suit the tree-driven read because the trees are generated from the
        // same transfer code, also without flags.
        std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { light->TransferStreamedWrite(w); });
        DeleteObject(light);
        seed.insert(seed.end(), bytes.begin(), bytes.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    // An empty input has no selector; returning here also keeps the size from wrapping below zero
    // when the selector is removed.
    if (size < 1)
        return 0;
    // The remainder maps every byte value to one of eight paths: 10 gives 2, the version 6 tree,
    // and 15 gives 7, which falls to the default case.
    const uint8_t selector = data[0] % 8;
    data += 1;
    size -= 1;
    switch (selector)
    {
    case 0:
        ReadStreamedLight<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadStreamedLight<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    case 2:
    case 3:
    case 4:
        ReadLightThroughTree(data, size, g_LightTrees[selector - 2]);
        break;
    case 5:
        ReadStreamedValues<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 6:
        ReadStreamedValues<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    default:
        ReadValuesThroughTree(data, size);
        break;
    }
    return 0;
}
