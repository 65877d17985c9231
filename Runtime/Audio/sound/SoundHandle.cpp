/*
 * Counts references to sounds through a small shared record and drives a sound's loading, playback
 * and teardown. A handle reaches its Instance through that record, whose target is cleared on
 * disposal, so handles may outlive the sound. Playing passes from the handle to
 * Instance::CreateChannel, which plays a loaded sound at once, parks the channel on a loading one,
 * or opens a sibling when a one-sound-per-channel instance is already in use. UpdateLoadState
 * advances the load by one poll per call, and StartWaitingChannel later starts what was parked.
 * Disposal only queues the instance with the sound manager; the kit sounds are released in the
 * destructor.
 */
#include "Runtime/Audio/sound/SoundHandle.h"

#include "Runtime/Audio/AudioCheck.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/SoundThreadCheck.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ObjectRegistry.h"

#undef ZENTU_AUDIO_SOURCE_PATH
#define ZENTU_AUDIO_SOURCE_PATH "Runtime/Audio/sound/SoundHandle.cpp"

template <> const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}

// --- SoundHandle ------------------------------------------------------------------------------------------

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance != nullptr ? instance->m_WeakRecord : nullptr)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Handles to the same record change no counts, which also covers self-assignment.
    if (other.m_Data == m_Data)
        return *this;
    // The new record gains its reference before the old one loses its own, so m_Data always names
    // a record this handle has a count on.
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    SharedData* previous = m_Data;
    m_Data = other.m_Data;
    if (previous == nullptr)
        return *this;
    // Read the target before dropping: while the instance lives it holds a reference itself, so the
    // record outlives this release whenever there is a target to tell.
    Instance* target = static_cast<Instance*>(previous->GetTarget());
    previous->Release();
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (m_Data == nullptr)
        return;
    // As in assignment, the target is read while this handle still keeps the record alive, then
    // asked whether that was its last outside reference.
    Instance* target = static_cast<Instance*>(m_Data->GetTarget());
    m_Data->Release();
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

SoundHandle::Instance* SoundHandle::operator->() const
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundHandle::Instance *SoundHandle::operator->() const");
    return GetInstance();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    // The record can outlive its instance; once ClearTarget has run, every handle sharing it reads
    // null here.
    return m_Data != nullptr ? static_cast<Instance*>(m_Data->GetTarget()) : nullptr;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == kLoadStateFailed)
        return SoundChannel();
    return instance->CreateChannel(*this, paused);
}

SoundHandle::LoadState SoundHandle::GetLoadState() const
{
    const Instance* instance = GetInstance();
    // A handle whose sound was disposed reports kLoadStateNone, the same as one that never had a
    // sound.
    return instance != nullptr ? instance->m_LoadState : kLoadStateNone;
}

// --- SoundHandle::Instance --------------------------------------------------------------------------------

SoundHandle::Instance::Instance()
    : m_ManagerNode(this), m_UserData(this), m_SubSoundIndex(-1), m_FSB(nullptr), m_Sound(nullptr),
      m_LoadState(kLoadStateNone), m_Mode(0), m_ClipInstanceID(0), m_Flags(0), m_NextSibling(this),
      m_PreviousSibling(this), m_Disposed(false), m_WeakRecord(SharedData::Create(this, kMemAudio))
{
}

