#pragma once
// AudioManager (class ID 11, global manager slot 3): the project's audio settings and the owner of the
// sound kit's system. Awake (after the main data file is read) opens and configures the system, builds
// the channel-group tree and the master DSP and makes the SoundManager; UpdateAudioManager drives it
// once per frame; a device change or a changed configuration resets the whole sound system and tells
// managed code through "InvokeOnAudioConfigurationChanged".
//
// Serialized, in order: "m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode",
// "m_SampleRate", "m_DSPBufferSize", "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin",
// "m_DisableAudio". Stored values are outside input: CheckConsistency clamps each number into its range
// before Awake uses it, and values the kit still refuses end in the opening's fallbacks or its error
// messages. With "m_DisableAudio" set the kit is never called at all.
//
// Sources, listeners, mixers, clips and script filters take part through their links (AudioLinks.h).
// Main thread only; the kit calls the system and roll-off callbacks inside System::update on the main
// thread, the memory callbacks on any of its threads and the file callbacks on its stream and loader
// threads.
#include <atomic>
#include <cstdint>

#include "Runtime/Audio/AudioEffectDefinitions.h"
#include "Runtime/Audio/AudioLinks.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"

class ScriptSampleBuffers;
class SoundManager;

// The platform data System::init receives: the audio session category (1 ambient, 2 solo ambient,
// 4 play and record) and its options.
struct AudioSessionOutputData
{
    int sessionCategory;
    bool forceSpeakerOutput;
    bool mixWithOthers;
};

class AudioManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(AudioManager, GlobalGameManager)

public:
    AudioManager(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassAudioManager; }
    void Awake(AwakeMode mode) override;
    void Reset() override;
    void CheckConsistency() override;
    void CleanupBeforeDelete() override;

    // Opening, closing and resetting the kit system.
    bool InitializeFMODSystem();
    bool ConfigureFMODOutput();
    bool CheckFMODInitResult(FMOD_RESULT result, const char* prefix);
    void CloseFMODSystem();
    void ResetSoundSystem();

    void FixedUpdateAudioManager();
    // The per-frame step (UpdateAudioManager calls it on the manager in its slot).
    void Update();

    void SetListenerPaused(bool paused);
    void SetPlayerPaused(bool paused);
    bool IsPaused() const { return m_PlayerPaused || m_ListenerPaused; }

    uint64_t GetDSPClock() const;

    void AddSource(AudioSourceLink& source);
    void RemoveSource(AudioSourceLink& source);
    void ScheduleSource(AudioSourceLink& source);
    void RemoveScheduledSource(AudioSourceLink& source);
    // A source that made kit groups or units; ReleaseChannelsAndUnits unlinks it.
    void AddSourceWithUnits(AudioSourceLink& source);
    void AddListener(AudioListenerLink& listener);
    void RemoveListener(AudioListenerLink& listener);
    AudioListenerLink* GetActiveListener();
    void AddMixer(AudioMixerLink& mixer);
    void RemoveMixer(AudioMixerLink& mixer);
    void AddClip(AudioClipLink& clip);
    void RemoveClip(AudioClipLink& clip);
    void AddScriptFilter(ScriptFilterLink& filter);
    void RemoveScriptFilter(ScriptFilterLink& filter);

    // Listener 0's 3D attributes; nothing without a system.
    void SetListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                               const FMOD_VECTOR& forward);
    void ApplyMixerRouting();

    // The effect definitions the native plug-ins offer, refreshed on each call (null and 0 with audio
    // disabled or none offered). Holders stay valid until the refresh that finds their name gone.
    AudioEffectHolder** GetEffectDefinitions(int* count);
    // The listed spatializer named by "m_SpatializerPlugin", or null.
    AudioEffectHolder* FindSpatializerPlugin();

    // The managed sample arrays of script callbacks, made on first request (main thread first; the
    // mixer thread only reads what exists) and freed with the manager.
    ScriptSampleBuffers& GetScriptSampleBuffers();

    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVolume; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVolume; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }
    const char* GetLastErrorText() const { return m_LastErrorText.c_str(); }
    int GetLastErrorCode() const { return m_LastErrorCode; }
    int GetActiveSpeakerMode() const { return m_ActiveSpeakerMode; }

    // Serialized settings.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    EngineString m_SpatializerPlugin;
    bool m_DisableAudio;

