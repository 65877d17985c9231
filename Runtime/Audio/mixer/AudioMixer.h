#pragma once
// What the mixer runtime needs of an audio mixer, and the entry points the audio manager and audio
// sources call. The mixer asset (its stored form, groups and snapshots as objects) is not part of this
// engine: whatever owns mixer data implements AudioMixerObject, adds it to the audio manager's mixers
// (AudioManager::AddMixer) while it is live, and installs a group resolver so that the output group a
// source names reaches the mixer's group.
//
// Main thread only.
#include "Platform/Sound/SoundKit.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"

struct AudioMixerRuntime;
class AudioMixerObject;

// A group of a mixer, as a source's output or a mixer's output names it.
struct AudioMixerGroupReference
{
    AudioMixerObject* mixer;
    AudioMixerGroupIdentifier identifier;
};

// The owner calls ReleaseUnits before the constant and the allocator go (in its own destructor: the
// runtime's blocks return to that allocator).
class AudioMixerObject : public AudioMixerLink
{
public:
    virtual ~AudioMixerObject() = default;

    // The constant data, or null when the mixer has none; it must outlive the runtime.
    virtual const AudioMixerConstant* LoadConstant() = 0;
    virtual kinemot::memory::Allocator& GetMixerAllocator() = 0;
    virtual int GetStartSnapshotIndex() const = 0;
    virtual bool GetSuspendEnabled() const = 0;
    virtual float GetSuspendThreshold() const = 0; // decibels
    virtual const char* GetMixerName() const = 0;
    // A group of another mixer this one plays into, or null for the audio manager's group.
    virtual const AudioMixerGroupReference* GetOutputGroup() const = 0;
    // Called once the runtime exists.
    virtual void OnRuntimeCreated() {}

    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    // Sets an exposed parameter's value; minus infinity hands the parameter back to the snapshot.
    // Nothing without a runtime or for an index out of range.
    void SetExposedParameter(uint32_t index, float value);

    // The audio manager's calls.
    void Update(float deltaTime) override;
    void ApplyRouting() override;
    void ReleaseUnits() override;

private:
    friend bool EnsureMixerIsInitialized(AudioMixerObject& mixer);
    AudioMixerRuntime* m_Runtime = nullptr;
};

bool EnsureMixerIsInitialized(AudioMixerObject& mixer);
void UpdateMixer(AudioMixerObject& mixer, float deltaTime);
// The channel group a source plays into for the group: the mute group while the group is silenced;
// null when the mixer cannot be initialised or has no such group.
FMOD::ChannelGroup* GetGroupChannelGroup(AudioMixerObject& mixer, const AudioMixerGroupIdentifier& identifier);
void RouteMixerOutput(AudioMixerObject& mixer);
// Resumes the mixer and every mixer it plays into.
void WakeMixer(AudioMixerObject& mixer);
void ApplyMuteAndSolo(AudioMixerObject& mixer);

// How a stored group reference (its instance ID) reaches a mixer's group; null: no group. Installed by
// the owner of mixer objects; without one no reference resolves.
typedef const AudioMixerGroupReference* (*AudioMixerGroupResolver)(int instanceID);
void SetAudioMixerGroupResolver(AudioMixerGroupResolver resolver);
const AudioMixerGroupReference* ResolveAudioMixerGroup(int instanceID);
