#pragma once
// Native audio effects: the fixed-layout definition records that native plug-ins hand over (and that
// the engine fills for its own master DSP), the state record every effect callback receives, and the
// holders through which the audio manager instantiates a definition as kit DSP units.
//
// The three records are the interface to native plug-ins: 64-bit little-endian, natural alignment,
// sizes and offsets fixed by the static_asserts below.
//
// Threads: holders are made, instantiated and destroyed on the main thread. The kit calls the
// forwarding callbacks where it runs them: create and release inside System::createDSP and
// DSP::release (main thread), process on its mixer thread, where they read the shared clock record
// and state flags (AudioClock.h) without locks.
#include <cstddef>
#include <cstdint>

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Core/Utilities/IntrusiveList.h"

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int length,
                                          int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int index, float* value,
                                                    char* valueText);
typedef int (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer,
                                                 int sampleCount);

enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectSideChainTarget = 1 << 0,
    kAudioEffectSpatializer = 1 << 1,
};

struct AudioEffectParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    uint8_t unread[12];
};
static_assert(sizeof(AudioEffectParameterDefinition) == 64 && offsetof(AudioEffectParameterDefinition, description) == 32 &&
                  offsetof(AudioEffectParameterDefinition, defaultValue) == 48,
              "the parameter record is a plug-in interface");

struct AudioEffectDefinition
{
    uint32_t structureSize;          // 136 in the engine's own definitions; not checked
    uint32_t parameterStructureSize; // 64 in the engine's own definitions; not checked
    uint32_t unread[3];
    uint32_t parameterCount;
    uint64_t flags; // AudioEffectDefinitionFlags
    char name[32];  // the key of every lookup
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setPosition;
    AudioEffectParameterDefinition* parameters;
    AudioEffectSetFloatParameterCallback setFloatParameter;
    AudioEffectGetFloatParameterCallback getFloatParameter;
    AudioEffectGetFloatBufferCallback getFloatBuffer; // never called by the engine
};
static_assert(sizeof(AudioEffectDefinition) == 136 && offsetof(AudioEffectDefinition, parameterCount) == 20 &&
                  offsetof(AudioEffectDefinition, flags) == 24 && offsetof(AudioEffectDefinition, name) == 32 &&
                  offsetof(AudioEffectDefinition, create) == 64 && offsetof(AudioEffectDefinition, process) == 88 &&
                  offsetof(AudioEffectDefinition, parameters) == 104 &&
                  offsetof(AudioEffectDefinition, getFloatBuffer) == 128,
              "the definition record is a plug-in interface");

// A spatializer's per-instance data, filled by its source: the listener and source matrices (identity at
// creation) and the source's spatial settings.
struct AudioSpatializerData
{
    float listenerMatrix[16];
    float sourceMatrix[16];
    float spatialBlend;
    float reverbZoneMix;
    float spread;
    float stereoPan;
    float minDistance;
    float maxDistance;
};
static_assert(sizeof(AudioSpatializerData) == 152, "the spatializer record is a plug-in interface");

constexpr uint32_t kAudioEffectStateSize = 80;
constexpr uint32_t kAudioEffectHostAPIVersion = 0x10300;

enum AudioEffectStateFlags : uint32_t
{
    kAudioEffectStateUpdated = 1 << 0,      // copied from the shared state flags
    kAudioEffectStatePlayerPaused = 1 << 1, // copied from the shared state flags
    kAudioEffectStateMuted = 1 << 2,        // the mixer group the effect is on is silenced by mute or solo
    kAudioEffectStateSideChainTarget = 1 << 3,
};

struct AudioEffectState
{
    uint32_t structureSize; // 80
    uint32_t sampleRate;
    uint64_t currentDSPTick;
    uint64_t previousDSPTick;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags; // AudioEffectStateFlags
    void* hostData; // the shared AudioClockRecord
    AudioSpatializerData* spatializerData;
    // The serialized DSP buffer size (0 while the kit's default is used): what plug-ins have always read.
    uint32_t dspBufferSize;
    uint32_t hostAPIVersion; // kAudioEffectHostAPIVersion
    uint64_t reserved;
};
static_assert(sizeof(AudioEffectState) == kAudioEffectStateSize && offsetof(AudioEffectState, sampleRate) == 4 &&
                  offsetof(AudioEffectState, currentDSPTick) == 8 && offsetof(AudioEffectState, previousDSPTick) == 16 &&
                  offsetof(AudioEffectState, sideChainBuffer) == 24 && offsetof(AudioEffectState, effectData) == 32 &&
                  offsetof(AudioEffectState, flags) == 40 && offsetof(AudioEffectState, hostData) == 48 &&
                  offsetof(AudioEffectState, spatializerData) == 56 && offsetof(AudioEffectState, dspBufferSize) == 64 &&
                  offsetof(AudioEffectState, hostAPIVersion) == 68,
              "the state record is a plug-in interface");

struct AudioEffectWrapper;
struct AudioEffectInstance;

// One definition as the audio manager lists it (or a kit built-in unit type): instantiates it as DSP
// units, and with instance tracking releases the units still alive when it is destroyed.
class AudioEffectHolder
{
public:
    AudioEffectHolder(const AudioEffectDefinition& definition, bool trackInstances);
    // A holder of a kit built-in unit type (Instantiate makes the kit's own unit).
    explicit AudioEffectHolder(zsound::DspType builtinType);
    ~AudioEffectHolder();
    AudioEffectHolder(const AudioEffectHolder&) = delete;
    AudioEffectHolder& operator=(const AudioEffectHolder&) = delete;

    // A new unit, or null when the kit (or the definition's create callback) refuses. spatializerData,
    // when not null, receives the instance's spatializer record (null for other effects).
    FMOD::DSP* Instantiate(FMOD::System* system, void* effectData, float* sideChainBuffer,
                           AudioSpatializerData** spatializerData);

    // The definition with the holder's private copy of the parameters; null for a built-in type.
    const AudioEffectDefinition* GetDefinition() const;
    const char* GetName() const;
    zsound::DspType GetBuiltinType() const { return m_BuiltinType; }
    int GetLiveInstanceCount() const { return m_Instances.Count(); }

    // The refresh's mark: still offered by a plug-in (built-in types stay marked).
    bool m_Listed = true;

private:
    friend struct AudioEffectInstance;
    AudioEffectWrapper* m_Wrapper = nullptr;
    zsound::DspType m_BuiltinType = 0;
    bool m_TracksInstances = false;
    IntrusiveList<AudioEffectInstance> m_Instances;
};

// Sets or clears the muted flag of the effect state behind a unit made by a holder (no state, nothing).
// The flags are shared with the mixer thread's refresh, so both change them atomically.
void SetAudioEffectMuted(FMOD::DSP* unit, bool muted);

// The engine's own definition of the master DSP: only the process callback, which advances the shared
// DSP clock by the block length and passes the block through.
AudioEffectDefinition MakeMasterDSPDefinition();
