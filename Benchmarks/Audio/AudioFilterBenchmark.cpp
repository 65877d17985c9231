// A script filter's block beside a native unit's: one block mixed through a clipless source that plays a
// script with OnAudioFilterRead as a generator (the read callback copies the block into the managed
// array, invokes the script, copies the result out), beside one block mixed through a native unit whose
// read callback writes the same values. Both run on the manual sink on this thread, so only one of the
// two voices is unpaused at a time and the rest of the mix is the same. The counter "allocations" is
// the engine's allocation count per block.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/Sound/SoundKitHooks.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"

// Builds one scene holding a script-driven voice and a native unit's voice, then times mixing
// single blocks with one of them unpaused. The scene is made on first use and shared by both
// benchmarks, so its setup stays outside the timed loops. MixOneVoice sets both pause states on
// entry, which lets the benchmarks run in either order. Both generators write the constant 0.25,
// leaving the way the callback is reached as the difference between them.
ZM_DEFINE_IMAGE(AudioBenchScriptsImage, "AudioBenchScripts");

class BenchToneFilter : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(BenchToneFilter, ZentuEngine::MonoBehaviour)
public:
    // Overwrites the block in place, whatever it held before. The channel count is ignored because
    // each sample gets the same value.
    void OnAudioFilterRead(zm::Array<float>* data, int32_t)
    {
        ZM_FRAME();
        float* samples = data->Data();
        for (int32_t i = 0; i < data->Length(); ++i)
            samples[i] = 0.25f;
    }
};

ZM_BEGIN_CLASS(BenchToneFilter, AudioBenchScriptsImage, "", "BenchToneFilter")
    ZM_METHOD(OnAudioFilterRead, zm::MethodAttr::Private)
ZM_END_CLASS()

namespace
{
FMOD_RESULT NativeToneRead(zsound::DspState*, float*, float* out, unsigned length, int inChannels, int)
{
    // Length counts frames, so the total is frames times channels: 1024 frames of 2 channels give
    // 2048 floats.
    const unsigned count = length * unsigned(inChannels);
    for (unsigned i = 0; i < count; ++i)
        out[i] = 0.25f;
    return FMOD_OK;
}

void RegisterBenchClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterMonoModuleClasses();
    RegisterAudioModuleClasses();
}

struct FilterScene
{
    // The channels are raw pointers taken from the kit and the audio source; both voices must stay
    // alive for as long as the benchmarks run.
    FMOD::Channel* scriptVoice = nullptr;
    FMOD::Channel* nativeVoice = nullptr;
    std::vector<float> block;
};

FilterScene& GetFilterScene()
{
    // Held by a pointer that is never deleted, so no scene destructor runs at program exit.
    static FilterScene* scene = [] {
        StartObjectModel({&RegisterBenchClasses});
        const char* arguments[] = {""};
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments);
        RegisterAudioModule();
        auto* mono = static_cast<MonoManager*>(ProduceObject(kClassMonoManager, 0, kMemBaseObject, kCreateObjectDefault));
        // The assembly name has to be in the list before Awake is called on the manager.
        mono->m_AssemblyNames.push_back("ZentuEngine.dll");
        mono->Awake(kAwakeFromLoad);
        SetManagerInSlot(kMonoManagerSlot, mono);
        CreateAudioModule();
        // Requested before the audio manager is created, so the manual sink is already chosen when
        // the manager comes up.
        RequestAudioOutput(zsound::kOutputManual);
        SetAudioConfigurationChangedHandler([](bool) {});
        CreateManagerFromCode(kAudioManagerSlot);

        auto* built = new FilterScene;
        GameObject& gameObject = CreateGameObject("organ", "Transform", nullptr);
        zm::ClassRecord* klass = BenchToneFilter::StaticClass();
        CreateMonoScriptForClass(klass);
        EngineString error;
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        AddComponent(gameObject, kClassAudioSource, nullptr, &error);
        AudioSource& source = *static_cast<AudioSource*>(gameObject.FindComponentByClassID(kClassAudioSource));
        // Play is called only if the source has no main channel yet, so a source that is already
        // playing is not started a second time.
        if (!source.GetMainChannel().IsValid())
            source.Play();
        UpdateAudioManager();
        built->scriptVoice = source.GetMainChannel()->GetFMODChannel();

        FMOD_DSP_DESCRIPTION description;
        // Clears the fields not set below, so the read callback is the only one the unit has.
        std::memset(&description, 0, sizeof(description));
        description.read = &NativeToneRead;
        FMOD::DSP* unit = nullptr;
        GetFMODSystem()->createDSP(&description, &unit);
        // Starts paused; MixOneVoice decides when it is heard.
        GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, unit, true, &built->nativeVoice);

        unsigned length = 0;
        int channels = 0;
        GetFMODSystem()->getDSPBufferSize(&length, nullptr);
        GetFMODSystem()->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        // Room for one interleaved block of the mix, the unit that MixBlocks writes per call. A
        // buffer of 1024 frames with 2 channels needs 2048 floats.
        built->block.resize(size_t(length) * size_t(channels));
        return built;
    }();
    return *scene;
}

void MixOneVoice(benchmark::State& state, bool script)
{
    FilterScene& scene = GetFilterScene();
    // The flag drives the two voices in opposite ways: true unpauses the script voice and pauses
    // the native one, false does the reverse.
    scene.scriptVoice->setPaused(!script);
    scene.nativeVoice->setPaused(script);
    // Read after the scene exists and the pauses are set, so setup allocations are not counted.
    const uint64_t allocationsBefore = GetTotalAllocationCount();
    for (auto _ : state)
    {
        zsound::MixBlocks(GetFMODSystem(), 1, scene.block.data());
        benchmark::DoNotOptimize(scene.block.data());
        benchmark::ClobberMemory();
    }
    // An average over the run: 3000 allocations in 1000 iterations would show as 3.
    state.counters["allocations"] = double(GetTotalAllocationCount() - allocationsBefore) / double(state.iterations());
    // First sample of the last block mixed. Comparing it between the two benchmarks shows whether
    // both voices reached the output at the same level.
    state.counters["sample"] = double(scene.block[0]);
}

void BM_ScriptFilterBlock(benchmark::State& state)
{
    MixOneVoice(state, true);
}
BENCHMARK(BM_ScriptFilterBlock);

void BM_NativeDspBlock(benchmark::State& state)
{
    MixOneVoice(state, false);
}
BENCHMARK(BM_NativeDspBlock);
} // namespace
