// Fuzz target: the 2D physics settings' stored form over untrusted bytes. The first byte chooses the
// reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read against the tree
// the code generates, stored as layout version 2 or (odd selector) version 1 with the old query names.
// Every read ends with the settings' own checks and is then used as the world uses it: gravity and
// tuning applied, every layer pair of the collision matrix asked.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Physics2D/Physics2DModuleClasses.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_Trees[2];

Physics2DSettings* NewSettings()
{
    return static_cast<Physics2DSettings*>(
        ProduceObject(kClassPhysics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
}

void Start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterPhysics2DModuleClasses});
    Physics2DSettings* settings = NewSettings();
    GenerateObjectTypeTree(*settings, g_Trees[0], kNoTransferFlags);
    GenerateObjectTypeTree(*settings, g_Trees[1], kNoTransferFlags);
    g_Trees[1].GetNode(g_Trees[1].Root()).m_Version = 1;
    DeleteObject(settings);
}

void Use(Physics2DSettings& settings)
{
    settings.CheckConsistency();
    settings.Awake(kAwakeDefault);
    volatile int ignored = 0;
    for (int a = -1; a <= 32; ++a)
        for (int b = -1; b <= 32; ++b)
            ignored = ignored + settings.GetIgnoreLayerCollision(a, b);
}

template <class Reader>
void ReadStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    Physics2DSettings* settings = NewSettings();
    ReadStreamedFromFuzzInput<Reader>(*settings, data, size, flags);
    Use(*settings);
    DeleteObject(settings);
}

void ReadThroughTree(const uint8_t* data, size_t size, const TypeTree& tree)
{
    Physics2DSettings* settings = NewSettings();
    settings->Reset();
    ReadThroughTreeFromFuzzInput(*settings, data, size, tree);
    Use(*settings);
    DeleteObject(settings);
}

std::vector<uint8_t> WriteSeedSettings()
{
    Physics2DSettings* settings = NewSettings();
    settings->Reset();
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { settings->TransferStreamedWrite(w); });
    DeleteObject(settings);
    return bytes;
}
} // namespace

// Default settings as the streamed writer writes them, behind the selector byte 2 (the tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        Start();
        seed.push_back(2);
        std::vector<uint8_t> settings = WriteSeedSettings();
        seed.insert(seed.end(), settings.begin(), settings.end());
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Start();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 4;
    data += 1;
    size -= 1;
    switch (selector)
    {
    case 0:
        ReadStreamed<StreamedReader>(data, size, kNoTransferFlags);
        break;
    case 1:
        ReadStreamed<SwappedReader>(data, size, kTransferByteSwapped);
        break;
    default:
        ReadThroughTree(data, size, g_Trees[selector - 2]);
        break;
    }
    return 0;
}
