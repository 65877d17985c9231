#pragma once
// The kit side of one audio mixer: a channel group per mixer group (the master group starts under a
// muted "MuteGroup" until it is routed), the groups' effects as DSP units, a fader per group, and the
// parameter values interpolated from the current snapshot. Updated once per frame on the main thread:
// decibels become gains, changed values reach the faders, effect levels and effect parameters, effect
// bypass follows mute, solo and bypass flags, and the whole tree is suspended while nothing plays and
// its output stays below the threshold.
//
// Every block of the runtime comes from the mixer's allocator at creation; updates allocate nothing and
// only changed values reach the kit. Kit errors are printed to the console and processing goes on.
#include <cstdint>

#include "Platform/Sound/SoundKit.h"
#include "Runtime/Animation/kinemot/KinemotAllocator.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerEffects.h"

class AudioEffectHolder;

struct AudioMixerEffectRecord
{
    FMOD::DSP* dsp;
    FMOD::DSPConnection* wetConnection;
    FMOD::DSPConnection* dryConnection;
    float wetGain;
    float* sideChainBuffer;
    bool bypassed;
    AudioMixerSendState send;
};

enum AudioMixerInternalEffect
{
    kMixerHolderDuckVolume,
    kMixerHolderReceive,
    kMixerHolderSend,
    kMixerHolderEmbeddedFader,
    kMixerHolderVUFader,
    kMixerHolderCount
};

struct AudioMixerRuntime
{
    const AudioMixerConstant* constant;
    FMOD::System* system;
    kinemot::memory::Allocator* allocator;
    uint32_t groupCount;
    uint32_t effectCount;
    uint32_t parameterCount;
    int sampleRate;
    unsigned int bufferLength;
    int outputChannels;

    FMOD::ChannelGroup** groups;
    FMOD::DSP** groupFaderDSPs;
    AudioMixerFaderState* faders; // per group: the VU fader, then the embedded fader
    AudioMixerEffectRecord* effects;
    uint8_t* groupSilenced;
    FMOD::ChannelGroup* muteGroup;
    AudioEffectHolder* holders[kMixerHolderCount];

    float* startValues;
    float* currentValues;
    float* lastAppliedValues;
    uint8_t* changed;
    float* exposedValues; // minus infinity: not set

    float progress;
    float duration;
    uint32_t targetSnapshot;
    bool suspended;

    float* sideChainBuffers;

    AudioMixerFaderState& VUFader(uint32_t group) { return faders[group * 2]; }
    AudioMixerFaderState& EmbeddedFader(uint32_t group) { return faders[group * 2 + 1]; }
};

// Null when the constant has no group or no snapshot, or the allocator has no memory.
AudioMixerRuntime* CreateAudioMixerRuntime(const AudioMixerConstant& constant, FMOD::System* system,
                                           kinemot::memory::Allocator& allocator, int startSnapshot,
                                           bool suspendEnabled);
void DestroyAudioMixerRuntime(AudioMixerRuntime* runtime);

void UpdateAudioMixerRuntime(AudioMixerRuntime& runtime, float deltaTime, float thresholdPower);

// Silences groups by solo (when any group is soloed) or mute, down the tree, and marks the kit and
// plug-in effects of silenced groups.
void ApplyAudioMixerMuteAndSolo(AudioMixerRuntime& runtime);
// Bypasses each effect by the update's rule with its stored wet gain.
void ApplyAudioMixerEffectBypass(AudioMixerRuntime& runtime);

void ResumeAudioMixer(AudioMixerRuntime& runtime);
void SuspendAudioMixer(AudioMixerRuntime& runtime);

// Group index by identifier; -1 when absent.
int FindAudioMixerGroup(const AudioMixerRuntime& runtime, const AudioMixerGroupIdentifier& identifier);

// Decibels to gain through FastPow2: 0 at -80 dB or below.
float AudioMixerDecibelsToGain(float decibels);
// The threshold in decibels as a power, 2^(dB × 0.1 × 3.3229959).
float AudioMixerThresholdPower(float decibels);
// The value between start and target at progress v by the transition type.
float AudioMixerTransition(int type, float start, float target, float v);
