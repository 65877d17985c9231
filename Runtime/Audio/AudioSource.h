#pragma once
// AudioSource (class 82): plays audio clips from a position in the scene. This header is the component:
// its settings with their defaults and ranges, the stored form with its upgrades, the setters that push a
// changed value to every channel the source plays, and the life-cycle hooks. Playback (AudioSource.cpp's
// companion AudioSourcePlayback.cpp): the source's two channel groups ("ASrcDryGroup" for every channel,
// "ASrcWetGroup" for the script filters) routed to the output group, the main channel, one-shots, script
// filters played as generators, pausing, and the spatial update of each channel (position, velocity,
// roll-off, spatial blend, spread, stereo pan, reverb send, spatializer).
//
// Serialized (layout version 4), after the Behaviour's fields: "OutputAudioMixerGroup", "m_audioClip",
// "m_PlayOnAwake" (aligned), "m_Volume", "m_Pitch", "Loop", "Mute", "Spatialize" (aligned), "Priority",
// "DopplerLevel", "MinDistance", "MaxDistance", "Pan2D", "rolloffMode", "BypassEffects",
// "BypassListenerEffects", "BypassReverbZones" (aligned), then the four curves "rolloffCustomCurve",
// "panLevelCustomCurve", "spreadCustomCurve", "reverbZoneMixCustomCurve". The type-tree read also takes
// version 1 (volume-limited roll-off factor, turned into a custom curve) and version 2 (curve times in
// distance units, rescaled to fractions of the max distance). Stored values are outside input:
// CheckConsistency repairs every range, and curves of no key or of non-finite keys still give finite
// values to the spatial update.
//
// Main thread only. The kit's roll-off callback reaches GetSpatializedAttenuation inside System::update,
// also on the main thread.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;
class AudioMixerGroup;
struct AudioSpatializerData;

// The mixer group class is not part of this engine: the reference is kept and written back, and
// resolves to a mixer's group through the resolver its owner installs (mixer/AudioMixer.h); without
// one, sources play into the manager's groups.
template <>
struct ObjectClassTraits<AudioMixerGroup>
{
    static constexpr int kClassID = kClassObject;
    static const char* GetPPtrTypeString() { return "PPtr<AudioMixerGroup>"; }
};

enum RolloffMode : int
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

class AudioSource : public AudioBehaviour, public AudioSourceLink, public SoundChannelOwner
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(AudioSource, AudioBehaviour)

public:
    // One extra channel started by PlayOneShot; freed when its channel ends or is stopped.
    struct OneShot
    {
        explicit OneShot(const SoundChannel& inChannel) : node(this), channel(inChannel) {}
        IntrusiveListNode<OneShot> node;
        SoundChannel channel;
    };

    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;

    int GetClassIDVirtual() const override { return kClassAudioSource; }
    void Awake(AwakeMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // ---- Settings (AudioSource.cpp) ----
    PPtr<AudioMixerGroup> GetOutputAudioMixerGroup() const { return m_OutputAudioMixerGroup; }
    // Routes the groups anew when they exist.
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    float GetMinDistance() const { return m_MinDistance; }
    void SetMaxDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetSpatialize(bool spatialize);
    void SetRolloffMode(RolloffMode mode) { m_RolloffMode = mode; }
    RolloffMode GetRolloffMode() const { return RolloffMode(m_RolloffMode); }
    void SetStereoPan(float pan) { m_Pan2D = pan; }
    void SetBypassEffects(bool bypass) { m_BypassEffects = bypass; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const;
    AnimationCurve& GetCustomRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }
    bool NeedsLegacyUpgrade() const { return m_NeedsLegacyUpgrade; }

    // Pushes every setting to the playing channels (routing, Doppler, pitch, priority, distances,
    // stereo pan, the spatial update, volume, loop, mute, spatialize).
    void ApplyParameters();

    // ---- Playback (AudioSourcePlayback.cpp) ----
    void Play();
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void RemoveChannel(const SoundChannel& channel) override;
    void Update() override;
    void FixedUpdate() override;
    void UpdateChannels();
    void UpdatePauseState() override;
    void SetupGroups();
    void ApplyOutputRouting();
    // The filter units of the game object's script behaviours in component order; true when any.
    bool CollectFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool create);
    void AttachFiltersToWetGroup();
    void ReleaseGroupsAndFilters();
    float GetDistanceAttenuation(float distance);
    float GetSpatializedAttenuation() override;

    // Distance-curve values and the kit values derived from them (kept pure for tests and benchmarks).
    float EvaluateDistanceCurve(AnimationCurve& curve, float distance) const;
    static float SpreadDegreesFromCurveValue(float value);
    static int ReverbRoomFromMix(float mix);

    // Runtime state, read by tests.
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    int GetOneShotCount() const { return m_OneShots.Count(); }
    FMOD::ChannelGroup* GetDryGroup() const { return m_dryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_wetGroup; }
    FMOD::DSP* GetPlayingDSP() const { return m_PlayingDSP; }
    VelocityUpdateMode GetVelocityMode() const { return m_VelocityUpdateMode; }
    // The velocity pushed by the last spatial update.
    const Vector3f& GetLastVelocity() const { return m_LastVelocity; }

    // AudioSourceLink.
    void ApplyScheduledParameters() override { UpdateChannels(); }
    void ApplyMixerRouting() override { ApplyOutputRouting(); }
    void ReleaseChannelsAndUnits() override;
    void AwakeAfterReset() override { Awake(AwakeMode(0)); }

    static void InitializeClass();

    // The main channel, then every one-shot's, each with a live handle.
    template <class Visit>
    void ForEachChannel(Visit visit);

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

private:
    void DecideVelocityUpdateMode();
    void UpdateChannel3D(SoundChannel& channel);
    void UpdateSpatialSettings(SoundChannelInstance* channel, float distance);
    void UpdateReverbZoneMix(SoundChannelInstance* channel, float distance);
    void UpdateSpatializerMatrices();
    float DistanceToActiveListener(const Vector3f& position) const;
    Vector3f GetPosition() const;
    void BuildLogRolloffCurve(float rolloffFactor, float minVolume, float maxVolume);
    bool PlayFilterAsGenerator();
    void ReleaseSpatializer();
    // The channel group of the output mixer group, or null when the reference does not reach one.
    FMOD::ChannelGroup* OutputMixerChannelGroup() const;

    // Serialized settings.
    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    int32_t m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int32_t m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;

    // Runtime state.
    SoundChannel m_Channel;
    IntrusiveList<OneShot> m_OneShots;
    FMOD::ChannelGroup* m_dryGroup;
    FMOD::ChannelGroup* m_wetGroup;
    FMOD::DSP* m_PlayingDSP;
    FMOD::DSP* m_SpatializerDSP;
    AudioSpatializerData* m_SpatializerData;
    Vector3f m_PreviousPosition;
    Vector3f m_LastVelocity;
    VelocityUpdateMode m_VelocityUpdateMode;
    bool m_NeedsLegacyUpgrade;
};

// The main channel, then every one-shot's, each with a live handle.
template <class Visit>
void AudioSource::ForEachChannel(Visit visit)
{
    if (m_Channel.IsValid())
        visit(m_Channel);
    m_OneShots.ForEach([&visit](OneShot& shot) {
        if (shot.channel.IsValid())
            visit(shot.channel);
    });
}

ZENTU_OBJECT_CLASS_TRAITS(AudioSource)

extern const char* const kDisabledSourceWarning;
extern const char* const kSpatializerMissingWarning;

void AttachAudioSourceClass();
