// Fuzz target: an audio clip's stored settings over untrusted bytes, read as an AudioClip or as a plain
// SampleClip. The first byte chooses the class (bit 2) and the reader (the plain streamed read, the
// byte-swapped read, or the type-tree-driven read against the tree the code generates). A clip that names
// a resource is pointed at a real file of this run, a small WAV or the input's own bytes (garbage), with the
// stored offset and size kept, and then awoken, played and updated on an audio manager on the kit's manual
// sink; the clip, its sounds and the manager are torn down again every run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Fuzz/ObjectReadFuzzing.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
TypeTree g_AudioClipTree;
TypeTree g_SampleClipTree;
std::string g_ClipWavPath;
std::string g_ClipGarbagePath;

void WriteClipFuzzFile(const std::string& path, const void* bytes, size_t size)
{
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
}

void WriteClipFuzzWav(const std::string& path)
{
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                                ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xac, 0,   0,   0x88, 0x58,
                                1,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
    const uint32_t dataBytes = 8820;
    wav.resize(wav.size() + dataBytes, 0x11);
    const uint32_t riff = uint32_t(wav.size() - 8);
    std::memcpy(&wav[4], &riff, 4);
    std::memcpy(&wav[40], &dataBytes, 4);
    WriteClipFuzzFile(path, wav.data(), wav.size());
}

SampleClip* NewFuzzClip(bool plain)
{
    return static_cast<SampleClip*>(
        ProduceObject(plain ? kClassSampleClip : kClassAudioClip, 0, kMemBaseObject, kCreateObjectDefault));
}

void StartClipFuzzing()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    SilenceEngineLog();
    StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses, &RegisterAudioModuleClasses});
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    RequestAudioOutput(zsound::kOutputManual);
    SetAudioConfigurationChangedHandler([](bool) {});
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zentu-clip-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    static std::filesystem::path s_ClipFuzzFolder = folder;
    std::atexit(
        []
        {
            std::error_code ignored;
            std::filesystem::remove_all(s_ClipFuzzFolder, ignored);
        });
    g_ClipWavPath = (folder / "clip.wav").string();
    g_ClipGarbagePath = (folder / "garbage.bin").string();
    WriteClipFuzzWav(g_ClipWavPath);
    SampleClip* clip = NewFuzzClip(false);
    GenerateObjectTypeTree(*clip, g_AudioClipTree, kNoTransferFlags);
    DeleteObject(clip);
    clip = NewFuzzClip(true);
    GenerateObjectTypeTree(*clip, g_SampleClipTree, kNoTransferFlags);
    DeleteObject(clip);
}

void UseClip(SampleClip* clip, const uint8_t* data, size_t size)
{
    AudioManager* manager =
        static_cast<AudioManager*>(ProduceObject(kClassAudioManager, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetManagerInSlot(kAudioManagerSlot, manager);
    manager->Awake(kAwakeDefault);
    // Stored paths are outside input: point the clip at files of this run, keeping offset and size.
    if (!clip->m_Resource.m_Source.empty())
    {
        const bool garbage = (size & 1) != 0;
        if (garbage)
            WriteClipFuzzFile(g_ClipGarbagePath, data, size);
        clip->m_Resource.m_Source = garbage ? g_ClipGarbagePath.c_str() : g_ClipWavPath.c_str();
    }
    clip->Awake(kAwakeDefault);
    SoundChannel channel = clip->CreateChannel(false, 0);
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
    clip->LoadAudioData();
    clip->UnloadAudioData();
    channel.Release();
    DeleteObject(clip);
    DeleteObject(manager);
}
} // namespace

// An AudioClip naming a resource, as the streamed writer writes it, behind the selector byte 2 (the tree read).
extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::vector<uint8_t> seed;
    if (seed.empty())
    {
        StartClipFuzzing();
        SampleClip* clip = NewFuzzClip(false);
        clip->m_Resource.m_Source = "clip.wav";
        clip->m_Channels = 1;
        clip->m_Frequency = 44100;
        clip->m_Length = 0.1f;
        seed = StreamedSeed(2, *clip);
        DeleteObject(clip);
    }
    *data = seed.data();
    return seed.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartClipFuzzing();
    if (size < 1)
        return 0;
    const bool plain = (data[0] & 4) != 0;
    const uint8_t selector = data[0] % 3;
    SampleClip* clip = NewFuzzClip(plain);
    if (selector == 0)
        ReadStreamedFromFuzzInput<StreamedReader>(*clip, data + 1, size - 1, kNoTransferFlags);
    else if (selector == 1)
        ReadStreamedFromFuzzInput<SwappedReader>(*clip, data + 1, size - 1, kTransferByteSwapped);
    else
        ReadThroughTreeFromFuzzInput(*clip, data + 1, size - 1, plain ? g_SampleClipTree : g_AudioClipTree);
    UseClip(clip, data, size);
    return 0;
}
