#pragma once
// SoundManager: the owner of every sound the engine opens in the kit. The audio manager makes it when the
// kit system opens and destroys it before the system closes; everything else reaches it through
// GetSoundManager(). It opens sounds blocking or in the background, polls background loads once per frame
// (Update, after the audio manager's own update), starts the channels made while their sound was loading,
// and frees disposed sounds once the kit is done with them. It also keeps the clips whose audio data was
// loaded on demand, so that leaving play mode can put them back as they were stored.
//
// Main thread only. Lists are intrusive: instances and their weak records are the only allocations.
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundHandle.h"

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // The sound for a resource: a shareable loaded one when the same request was made before (unless
    // forceNew), else a new instance opened with mode (FMOD_NONBLOCKING opens in the background). Empty when
    // the kit cannot open it ("Error: Cannot create FMOD::Sound instance for resource %s, (%s)").
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                          SampleClip* clip, bool forceNew);
    // The same for a clip known by its instance ID (0 for none).
    SoundHandle GetHandleForClip(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                                 int clipInstanceID, bool forceNew);
    // Opens a sound the caller describes itself (memory data, user sounds) into handle; the kit's result
    // (FMOD_ERR_FILE_NOTFOUND when a blocking load failed).
    FMOD_RESULT createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& handle,
                            uint32_t flags, SampleClip* clip);
    // Wraps a kit sound made elsewhere (download clips); the same sound gives the same instance.
    SoundHandle GetHandleFromFMODSound(FMOD::Sound* sound, uint32_t flags, SampleClip* clip);
    // Two load steps at most; false when the load failed.
    bool AwaitLoading(SoundHandle::Instance* instance);
    void DisposeSound(SoundHandle::Instance* instance);
    // Disposes instance and, when its load has settled, frees it at once instead of at the next Update (for
    // sounds whose data source goes away with their owner).
    void DisposeAndFreeNow(SoundHandle::Instance* instance);

    void Update();
    void UpdateChannels();
    // Frees the disposal queue, updating the kit until it is empty.
    void FlushDisposedSounds();

    void RegisterModifiedClip(SampleClip* clip);
    void UnloadDynamicClip(SampleClip* clip);
    // Disposes instance and every sibling opened for the same clip.
    void DynamicUnload(SoundHandle::Instance* instance);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    // Loop points of clips whose encoder put a lead-in before the samples (compression format 7).
    static void SetClipLoopPoints(SampleClip* clip, FMOD::Sound* sound);

    // Membership, for instances and channels.
    void AddChannel(SoundChannelInstance& channel) { m_Channels.PushBack(channel.m_ManagerNode); }
    void AddToLoading(SoundHandle::Instance& instance) { m_Loading.PushBack(instance.m_ManagerNode); }
    void AddToLoaded(SoundHandle::Instance& instance) { m_Loaded.PushBack(instance.m_ManagerNode); }

    // The audio manager empties the modified clips on a reset (they are read again from their files).
    void AddModifiedClip(AudioClipLink& clip) { m_ModifiedClips.PushFront(clip.m_ModifiedNode); }
    IntrusiveList<AudioClipLink>& GetModifiedClips() { return m_ModifiedClips; }

    int GetLoadingCount() const { return m_Loading.Count(); }
    int GetLoadedCount() const { return m_Loaded.Count(); }
    int GetDisposedCount() const { return m_Disposed.Count(); }
    int GetChannelCount() const { return m_Channels.Count(); }

private:
    SoundHandle::Instance* NewInstance(FMOD_MODE mode, uint32_t flags, int clipInstanceID);
    void DestroyInstance(SoundHandle::Instance* instance);
    void UpdateLoadingInstances();
    void RetryWaitingChannels();
    void StartWaitingChannels(SoundHandle::Instance& instance);
    void FreeSettledDisposedInstances();

    IntrusiveList<SoundChannelInstance> m_Channels;
    IntrusiveList<SoundHandle::Instance> m_Loading;
    IntrusiveList<SoundHandle::Instance> m_Loaded;
    IntrusiveList<SoundHandle::Instance> m_Disposed;
    IntrusiveList<AudioClipLink> m_ModifiedClips;
};

// GetSoundManager() (AudioManager.h) answers the audio manager's sound manager, null without an open system.