// Tears down in a fixed order: channels first, while the kit sound they play still exists, then
// the weak record, the sibling ring, the kit sounds and the manager's list. Each pass of the loop
// has to remove the front channel, since the loop ends only when m_Channels is empty.
SoundHandle::Instance::~Instance()
{
    // Destruction is final: handles dropped by the channels below must not queue the instance again.
    m_Disposed = true;
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    while (SoundChannelInstance* channel = m_Channels.Front())
    {
        watchdog.Check();
        if (channel->m_StoppedWhileWaiting)
        {
            DestroySoundChannelInstance(channel); // no kit channel will ever end it
            continue;
        }
        channel->Stop(); // the end callback, delivered inside stop, destroys and unlinks it
        // A kit channel taken for another sound has already ended and answers stop with an invalid handle
        // (its end callback comes with the next kit update): waiting for it would never end.
        if (m_Channels.Front() == channel && channel->m_FMODChannel != nullptr)
            DestroySoundChannelInstance(channel);
    }
    if (m_WeakRecord != nullptr)
    {
        // Handles elsewhere may still hold the record, so its target is cleared before this
        // instance gives up its own reference.
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    // With m_FSB set, m_Sound is at most a sub-sound taken from it and goes with its parent, so
    // only the base is released. A plain file has its sound in m_Sound alone, because
    // UpdateLoadState moved it there and cleared m_FSB.
    LeaveSiblingRing();
    if (m_FSB != nullptr)
        ZENTU_FMOD_CHECK(m_FSB->release());
    else if (m_Sound != nullptr)
        ZENTU_FMOD_CHECK(m_Sound->release());
    m_ManagerNode.Unlink();
}

SampleClip* SoundHandle::Instance::GetClip() const
{
    return m_ClipInstanceID != 0 ? dynamic_cast<SampleClip*>(FindObjectInMap(m_ClipInstanceID)) : nullptr;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundHandle::Instance::ReleaseIfNotReferenced()");
    // The instance holds one reference to its own record, so a count of 1 means no handle is left.
    // With one clip handle and one channel handle the count is 3, and only the second drop brings
    // it to 1. After Dispose the record is gone and the count reads 0, which also returns here.
    if (GetWeakReferenceCount() != 1)
        return;
    // A sound that is still loading is not queued from here, even with no handle left.
    if (m_LoadState != kLoadStateLoaded && m_LoadState != kLoadStateFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Makes one pass only; a channel that does not end inside Stop stays in m_Channels for the
// destructor to finish.
void SoundHandle::Instance::StopAllChannels()
{
    ZENTU_SOUND_LOOP_WATCHDOG(watchdog);
    m_Channels.ForEach([&](SoundChannelInstance& channel) {
        watchdog.Check();
        channel.Stop();
    });
}

void SoundHandle::Instance::Dispose()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundHandle::Instance::Dispose()");
    // Stopping channels can drop the last handles and queue the instance already; the DisposeSound
    // call at the end then returns early because m_Disposed is set.
    StopAllChannels();
    if (m_WeakRecord != nullptr)
    {
        m_WeakRecord->ClearTarget();
        m_WeakRecord->Release();
        m_WeakRecord = nullptr;
    }
    LeaveSiblingRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

// Polls without blocking and moves at most one state per call, so a bank needs two successful
// calls: base to sub-sound, then sub-sound to loaded. In any other state it does nothing. A
// getOpenState call that does not return FMOD_OK leaves the state as it was, to be polled again.
void SoundHandle::Instance::UpdateLoadState()
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("void SoundHandle::Instance::UpdateLoadState()");
    zsound::OpenState openState = FMOD_OPENSTATE_READY;
    if (m_LoadState == kLoadStateLoadingBase)
    {
        if (m_FSB == nullptr || m_FSB->getOpenState(&openState, nullptr, nullptr) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_ERROR)
        {
            m_LoadState = kLoadStateFailed;
            return;
        }
        if (openState != FMOD_OPENSTATE_READY)
            return;
        ZENTU_FMOD_CHECK(m_FSB->setUserData(&m_UserData));
        int numSubSounds = 0;
        ZENTU_FMOD_CHECK(m_FSB->getNumSubSounds(&numSubSounds));
        // A file without sub-sounds is itself the playable sound. Ownership moves from m_FSB to
        // m_Sound, so that the destructor releases it once.
        if (numSubSounds < 1)
        {
            m_Sound = m_FSB;
            m_FSB = nullptr;
            m_LoadState = kLoadStateLoaded;
            return;
        }
        // If the sub-sound is refused the state stays at the base step, and the next call asks
        // again.
        if (m_FSB->getSubSound(m_SubSoundIndex, &m_Sound) == FMOD_OK)
            m_LoadState = kLoadStateLoadingSubSound;
        return;
    }
    if (m_LoadState == kLoadStateLoadingSubSound)
    {
        if (m_Sound == nullptr || m_Sound->getOpenState(&openState, nullptr, nullptr) != FMOD_OK)
            return;
        if (openState == FMOD_OPENSTATE_READY)
        {
            ZENTU_FMOD_CHECK(m_Sound->setUserData(&m_UserData));
            m_LoadState = kLoadStateLoaded;
        }
        else if (openState == FMOD_OPENSTATE_ERROR)
            m_LoadState = kLoadStateFailed;
    }
}

// Example: with A alone, joining C before A makes C's next and previous both A, and A's both C. If
// B then joins before A, the ring reads A, C, B and back to A.
void SoundHandle::Instance::JoinSiblingRingBefore(Instance& other)
{
    LeaveSiblingRing();
    m_NextSibling = &other;
    m_PreviousSibling = other.m_PreviousSibling;
    // The old predecessor is reached through other.m_PreviousSibling, so it must be relinked
    // before that field is overwritten.
    other.m_PreviousSibling->m_NextSibling = this;
    other.m_PreviousSibling = this;
}

void SoundHandle::Instance::LeaveSiblingRing()
{
    // For an instance alone in its ring these writes change nothing, so leaving twice, in Dispose
    // and again in the destructor, does no harm.
    m_PreviousSibling->m_NextSibling = m_NextSibling;
    m_NextSibling->m_PreviousSibling = m_PreviousSibling;
    m_NextSibling = m_PreviousSibling = this;
}

namespace
{
// The messages of a refused play, against the clip.
void ReportSoundPlayFailure(FMOD_RESULT result, int clipInstanceID)
{
    if (result == FMOD_ERR_CHANNEL_ALLOC)
    {
        WarningString("Ran out of virtual channels. Sound will not be played.", clipInstanceID);
        return;
    }
    // Only a warning: both callers keep the channel waiting after this result, so the play can
    // still happen.
    if (result == FMOD_ERR_NOTREADY)
    {
        const ScratchString message = FormatToScratchString(
            "Streaming system overload -- deferring playback. FMOD Error: %s", DescribeFMODResult(result));
        WarningString(message.c_str(), clipInstanceID);
        return;
    }
    const ScratchString message =
        FormatToScratchString("Sound could not be played. FMOD Error: %s", DescribeFMODResult(result));
    ErrorString(message.c_str(), clipInstanceID);
}
} // namespace

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    ZENTU_SOUND_MAIN_THREAD_ONLY("SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    // Failed and disposed sounds are refused before anything is opened or linked.
    if (m_LoadState == kLoadStateFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();

    Instance* target = this;
    if ((m_Flags & kFlagOneSoundPerChannel) != 0 && !m_Channels.IsEmpty())
    {
        // A stream plays one position: a second channel needs a kit sound of its own.
        SoundHandle fresh =
            manager->GetHandleForClip(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, m_ClipInstanceID, true);
        Instance* sibling = fresh.GetInstance();
        if (sibling == nullptr)
            return SoundChannel();
        // The sibling joins the ring before its state is checked; on failure Dispose takes it out
        // again.
        sibling->JoinSiblingRingBefore(*this);
        if (sibling->m_LoadState == kLoadStateFailed)
        {
            sibling->Dispose();
            return SoundChannel();
        }
        handle = fresh; // the clip's handle names its newest stream
        // The sibling was just opened and has no channels, so this call cannot open another one
        // and the recursion ends after one level.
        if (sibling->m_LoadState == kLoadStateLoaded)
            return sibling->CreateChannel(handle, paused);
        target = sibling;
    }
    if (target->m_LoadState == kLoadStateLoaded)
        return target->PlayLoaded(handle, paused);

    // The sound is still loading, so the channel goes on two lists: m_WaitingChannels to be
    // started later, and m_Channels so that stopping, teardown and the one-sound-per-channel test
    // already see it.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    target->m_WaitingChannels.PushBack(instance->m_WaitingNode);
    target->m_Channels.PushBack(instance->m_SoundNode);
    return channel;
}

SoundChannel SoundHandle::Instance::PlayLoaded(SoundHandle& handle, bool paused)
{
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* instance = channel.GetInstance();
    FMOD::Channel* kitChannel = nullptr;
    FMOD::System* system = GetFMODSystem();
    // Always paused: the channel's own pause state starts it once its parameters are applied.
    const FMOD_RESULT result =
        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel) : FMOD_ERR_INVALID_HANDLE;
    if (result == FMOD_OK)
    {
        m_Channels.PushBack(instance->m_SoundNode);
        instance->SetFMODChannel(kitChannel);
        return channel;
    }
    ReportSoundPlayFailure(result, m_ClipInstanceID);
    // The stream is loaded but its data is not ready: the channel is returned as if playing and
    // parked for the manager to retry.
    if (result == FMOD_ERR_NOTREADY)
    {
        m_WaitingChannels.PushBack(instance->m_WaitingNode);
        m_Channels.PushBack(instance->m_SoundNode);
        return channel;
    }
    // The local handle lets go before the channel instance it names is destroyed.
    channel.Release();
    DestroySoundChannelInstance(instance);
    return SoundChannel();
}

bool SoundHandle::Instance::StartWaitingChannel(SoundChannelInstance& channel)
{
    FMOD::Channel* kitChannel = nullptr;
    FMOD::System* system = GetFMODSystem();
    const FMOD_RESULT result =
        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel) : FMOD_ERR_INVALID_HANDLE;
    if (result != FMOD_OK)
    {
        ReportSoundPlayFailure(result, m_ClipInstanceID);
        return false;
    }
    // Only the waiting link is cut; the channel has been in m_Channels since it was parked. After
    // a refusal both links stay, so it can be tried again.
    channel.m_WaitingNode.Unlink();
    // Attaching replays the buffered values, then volume, pitch and pause.
    channel.SetFMODChannel(kitChannel);
    return true;
}
