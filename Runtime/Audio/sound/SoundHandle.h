#pragma once
// SoundHandle: a counted weak reference to one sound the engine opened in the kit (SoundHandle::Instance).
// Clips hold one for their sound and channels one for the sound they play. The sound manager can dispose
// an instance while handles to it still exist; they then read as empty. Dropping the last handle of a
// loaded (or failed) sound queues it for disposal; the next SoundManager::Update frees it.
//
// An Instance holds the kit sounds (the base sound m_FSB while it loads, the playable m_Sound), its load
// state, the resource it came from, the channels that play it and those still waiting for it, and the
// ring of instances opened for the same streamed clip.
//
// Main thread only (each operation checks). Copies cost an atomic increment; nothing here allocates but
// the creation of an instance and its weak record.
#include <cstdint>

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Core/Utilities/StreamedResource.h"
#include "Runtime/Core/Utilities/WeakPtrSharedData.h"

class SampleClip;
class SoundChannel;
class SoundChannelInstance;

class SoundHandle
{
public:
    class Instance;
    typedef WeakPtr<Instance>::SharedData SharedData;

    enum LoadState
    {
        kLoadStateNone = 0,
        kLoadStateLoadingBase = 1,
        kLoadStateLoadingSubSound = 2,
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };

    // Instance flags.
    enum
    {
        // GetHandle may hand the instance to a later request for the same resource.
        kFlagShareable = 1 << 0,
        // A second channel on the sound opens a new instance (streams play one position per kit sound).
        kFlagOneSoundPerChannel = 1 << 1,
    };

    SoundHandle() = default;
    // A reference to instance (null gives an empty handle).
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // Makes this handle empty; the instance may then be disposed.
    void Release() { *this = SoundHandle(); }

    Instance* operator->() const;
    // The instance, or null for an empty handle or a disposed instance.
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundHandle& other) const { return m_Data == other.m_Data; }

    // A new channel on the sound (see Instance::CreateChannel); empty for an empty handle or a failed sound.
    SoundChannel CreateChannel(bool paused);
    LoadState GetLoadState() const;

private:
    SharedData* m_Data = nullptr;
};

class SoundHandle::Instance
{
public:
    Instance();
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Queues the instance for disposal when only its own reference is left and its load has settled.
    void ReleaseIfNotReferenced();
    // Stops every channel, empties every handle and queues the instance for disposal.
    void Dispose();
    // One step of a load: base sound, then sub-sound.
    void UpdateLoadState();
    // A channel on this sound. For sounds with one kit sound per channel that already play, a new
    // instance is opened and handle is re-pointed at it. Empty when the kit refused.
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);

    // Starts one waiting channel; true when the kit gave it a channel (messages as for a play).
    bool StartWaitingChannel(SoundChannelInstance& channel);

    // Puts this instance (alone in its ring) just before other in other's ring.
    void JoinSiblingRingBefore(Instance& other);
    void LeaveSiblingRing();
    bool IsAloneInRing() const { return m_NextSibling == this; }

    int GetWeakReferenceCount() const { return m_WeakRecord != nullptr ? m_WeakRecord->GetRefCount() : 0; }
    // The clip the sound belongs to, while it still exists.
    SampleClip* GetClip() const;

    IntrusiveListNode<Instance> m_ManagerNode;
    SoundUserDataGeneric<Instance> m_UserData;
    int m_SubSoundIndex;
    IntrusiveList<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB;
    FMOD::Sound* m_Sound;
    SoundHandle::LoadState m_LoadState;
    FMOD_MODE m_Mode;
    // The clip's instance ID (0 for none): messages name it and the clip is found through it, so an
    // instance that outlives its clip never reaches a freed one.
    int m_ClipInstanceID;
    uint32_t m_Flags;
    StreamedResource m_Resource;
    IntrusiveList<SoundChannelInstance> m_WaitingChannels;
    Instance* m_NextSibling;
    Instance* m_PreviousSibling;
    bool m_Disposed;
    SharedData* m_WeakRecord;

private:
    SoundChannel PlayLoaded(SoundHandle& handle, bool paused);
    void StopAllChannels();
};
