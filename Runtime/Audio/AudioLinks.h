#pragma once
// What the audio manager asks of the objects it keeps in its lists: sources, listeners, mixers, clips
// and script filters. Each class embeds its link (it derives from it or holds one as a member) and adds
// the link to the manager while it is live; the manager walks its lists in the per-frame update, the
// fixed-step update, pausing, routing and when the sound system is reset or closed. A link unlinks
// itself when destroyed.
//
// Main thread only, like the manager.
#include "Platform/Sound/SoundKit.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

class MonoBehaviour;

class AudioSourceLink
{
public:
    AudioSourceLink() : m_SourceNode(this), m_ScheduledNode(this), m_UnitsNode(this) {}
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // Applies the channel parameters buffered since the source started its channel paused.
    virtual void ApplyScheduledParameters() = 0;
    // Pauses or resumes its channels as AudioManager::IsPaused asks.
    virtual void UpdatePauseState() = 0;
    virtual void ApplyMixerRouting() = 0;
    // Before the system closes: drops its channels and DSP units.
    virtual void ReleaseChannelsAndUnits() = 0;
    // After the system reopened: the source's awake with mode 0.
    virtual void AwakeAfterReset() = 0;

    IntrusiveListNode<AudioSourceLink> m_SourceNode;
    IntrusiveListNode<AudioSourceLink> m_ScheduledNode;
    // In the manager's list of sources that own kit groups or units, playing or not, from their creation
    // until they are released: closing the system must reach every one of them.
    IntrusiveListNode<AudioSourceLink> m_UnitsNode;

protected:
    ~AudioSourceLink() = default;
};

class AudioListenerLink
{
public:
    AudioListenerLink() : m_ListenerNode(this) {}
    virtual void Update() = 0;
    virtual void FixedUpdate() = 0;
    // After the system reopened: adds its filters to the listener group again.
    virtual void ApplyFilters() = 0;

    IntrusiveListNode<AudioListenerLink> m_ListenerNode;

protected:
    ~AudioListenerLink() = default;
};

class AudioMixerLink
{
public:
    AudioMixerLink() : m_MixerNode(this) {}
    virtual void Update(float deltaTime) = 0;
    virtual void ApplyRouting() = 0;
    virtual void ReleaseUnits() = 0;

    IntrusiveListNode<AudioMixerLink> m_MixerNode;

protected:
    ~AudioMixerLink() = default;
};

// A loaded clip. The sound manager keeps clips whose data was changed from code in a list of its own
// (m_ModifiedNode), which a reset empties because the clips are read again from their files.
class AudioClipLink
{
public:
    AudioClipLink() : m_ClipNode(this), m_ModifiedNode(this) {}
    virtual void ReloadFromDisk() = 0;
    virtual void ReleaseSound() = 0;

    IntrusiveListNode<AudioClipLink> m_ClipNode;
    IntrusiveListNode<AudioClipLink> m_ModifiedNode;

protected:
    ~AudioClipLink() = default;
};

// A script filter with a DSP unit (AudioCustomFilter).
class ScriptFilterLink
{
public:
    ScriptFilterLink() : m_FilterNode(this) {}
    virtual FMOD::DSP* GetFilterDSP() = 0;
    virtual bool GetEnabled() = 0;

    IntrusiveListNode<ScriptFilterLink> m_FilterNode;

protected:
    ~ScriptFilterLink() = default;
};