private:
    void ProcessScheduledSources();
    void UpdatePauseState();
    void DispatchConfigurationChanged();
    void RerouteReverb();
    bool ActiveConfigurationDiffers() const;
    void CopyRequestedConfiguration();
    void ReleaseEffectHolders();
    static FMOD_RESULT SystemCallback(FMOD::System* system, zsound::SystemCallbackKind kind, void*, void*);

    float m_AppliedVolume;
    bool m_ListenerPaused;
    bool m_PlayerPaused;
    FMOD::System* m_FMODSystem;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVolume;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVolume;
    FMOD::DSP* m_MasterDSP;
    zsound::DriverCaps m_DriverCaps;
    zsound::SpeakerMode m_DriverSpeakerMode;
    int m_ActiveSpeakerMode;
    int m_ActiveSampleRate;
    int m_ActiveDSPBufferSize;
    int m_ActiveVirtualVoiceCount;
    int m_ActiveRealVoiceCount;
    EngineString m_LastErrorText;
    int m_LastErrorCode;
    SoundManager* m_SoundManager;
    bool m_ConfigurationChangePending;
    bool m_DeviceWasChanged;
    bool m_ResetRequested;
    int m_ConfigurationCallbackDepth;
    dynamic_array<AudioEffectHolder*> m_EffectDefinitions;
    AudioSessionOutputData m_OutputData;
    IntrusiveList<AudioSourceLink> m_Sources;
    IntrusiveList<AudioSourceLink> m_ScheduledSources;
    IntrusiveList<AudioSourceLink> m_SourcesWithUnits;
    IntrusiveList<AudioListenerLink> m_Listeners;
    IntrusiveList<AudioMixerLink> m_Mixers;
    IntrusiveList<AudioClipLink> m_Clips;
    IntrusiveList<ScriptFilterLink> m_ScriptFilters;
    std::atomic<ScriptSampleBuffers*> m_ScriptSampleBuffers;
};

ZENTU_OBJECT_CLASS_TRAITS(AudioManager)

// The manager in slot 3 (asserted present), or null.
AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
// Null while there is no manager or no open system.
FMOD::System* GetFMODSystem();
SoundManager* GetSoundManager();
FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume();
FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume();
FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume();
FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume();

// The per-frame step of the manager in slot 3; nothing without one.
void UpdateAudioManager();

// 1 - (1 - x)^(1/n) through fast logarithm and power approximations (the mixer's smoothing); 1 for
// n <= 0.
float ComputeSmoothingCoefficient(float x, float n);

// Where the next opened system sends its mix: the kit's default (a sound device when one exists, else
// nothing) or, for a player without a window, zsound::kOutputNull. Set by the player program before the
// engine starts; main thread.
void RequestAudioOutput(zsound::OutputType output);
// Instead, the next opened system writes its mix into a WAV file at path (32-bit float), advancing by
// the game's unscaled frame time each frame; the file is finished when the system closes. Empty or null
// returns to the requested output. Set by the player program before the engine starts; main thread.
void RequestAudioWavOutput(const char* path);

// Replaces how the configuration-changed dispatch reaches managed code (the default invokes
// ZentuEngine.AudioSettings.InvokeOnAudioConfigurationChanged); null restores the default. Tests.
typedef void (*AudioConfigurationChangedHandler)(bool deviceWasChanged);
void SetAudioConfigurationChangedHandler(AudioConfigurationChangedHandler handler);

void AttachAudioManagerClass();
