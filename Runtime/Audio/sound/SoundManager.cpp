/*
 * Opens sounds in the kit, finds those already open, and moves each instance through the loading,
 * loaded and disposed lists until it is freed. An instance is in one of these lists at a time
 * through its m_ManagerNode, and its own load state decides when it moves. Update has to be called
 * regularly: it updates channels, polls background loads, starts waiting channels and frees
 * disposed sounds whose load has settled. Blocking opens skip the polling and are settled by
 * AwaitLoading before a handle is returned. Clips registered as modified are unloaded or reloaded
 * when play mode ends.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundThreadCheck.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"

#include <cstring>

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/sound/SoundManager.cpp"

namespace
{
typedef IntrusiveList<SoundHandle::Instance>::Node SoundInstanceNode;
typedef IntrusiveList<SoundChannelInstance>::Node SoundChannelNode;

// Settled means no load can still be writing to the kit sound, with success or failure alike.
// DestroyInstance is held back on this test for disposed sounds.
bool SoundLoadSettled(const SoundHandle::Instance& instance)
{
    return instance.m_LoadState == SoundHandle::kLoadStateLoaded ||
           instance.m_LoadState == SoundHandle::kLoadStateFailed;
}

int SoundClipInstanceID(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}
} // namespace

SoundManager::SoundManager() = default;

// Works in stages: background loads run to their end, loaded sounds are disposed, and the disposed
// queue is flushed. Loads come first because a finished one moves to the loaded or the disposed
// list, which the later stages empty.
SoundManager::~SoundManager()
{
    FMOD::System* system = GetFMODSystem();
    {
        ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
        while (!m_Loading.IsEmpty())
        {
            watchdog.Check();
            Update();
            if (system != nullptr)
                system->update();
            if (!m_Loading.IsEmpty())
                SleepSeconds(0.001); // background loads run on the kit's thread
        }
    }
    {
        ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
        for (SoundInstanceNode* node = m_Loaded.Begin(); node != m_Loaded.End();)
        {
            watchdog.Check();
            // Dispose moves the node to the disposed list, so its successor in m_Loaded must be
            // read beforehand.
            SoundInstanceNode* following = node->next;
            node->owner->Dispose();
            node = following;
        }
    }
    FlushDisposedSounds();
    // Channels and clips can outlive the manager; unlinking their nodes keeps them from pointing
    // at list heads that are about to be destroyed.
    m_Channels.UnlinkAll();
    m_Loading.UnlinkAll();
    m_Loaded.UnlinkAll();
    m_Disposed.UnlinkAll();
    m_ModifiedClips.UnlinkAll();
}

// Only background opens enter the loading list, which Update polls. A blocking open goes straight
// to the loaded list while its state may still be unsettled, so the caller has to settle it with
// AwaitLoading or set the state itself.
SoundHandle::Instance* SoundManager::NewInstance(FMOD_MODE mode, uint32_t flags, int clipInstanceID)
{
    SoundHandle::Instance* instance = ZentuNew<SoundHandle::Instance>(kMemAudio);
    instance->m_Mode = mode;
    instance->m_Flags = flags;
    instance->m_ClipInstanceID = clipInstanceID;
    if ((mode & FMOD_NONBLOCKING) != 0)
        AddToLoading(*instance);
    else
        AddToLoaded(*instance);
    return instance;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    // The instance's destructor unlinks it from whichever manager list holds it, so callers need
    // not remove it first.
    ZentuDelete(instance, kMemAudio);
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                                    SampleClip* clip, bool forceNew)
{
    return GetHandleForClip(resource, subSoundIndex, mode, flags, SoundClipInstanceID(clip), forceNew);
}

SoundHandle SoundManager::GetHandleForClip(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode,
                                           uint32_t flags, int clipInstanceID, bool forceNew)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundHandle SoundManager::GetHandle(const StreamedResource &, int, FMOD_MODE, "
                                 "UInt32, PPtr<SampleClip>, bool)");
    // Only the loaded list is searched: a second request for a sound still loading in the
    // background opens another instance. CreateChannel passes forceNew because it needs a separate
    // kit sound for the same resource.
    if (!forceNew)
    {
        ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
        for (SoundInstanceNode* node = m_Loaded.Begin(); node != m_Loaded.End(); node = node->next)
        {
            watchdog.Check();
            SoundHandle::Instance* candidate = node->owner;
            // The clip ID and the other flags are not compared, so a shared instance keeps those
            // of the request that opened it, and its messages name that first clip.
            if ((candidate->m_Flags & SoundHandle::kFlagShareable) != 0 && candidate->m_Mode == mode &&
                candidate->m_SubSoundIndex == subSoundIndex && candidate->m_Resource == resource)
                return SoundHandle(candidate);
        }
    }
    FMOD::System* system = GetFMODSystem();
    if (system == nullptr)
        return SoundHandle();

    // No handle refers to the instance yet, so each failure path below must destroy it explicitly.
    SoundHandle::Instance* instance = NewInstance(mode, flags, clipInstanceID);
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = SoundHandle::kLoadStateLoadingBase;
    instance->m_Resource = resource;

    const bool background = (mode & FMOD_NONBLOCKING) != 0;
    FMOD_CREATESOUNDEXINFO exinfo;
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = 216;
    // The kit sound carries a pointer into the instance, which therefore has to live as long as
    // the kit sound does.
    exinfo.userdata = &instance->m_UserData;
    // The sound is a slice of the source: m_Size bytes beginning at m_Offset.
    exinfo.fileoffset = uint32_t(resource.m_Offset);
    exinfo.length = uint32_t(resource.m_Size);
    // A background open reports a wrong format later, through its open state, where the retry
    // below cannot catch it; only a blocking open gets the bank hint.
    if (!background)
        exinfo.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
    FMOD_RESULT result = system->createSound(resource.m_Source.c_str(), mode, &exinfo, &instance->m_FSB);
    if (result == FMOD_ERR_FORMAT)
    {
        // Not a sample bank: let the kit find the type itself.
        exinfo.suggestedsoundtype = zsound::kSoundTypeUnknown;
        result = system->createSound(resource.m_Source.c_str(), mode, &exinfo, &instance->m_FSB);
    }
    if (result != FMOD_OK)
    {
        // Once per resource and clip: a clip that cannot open retries on every play.
        const ScratchString message =
            FormatToScratchString("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                                  resource.m_Source.c_str(), DescribeFMODResult(result));
        LogMessageOnce(message.c_str(), kLogError, clipInstanceID);
        // Cleared so that the destructor does not release a sound that was never created.
        instance->m_FSB = nullptr;
        DestroyInstance(instance);
        return SoundHandle();
    }
    // A background open returns here while still loading; plays on its handle are parked until
    // Update sees the load finish.
    if (!background && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        return SoundHandle();
    }
    // After a blocking open of a plain file the base sound already became the playable one.
    if (SampleClip* clip = instance->GetClip())
        SetClipLoopPoints(clip, instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound);
    return SoundHandle(instance);
}

// Opens straight into m_Sound, with no base sound and no sub-sound step, and reports the kit's
// result. On failure the caller's handle is left empty; on success it is re-pointed at the new
// instance, which may queue the sound it held before.
FMOD_RESULT SoundManager::createSound(const char* nameOrData, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                      SoundHandle& handle, uint32_t flags, SampleClip* clip)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("FMOD_RESULT SoundManager::createSound(const char *, FMOD_MODE, "
                                 "FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, PPtr<SampleClip>)");
    FMOD::System* system = GetFMODSystem();
    if (system == nullptr)
    {
        handle.Release();
        return FMOD_ERR_INVALID_HANDLE;
    }
    SoundHandle::Instance* instance = NewInstance(mode, flags, SoundClipInstanceID(clip));
    // Marked loaded even for a background open. That instance sits in the loading list until the
    // next Update moves it over, and a play before the kit is ready gets FMOD_ERR_NOTREADY and
    // waits.
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    if (exinfo != nullptr)
        exinfo->userdata = &instance->m_UserData;
    const FMOD_RESULT result = system->createSound(nameOrData, mode, exinfo, &instance->m_Sound);
    if (result != FMOD_OK)
    {
        handle.Release();
        instance->m_Sound = nullptr;
        DestroyInstance(instance);
        return result;
    }
    if ((mode & FMOD_NONBLOCKING) == 0 && !AwaitLoading(instance))
    {
        DestroyInstance(instance);
        handle.Release();
        return FMOD_ERR_FILE_NOTFOUND;
    }
    SetClipLoopPoints(clip, instance->m_Sound);
    handle = SoundHandle(instance);
    return FMOD_OK;
}

// Wraps a kit sound that already exists. The new instance takes ownership, since its destructor
// releases m_Sound.
SoundHandle SoundManager::GetHandleFromFMODSound(FMOD::Sound* sound, uint32_t flags, SampleClip* clip)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundHandle SoundManager::GetHandleFromFMODSound(FMOD::Sound *, UInt32, "
                                 "PPtr<SampleClip>)");
    if (sound == nullptr)
        return SoundHandle();
    {
        ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
        // An existing wrapper must be reused: two instances around one kit sound would each
        // release it.
        for (SoundInstanceNode* node = m_Loaded.Begin(); node != m_Loaded.End(); node = node->next)
        {
            watchdog.Check();
            if (node->owner->m_LoadState == SoundHandle::kLoadStateLoaded && node->owner->m_Sound == sound)
                return SoundHandle(node->owner);
        }
    }
    // Mode 0 has no background bit, so the instance enters the loaded list; the sound's real mode
    // is read just after.
    SoundHandle::Instance* instance = NewInstance(0, flags, SoundClipInstanceID(clip));
    instance->m_Sound = sound;
    ZENTU_FMOD_CHECK(sound->getMode(&instance->m_Mode));
    instance->m_LoadState = SoundHandle::kLoadStateLoaded;
    AddToLoaded(*instance);
    return SoundHandle(instance);
}

// Returns false only for a failed load. For a bank, pass 0 goes from base to sub-sound and pass 1
// from sub-sound to loaded, and the last line returns true. A plain file is loaded after pass 0,
// and pass 1 returns at the settled test.
bool SoundManager::AwaitLoading(SoundHandle::Instance* instance)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("bool SoundManager::AwaitLoading(SoundHandle::Instance *)");
    // A blocking open settles in two steps at most: base sound, then sub-sound.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (instance == nullptr)
            return true;
        if (SoundLoadSettled(*instance))
            return instance->m_LoadState != SoundHandle::kLoadStateFailed;
        instance->UpdateLoadState();
    }
    return instance == nullptr || instance->m_LoadState != SoundHandle::kLoadStateFailed;
}

void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::DisposeSound(SoundHandle::Instance *)");
    // The flag makes queueing happen once, however many handles are dropped or Dispose calls
    // arrive. The destructor sets it too, so an instance being destroyed cannot get back into the
    // queue.
    if (instance == nullptr || instance->m_Disposed)
        return;
    // The node moves out of the loading or loaded list. Nothing is freed here, so callers further
    // up the stack can go on using the instance.
    m_Disposed.PushBack(instance->m_ManagerNode);
    instance->m_Disposed = true;
}

void SoundManager::DisposeAndFreeNow(SoundHandle::Instance* instance)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::DisposeAndFreeNow(SoundHandle::Instance *)");
    if (instance == nullptr)
        return;
    instance->Dispose();
    // If the load is still running, the instance stays in the queue where Dispose put it and a
    // later Update frees it. Otherwise the caller's pointer is dead after this call.
    if (SoundLoadSettled(*instance))
        DestroyInstance(instance);
}

void SoundManager::Update()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::Update()");
    // The order matters: a sound that finishes loading reaches the loaded list before the retry
    // step, and one that fails is queued before the last step, which frees it in the same Update.
    UpdateChannels();
    UpdateLoadingInstances();
    RetryWaitingChannels();
    FreeSettledDisposedInstances();
}

void SoundManager::UpdateChannels()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::UpdateChannels()");
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundChannelNode* node = m_Channels.Begin(); node != m_Channels.End();)
    {
        watchdog.Check();
        // Read first so that the walk survives a channel whose update ends it and unlinks its
        // node.
        SoundChannelNode* following = node->next;
        node->owner->Update();
        node = following;
    }
}

void SoundManager::StartWaitingChannels(SoundHandle::Instance& instance)
{
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundChannelNode* node = instance.m_WaitingChannels.Begin(); node != instance.m_WaitingChannels.End();)
    {
        watchdog.Check();
        SoundChannelNode* following = node->next;
        SoundChannelInstance* channel = node->owner;
        // A channel stopped before it started leaves only the waiting list. It remains in the
        // sound's m_Channels, where the instance's destructor finds it by this flag and destroys
        // it.
        if (channel->m_StoppedWhileWaiting)
            channel->m_WaitingNode.Unlink();
        else
            instance.StartWaitingChannel(*channel); // a refused one stays waiting
        node = following;
    }
}

void SoundManager::UpdateLoadingInstances()
{
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundInstanceNode* node = m_Loading.Begin(); node != m_Loading.End();)
    {
        watchdog.Check();
        // Both AddToLoaded and DisposeSound relink this node into another list, so the next
        // loading entry is fetched now.
        SoundInstanceNode* following = node->next;
        SoundHandle::Instance* instance = node->owner;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoadStateLoaded)
        {
            // Both answers must be taken before StartWaitingChannels empties the list. With two
            // waiting channels of which one was stopped, allStopped is false and the sound is
            // kept. With none waiting, allStopped stays true but hadWaiting is false, so a sound
            // loaded ahead of use is kept as well.
            bool hadWaiting = !instance->m_WaitingChannels.IsEmpty();
            bool allStopped = true;
            for (SoundChannelNode* waiting = instance->m_WaitingChannels.Begin();
                 waiting != instance->m_WaitingChannels.End(); waiting = waiting->next)
                allStopped = allStopped && waiting->owner->m_StoppedWhileWaiting;
            StartWaitingChannels(*instance);
            if (hadWaiting && allStopped)
                DisposeSound(instance); // everyone who wanted it stopped before it arrived
            else
                AddToLoaded(*instance);
        }
        else if (instance->m_LoadState == SoundHandle::kLoadStateFailed)
            DisposeSound(instance);
        node = following;
    }
}

// Channels deferred because a loaded stream was not ready would otherwise wait forever: only loading
// sounds start their waiting channels.
void SoundManager::RetryWaitingChannels()
{
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundInstanceNode* node = m_Loaded.Begin(); node != m_Loaded.End(); node = node->next)
    {
        watchdog.Check();
        if (!node->owner->m_WaitingChannels.IsEmpty())
            StartWaitingChannels(*node->owner);
    }
}

// A disposed sound whose load is still running stays queued (and keeps being polled) until the load
// settles: freeing it earlier would release a kit sound its loader thread still fills, and dropping it
// from the queue would leak it. The kit gives up on a starving open after 30 s, which bounds the wait.
void SoundManager::FreeSettledDisposedInstances()
{
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundInstanceNode* node = m_Disposed.Begin(); node != m_Disposed.End();)
    {
        watchdog.Check();
        SoundInstanceNode* following = node->next;
        SoundHandle::Instance* instance = node->owner;
        // Disposal took the instance out of the loading list, so this is the only place that still
        // polls its load.
        if (!SoundLoadSettled(*instance))
            instance->UpdateLoadState();
        // The state is tested again rather than in an else branch, so a load that settles in this
        // poll is freed at once.
        if (SoundLoadSettled(*instance))
            DestroyInstance(instance);
        node = following;
    }
}

// Blocks until the disposed queue is empty. It runs whole Updates, so channels and other loads
// advance as well, and sleeps 10 ms between rounds only while something is still queued.
void SoundManager::FlushDisposedSounds()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::FlushDisposedSounds()");
    FMOD::System* system = GetFMODSystem();
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    while (!m_Disposed.IsEmpty())
    {
        watchdog.Check();
        Update();
        if (system != nullptr)
            system->update();
        if (!m_Disposed.IsEmpty())
            SleepSeconds(0.01);
    }
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::RegisterModifiedClip(SampleClip *)");
    // The node is part of the clip, so registering allocates nothing and a clip is listed at most
    // once.
    if (clip != nullptr)
        m_ModifiedClips.PushFront(clip->m_ModifiedNode);
}

void SoundManager::UnloadDynamicClip(SampleClip* clip)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::UnloadDynamicClip(SampleClip *)");
    if (clip == nullptr)
        return;
    // Disposes the whole ring, because a streamed clip's handle names only its newest instance
    // while older siblings may still be playing.
    if (SoundHandle::Instance* instance = clip->GetSound().GetInstance())
        DynamicUnload(instance);
    // Once off the list, the clip is no longer visited by OnExitPlayMode.
    clip->m_ModifiedNode.Unlink();
}

void SoundManager::DynamicUnload(SoundHandle::Instance* instance)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::DynamicUnload(SoundHandle::Instance *)");
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    for (SoundHandle::Instance* current = instance; current != nullptr;)
    {
        watchdog.Check();
        // Both values are read before Dispose, which makes the instance's links point to itself.
        // For a ring A, B, C entered at A the order is A, C, B: B is then alone, which ends the
        // loop. Dispose only queues, so the saved neighbour is still a live object.
        SoundHandle::Instance* previous = current->m_PreviousSibling;
        const bool alone = current->IsAloneInRing();
        current->Dispose(); // leaves the ring
        current = alone ? nullptr : previous;
    }
}

void SoundManager::OnExitPlayMode()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundManager::OnExitPlayMode()");
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    m_ModifiedClips.ForEach([&](AudioClipLink& link) {
        watchdog.Check();
        SampleClip* clip = dynamic_cast<SampleClip*>(&link);
        // The null test comes first because the others use the clip. Links that are no SampleClip,
        // clips that preload and clips without loaded data are reloaded from disk; a clip that
        // does not preload but has its data loaded is only unloaded.
        if (clip == nullptr || clip->m_PreloadAudioData || !clip->IsAudioDataLoaded())
        {
            link.m_ModifiedNode.Unlink();
            link.ReloadFromDisk();
        }
        else
            clip->UnloadAudioData(); // leaves the list
    });
}

void SoundManager::OnExitPlayModeStatic()
{
    // Does nothing when there is no sound manager.
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

void SoundManager::SetClipLoopPoints(SampleClip* clip, FMOD::Sound* sound)
{
    if (clip == nullptr || sound == nullptr || clip->m_CompressionFormat != 7)
        return;
    // The encoder put 2112 frames of lead-in before the samples.
    const float end = clip->m_Length * float(clip->m_Frequency) + 2112.0f;
    // Stored values are outside input: an end that is no frame number cannot be converted.
    if (!(end >= 0.0f && end < 4294967296.0f))
        return;
    // A 2 s clip at 44100 Hz gives 88200 + 2112 = 90312, so the loop runs from frame 2112 to 90312
    // and repeats skip the lead-in. The range test above is written negated so that NaN, which
    // fails every comparison, is turned away too; the sound then keeps the loop points it had.
    sound->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, uint32_t(end), FMOD_TIMEUNIT_PCM);
}
