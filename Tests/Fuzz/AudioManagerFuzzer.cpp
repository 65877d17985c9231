// Fuzz target: the audio manager's stored settings over untrusted bytes. The first byte chooses the
// reader: the plain streamed read, the byte-swapped read, or the type-tree-driven read against the tree
// the code generates. Every read ends with the manager's own checks and an awake, which opens the sound
// kit (on its manual sink, so no device and no mixer thread are involved) with whatever the repair left,
// runs one frame's update and shuts the system down again.
#include <cstdint>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_AudioManagerTree;

AudioManager* NewAudioManager()
{
    auto* manager =
        static_cast<AudioManager*>(ProduceObject(kClassAudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    return manager;
}

void StartAudioFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
    RequestAudioOutput(zsound::kOutputManual);
    SetAudioConfigurationChangedHandler([](bool) {});
    AudioManager* manager = NewAudioManager();
    GenerateObjectTypeTree(*manager, g_AudioManagerTree, kNoTransferFlags);
    DeleteObject(manager);
}

void UseAudioManager(AudioManager* manager)
{
    manager->CheckConsistency();
    SetManagerInSlot(kAudioManagerSlot, manager);
    manager->Awake(kAwakeDefault);
    UpdateAudioManager();
    int count = 0;
    manager->GetEffectDefinitions(&count);
    manager->FindSpatializerPlugin();
    DeleteObject(manager);
}

template <class Reader>
void ReadAudioManagerStreamed(const uint8_t* data, size_t size, TransferFlags flags)
{
    AudioManager* manager = NewAudioManager();
    ReadStreamedFromFuzzInput<Reader>(*manager, data, size, flags);
    UseAudioManager(manager);
}

void ReadAudioManagerThroughTree(const uint8_t* data, size_t size)
{
    AudioManager* manager = NewAudioManager();
    ReadThroughTreeFromFuzzInput(*manager, data, size, g_AudioManagerTree);
    UseAudioManager(manager);
}
} // namespace

// Default settings as the streamed writer writes them, behind the selector byte 2 (the tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartAudioFuzzing();
        AudioManager* manager = NewAudioManager();
        seed = StreamedSeed(2, *manager);
        DeleteObject(manager);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartAudioFuzzing();
    if (size < 1)
        return 0;
    const uint8_t selector = data[0] % 3;
    data += 1;
    size -= 1;
    if (selector == 0)
        ReadAudioManagerStreamed<StreamedReader>(data, size, kNoTransferFlags);
    else if (selector == 1)
        ReadAudioManagerStreamed<SwappedReader>(data, size, kTransferByteSwapped);
    else
        ReadAudioManagerThroughTree(data, size);
    return 0;
}
