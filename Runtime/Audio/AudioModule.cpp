/*
 * Connects the engine's audio interface to the audio manager, the sound manager, the script
 * filters and a list of video textures. Registration hands over a pair of callbacks: one creates
 * the single module and installs it as the interface, the other removes and frees it. Calls from
 * the player loop then arrive at the module, which keeps no state of its own and passes them on.
 * Requests that need the audio manager fetch it on each call, and most are dropped while there is
 * none. The video textures sit in one shared list that the module walks but does not own.
 */
#include "Runtime/Audio/AudioModule.h"


#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioDownload.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSourceInternalCalls.h"
#include "Runtime/Audio/AudioTypes.h"
#include "Runtime/Audio/SoundManager.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ModuleInterfaces.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/AudioModule"

namespace
{
const InternalCallEntry kAudioInternalCalls[] = {ZENTU_AUDIOSOURCE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
// Set by CreateAudioModule and cleared by DestroyAudioModule; null outside that span.
AudioModule* s_AudioModule;

dynamic_array<VideoTextureLink*>& VideoTextures()
{
    // Built on the first call rather than during static initialisation. It holds bare pointers, so
    // a texture has to be removed before it dies.
    static dynamic_array<VideoTextureLink*> textures(kMemAudio);
    return textures;
}

template <class Visit>
void ForEachVideoTexture(Visit visit)
{
    dynamic_array<VideoTextureLink*>& textures = VideoTextures();
    // A visit must not remove textures: removal moves the last entry into the freed slot. With A,
    // B, C, removing A during its own visit leaves C, B, and the walk goes on at B without
    // reaching C.
    for (size_t i = 0; i < textures.size(); ++i)
        visit(*textures[i]);
}

void CreateAudioModuleCallback(void*)
{
    CreateAudioModule();
}

void DestroyAudioModuleCallback(void*)
{
    DestroyAudioModule();
}
} // namespace

void AddVideoTexture(VideoTextureLink& texture)
{
    // Duplicates are not filtered: a texture added twice is visited twice per walk and needs two
    // removals.
    VideoTextures().push_back(&texture);
}

void RemoveVideoTexture(VideoTextureLink& texture)
{
    dynamic_array<VideoTextureLink*>& textures = VideoTextures();
    for (size_t i = 0; i < textures.size(); ++i)
        if (textures[i] == &texture)
        {
            // Fills the gap with the last entry instead of shifting, so list order is not kept:
            // removing A from A, B, C leaves C, B. An unknown texture leaves the list as it is.
            textures[i] = textures[textures.size() - 1];
            textures.pop_back();
            return;
        }
}

void AudioModule::SetListenerPaused(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerPaused(paused);
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPlayerPaused(paused);
}

void AudioModule::FixedUpdate()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->FixedUpdateAudioManager();
}

void AudioModule::Update()
{
    UpdateAudioManager();
    if (SoundManager* sounds = GetSoundManager())
        sounds->Update();
}

void AudioModule::OnApplicationQuit()
{
    ForEachVideoTexture([](VideoTextureLink& texture) {
        texture.Stop();
        texture.UnloadFromDevice(false);
        texture.UploadToDevice();
    });
}

void AudioModule::EndOfFrameUpdate()
{
    ForEachVideoTexture([](VideoTextureLink& texture) {
        // Cleared for stopped textures too, and before AdvanceFrame, so that a mark set while
        // advancing is not wiped again in the same pass.
        texture.SetUpdatedThisFrame(false);
        if (texture.IsPlaying())
            texture.AdvanceFrame();
    });
}

void AudioModule::VideoTexturesUnloadUnused()
{
    ForEachVideoTexture([](VideoTextureLink& texture) { texture.ReleaseUnusedFrames(); });
}

void AudioModule::OnSceneChange()
{
    ForEachVideoTexture([](VideoTextureLink& texture) { texture.OnSceneHookA(); });
}

void AudioModule::VideoTexturesHookB()
{
    ForEachVideoTexture([](VideoTextureLink& texture) { texture.OnSceneHookB(); });
}

AudioClip* AudioModule::CreateAudioClipFromDownload(AudioDownload* download, bool stream, bool compressed,
                                                     int audioType)
{
    if (download == nullptr)
        return nullptr;
    AudioClip* clip = static_cast<AudioClip*>(ProduceObject(kClassAudioClip, 0, kMemAudio, kCreateObjectDefault));
    if (clip == nullptr)
        return nullptr;
    if (download->GetDownloadKind() != 1)
        clip->m_FromAudioDownloadKind = false;
    // InitStream reports why a stream cannot be set up.
    if (!clip->InitStream(download, nullptr, stream, compressed, audioType))
    {
        // The clip already exists as an object at this point, so it is deleted here; the caller
        // gets only null and has nothing to clean up.
        DeleteObject(clip);
        return nullptr;
    }
    return clip;
}

bool AudioModule::IsSupportedAudioURL(const char* url)
{
    char extension[32];
    // Only the extension decides; the address is not opened. The buffer size is passed along to
    // bound what is written.
    GetURLExtension(url, extension, int(sizeof(extension)));
    return IsSupportedAudioExtension(extension);
}

FMOD::DSP* AudioModule::GetOrCreateCustomFilterDSP(AudioCustomFilter* filter)
{
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour* behaviour)
{
    // The caller owns the filter and gives it back through DestroyCustomFilter, which frees it
    // under the same memory label.
    return ZentuNew<AudioCustomFilter>(kMemAudio, behaviour);
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr)
        ZentuDelete(filter, kMemAudio);
}

FMOD::DSP* AudioModule::GetCustomFilterDSP(AudioCustomFilter* filter)
{
    // Unlike GetOrCreateCustomFilterDSP this creates nothing, so the result is also null for a
    // filter that has no unit yet.
    return filter != nullptr ? filter->m_DSP : nullptr;
}

void AudioModule::SetDSPBypass(FMOD::DSP* dsp, bool bypass)
{
    if (dsp != nullptr)
        ZENTU_FMOD_CHECK(dsp->setBypass(bypass));
}

void AudioModule::AwakeAudioManager(int mode)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->Awake(AwakeMode(mode));
}

void CreateAudioModule()
{
    // Repeated calls keep the existing module. An interface that someone else installed first also
    // stays, in which case the module exists without being the active one.
    if (s_AudioModule == nullptr)
        s_AudioModule = ZentuNew<AudioModule>(kMemAudio);
    if (GetAudioInterface() == nullptr)
        SetAudioInterface(s_AudioModule);
}

// Uninstalls before freeing, so the interface pointer does not refer to a deleted module. A second
// call finds null and frees nothing.
void DestroyAudioModule()
{
    // The module is ours to free even when another interface replaced it meanwhile (a test's stand-in).
    if (GetAudioInterface() == s_AudioModule)
        SetAudioInterface(nullptr);
    if (s_AudioModule != nullptr)
        ZentuDelete(s_AudioModule, kMemAudio);
    s_AudioModule = nullptr;
}

void RegisterAudioModule()
{
    // The count comes from the array itself, so it follows the macro list when natives are added
    // or removed.
    RegisterModuleInternalCalls(kAudioInternalCalls, sizeof(kAudioInternalCalls) / sizeof(kAudioInternalCalls[0]));
    RegisterInitCleanupCallbacks(&CreateAudioModuleCallback, &DestroyAudioModuleCallback, 0, nullptr);
}
